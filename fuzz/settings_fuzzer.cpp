// The input is a conf.ini as an operator might have written it, in any
// encoding or none; it is asked for every value the launcher and the updater
// read, and for a nameless section and key.

#include "base/inifile.h"
#include "base/settings.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

void require(bool condition)
{
    // abort() makes libFuzzer keep the input as a finding.
    if (!condition)
        std::abort();
}

// No value can hold a line end, so these tell a value found from the default.
const QString Missing = QStringLiteral("\nmissing");
const QString OtherMissing = QStringLiteral("\nother");

bool hasLineEnd(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

void checkValue(const korvane::IniFile &file, const QString &section, const QString &key)
{
    const QString value = file.ReadString(section, key, Missing);
    const QString again = file.ReadString(section, key, OtherMissing);
    if (value == Missing) {
        require(again == OtherMissing);
    } else {
        require(again == value);
        require(value.size() <= korvane::IniFile::MaxValueLength);
        require(!hasLineEnd(value));
    }
    // Names match regardless of letter case.
    require(file.ReadString(section.toUpper(), key.toLower(), Missing) == value);
    require(file.ReadString(section.toLower(), key.toUpper(), Missing) == value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    namespace s = korvane::settings;
    const korvane::IniFile file = korvane::IniFile::fromBytes(
        QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    const std::pair<QString, QString> names[] = {
        {s::UrlSection, s::HomepageKey},
        {s::UrlSection, s::EnterGameKey},
        {s::UrlSection, s::VersionFileKey},
        {s::UrlSection, s::UpdaterServerKey},
        {s::VersionSection, s::CurrentKey},
        {QString(), QString()},
    };
    for (const auto &[section, key] : names)
        checkValue(file, section, key);
    return 0;
}
