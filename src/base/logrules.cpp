#include "logrules.h"

#include <QUrl>

namespace korvane::supportlog {

QString logDirectory(const QString &xdgStateHome, const QString &home)
{
    if (xdgStateHome.startsWith(u'/'))
        return xdgStateHome + QStringLiteral("/korvane");
    return home + QStringLiteral("/.local/state/korvane");
}

namespace {

QString escapedEvent(const QString &event)
{
    QString text;
    text.reserve(qMin(event.size(), MaxEventChars) + 8);
    for (const QChar c : event) {
        if (text.size() >= MaxEventChars) {
            text += QStringLiteral(" [cut]");
            break;
        }
        if (c == u'\n')
            text += QStringLiteral("\\n");
        else if (c == u'\r')
            text += QStringLiteral("\\r");
        else if (c == u'\t')
            text += u' ';
        else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            text += u'?';
        else
            text += c;
    }
    return text;
}

} // namespace

QByteArray formatLogLine(const QDateTime &when, qint64 pid, const QString &event)
{
    return (when.toUTC().toString(Qt::ISODateWithMs) + QStringLiteral(" [%1] ").arg(pid)
        + escapedEvent(event) + u'\n')
        .toUtf8();
}

bool mustRotate(qint64 logBytes, qint64 lineBytes, qint64 capBytes)
{
    return logBytes > 0 && logBytes + lineBytes > capBytes;
}

QString loggableAddress(const QString &address)
{
    const QUrl url(address);
    if (url.isValid() && !url.scheme().isEmpty()) {
        if (url.host().isEmpty() && url.scheme() != QLatin1String("about")
            && url.scheme() != QLatin1String("file"))
            return url.scheme() + u':';
        return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
            .toString();
    }
    qsizetype end = address.size();
    for (const QChar mark : {u'?', u'#'}) {
        const qsizetype at = address.indexOf(mark);
        if (at >= 0)
            end = qMin(end, at);
    }
    return address.left(end);
}

} // namespace korvane::supportlog
