#include "versionorder.h"

#include <QStringList>

#include <algorithm>

#include <optional>

namespace korvane::updater {

namespace {

bool isAsciiDigits(const QString &part)
{
    if (part.isEmpty())
        return false;
    for (const QChar c : part) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The numbers of a dotted version, each without its leading zeros, kept as
// text so that no number is too long to compare.
std::optional<QStringList> dottedNumbers(const QString &version)
{
    QStringList parts = version.split(u'.');
    for (QString &part : parts) {
        if (!isAsciiDigits(part))
            return std::nullopt;
        while (part.size() > 1 && part.front() == u'0')
            part.remove(0, 1);
    }
    return parts;
}

int compareNumbers(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return QString::compare(a, b);
}

int compareParts(const QStringList &a, const QStringList &b)
{
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int order = compareNumbers(
            i < a.size() ? a[i] : QStringLiteral("0"), i < b.size() ? b[i] : QStringLiteral("0"));
        if (order != 0)
            return order;
    }
    return 0;
}

} // namespace

DottedOrder dottedOrder(const QString &a, const QString &b)
{
    const std::optional<QStringList> aNumbers = dottedNumbers(a);
    const std::optional<QStringList> bNumbers = dottedNumbers(b);
    if (!aNumbers || !bNumbers)
        return DottedOrder::Unordered;
    const int order = compareParts(*aNumbers, *bNumbers);
    return order < 0 ? DottedOrder::Lower : order > 0 ? DottedOrder::Higher : DottedOrder::Same;
}

bool mayReplace(const QString &offered, const QString &current)
{
    return offered != current && dottedOrder(offered, current) != DottedOrder::Lower;
}

} // namespace korvane::updater
