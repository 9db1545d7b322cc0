#include "inifile.h"

#include "textdecoding.h"

#include <QFile>
#include <QStringView>

namespace korvane {
namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r';
}

QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QStringView withoutQuotes(QStringView value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

QString cutToMaxLength(QStringView value)
{
    if (value.size() <= IniFile::MaxValueLength)
        return value.toString();
    QStringView cut = value.left(IniFile::MaxValueLength);
    // Never hand out half of a surrogate pair.
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut.toString();
}

// The section name of a header line "[name]", or a null view for any other line.
QStringView sectionName(QStringView line)
{
    if (!line.startsWith(u'['))
        return {};
    const qsizetype close = line.lastIndexOf(u']');
    if (close <= 0)
        return {};
    return trimmed(line.mid(1, close - 1));
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        m_text = decodeSettingsText(file.readAll());
}

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    IniFile ini;
    ini.m_text = decodeSettingsText(bytes);
    return ini;
}

QString IniFile::ReadString(
    const QString &section, const QString &key, const QString &defaultValue) const
{
    bool inSection = false;
    bool sectionSeen = false;
    const QStringView text(m_text);
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text[lineEnd] != u'\n' && text[lineEnd] != u'\r')
            ++lineEnd;
        const QStringView line = trimmed(text.mid(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;

        const QStringView name = sectionName(line);
        if (!name.isNull()) {
            // Only the first section of a name counts, as with the system reader.
            if (sectionSeen)
                return defaultValue;
            inSection = sameName(name, section);
            sectionSeen = inSection;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || !sameName(trimmed(line.left(equals)), key))
            continue;
        return cutToMaxLength(withoutQuotes(trimmed(line.mid(equals + 1))));
    }
    return defaultValue;
}

} // namespace korvane
