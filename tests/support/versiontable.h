#pragma once

// The version rules' shared table of cases, tests/data/versions.tsv, which the
// updater's tests and the setup scripts' tests all read.

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The escapes the table uses (\\ \t \r \n, as printf %b reads them); any
// other fails the test, so that the shell and C++ readers never differ.
inline QString unescapeVersionField(const QString &field)
{
    QString text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != u'\\') {
            text += field[i];
            continue;
        }
        const QChar next = i + 1 < field.size() ? field[++i] : QChar();
        if (next == u'\\')
            text += u'\\';
        else if (next == u't')
            text += u'\t';
        else if (next == u'r')
            text += u'\r';
        else if (next == u'n')
            text += u'\n';
        else
            ADD_FAILURE() << "unknown escape in the version table: " << field.toStdString();
    }
    return text;
}

// The table's rows of one kind ("order" or "text"), their fields unescaped.
inline QList<QStringList> versionCases(const QString &kind)
{
    QFile file(QStringLiteral(KORVANE_VERSION_TABLE));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << KORVANE_VERSION_TABLE;
        return {};
    }
    QList<QStringList> rows;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        QStringList fields = line.split(u'\t');
        if (fields.takeFirst() != kind)
            continue;
        for (QString &field : fields)
            field = unescapeVersionField(field);
        rows.append(fields);
    }
    if (rows.isEmpty())
        ADD_FAILURE() << "no " << kind.toStdString() << " rows in " << KORVANE_VERSION_TABLE;
    return rows;
}
