#pragma once

#include <QByteArray>
#include <QString>

namespace korvane {

// Read-only view of an INI settings file with the rules the operators' files
// were written for: section and key names match regardless of case; the value
// is the text after the first '=', without surrounding blanks and without one
// pair of matching quotes; a key present with nothing after '=' yields the
// empty text; a missing file, section or key yields the default; values are
// cut at MaxValueLength characters. The first matching section and the first
// matching key in it win.
class IniFile
{
public:
    static constexpr int MaxValueLength = 2047;

    // A missing or unreadable file reads as an empty one.
    explicit IniFile(const QString &path);
    static IniFile fromBytes(const QByteArray &bytes);

    QString ReadString(
        const QString &section, const QString &key, const QString &defaultValue) const;

private:
    IniFile() = default;

    QString m_text;
};

} // namespace korvane
