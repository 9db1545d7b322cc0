/*
 * Checks how the bytes of a version file become an offer and how the setup's address is built from
 * it. Tables of cases go through expectOffers, which compares the parsed version and path with the
 * expected pair, or expects no offer at all. The first table covers line ends and the byte-order
 * mark, the second the choice of encoding, and the last test the joining of server and path.
 */
#include "updater/core/versionfile.h"

#include <gtest/gtest.h>

using korvane::updater::parseVersionFile;
using korvane::updater::serverAddress;

namespace {

// One file and what it offers. The version and the path are compared as decoded text, so stray
// characters show up as differences.
struct ParseCase
{
    const char *name;
    QByteArray file;
    // Empty optional: the file offers nothing.
    std::optional<std::pair<QString, QString>> offer;
};

// The first line feed splits the file, and without one there is no offer. One CR before it is
// dropped, so "1.0.1\r\r\n" keeps a CR. All CR and LF at the end of the path go, but those inside
// it stay. The mark's literal is closed before "1.0.1" because a hex escape would otherwise take
// the digit 1 as its own.
const ParseCase ParseCases[] = {
    {"version and path", "1.0.1\nsetup/a.exe", {{"1.0.1", "setup/a.exe"}}},
    {"CR LF ends the first line", "1.0.1\r\nsetup/a.exe", {{"1.0.1", "setup/a.exe"}}},
    {"CR LF ends both lines", "1.0.1\r\nsetup/a.exe\r\n", {{"1.0.1", "setup/a.exe"}}},
    {"blank lines after the path", "1.0.1\nsetup/a.exe\n\r\n\n", {{"1.0.1", "setup/a.exe"}}},
    {"final line feed", "1.0.1\nsetup/a.exe\n", {{"1.0.1", "setup/a.exe"}}},
    {"only the CR before the line feed ends the line", "1.0.1\r\r\nsetup", {{"1.0.1\r", "setup"}}},
    {"CR inside the version stays", "1.0\r.1\nsetup", {{"1.0\r.1", "setup"}}},
    {"blanks are not trimmed", " 1.0.1 \r\n setup \r\n", {{" 1.0.1 ", " setup "}}},
    {"later lines stay with the path", "1.0.1\na\nb\n", {{"1.0.1", "a\nb"}}},
    {"CR inside the path stays", "1.0.1\na\rb", {{"1.0.1", "a\rb"}}},
    {"byte-order mark is dropped",
        "\xEF\xBB\xBF"
        "1.0.1\r\nsetup\r\n",
        {{"1.0.1", "setup"}}},
    {"a mark after the start is text", "1.0.1\xEF\xBB\xBF\nsetup",
        {{"1.0.1" + QString(QChar(0xFEFF)), "setup"}}},
    {"nothing after the line feed", "1.0.1\n", {{"1.0.1", ""}}},
    {"only line ends after the first", "1.0.1\r\n\r\n", {{"1.0.1", ""}}},
    {"empty first line", "\nsetup", {{"", "setup"}}},
    {"CR alone on the first line", "\r\nsetup", {{"", "setup"}}},
    {"no line feed", "1.0.1", std::nullopt},
    {"CR alone is no line end", "1.0.1\rsetup\r", std::nullopt},
    {"byte-order mark alone", "\xEF\xBB\xBF", std::nullopt},
    {"empty file", "", std::nullopt},
};

// A failed ASSERT leaves only this function, so the remaining cases still run. It also guards the
// lines below: once both sides agree on has_value, a present offer means a present expectation.
void expectOffers(const ParseCase &test)
{
    SCOPED_TRACE(test.name);
    const auto offer = parseVersionFile(test.file);
    ASSERT_EQ(offer.has_value(), test.offer.has_value());
    if (!offer)
        return;
    EXPECT_EQ(offer->version, test.offer->first);
    EXPECT_EQ(offer->setupPath, test.offer->second);
}

// Operators write the file with Windows editors: a byte-order mark and CR LF
// line ends are the editor's, not the version's or the path's.
TEST(VersionFile, FirstLineIsTheVersionAndTheRestThePath)
{
    for (const ParseCase &test : ParseCases)
        expectOffers(test);
}

// Operators' files come from Chinese editors: the version file is read by the
// rule conf.ini is read by.
TEST(VersionFile, IsDecodedAsTheSettingsFileIs)
{
    // Writes each unit low byte first: "1" becomes 31 00 and U+010A becomes 0A 01.
    const auto utf16le = [](const QString &text) {
        QByteArray bytes;
        for (QChar c : text)
            bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return bytes;
    };
    const QString gbPath = QStringLiteral("安装/新版.exe");
    // Bytes that are not valid UTF-8 are read as GB18030, but a mark at the start decides the
    // encoding before that. The U+010A case fails if the line is split on bytes before decoding:
    // its 0A 01 contains the byte of a line feed.
    const ParseCase cases[] = {
        {"GB18030 setup path", "1.0.2\n\xB0\xB2\xD7\xB0/\xD0\xC2\xB0\xE6.exe", {{"1.0.2", gbPath}}},
        {"GB18030 version", "\xB0\xE6\xB1\xBE 2\nsetup", {{QStringLiteral("版本 2"), "setup"}}},
        {"valid UTF-8 stays UTF-8", QStringLiteral("1.0.2\n安装/新版.exe").toUtf8(),
            {{"1.0.2", gbPath}}},
        {"UTF-16LE after its mark, which is dropped",
            QByteArray("\xFF\xFE", 2) + utf16le(QStringLiteral("1.2\r\n安装/新版.exe\r\n")),
            {{"1.2", gbPath}}},
        {"UTF-16LE without a line feed", QByteArray("\xFF\xFE", 2) + utf16le("1.2\r"),
            std::nullopt},
        {"UTF-16LE bytes 0A 00 are a line feed, 0A 01 is not",
            QByteArray("\xFF\xFE", 2) + utf16le(QStringLiteral("1\u010A2\n3")),
            {{QStringLiteral("1\u010A2"), "3"}}},
        {"UTF-8 mark before GB18030-looking bytes decides UTF-8",
            "\xEF\xBB\xBF"
            "1.0.2\n\xE5\xAE\x89",
            {{"1.0.2", QStringLiteral("安")}}},
        {"GB18030 with CR LF line ends", "\xB0\xE6\xB1\xBE 2\r\n\xB0\xB2\xD7\xB0\r\n",
            {{QStringLiteral("版本 2"), QStringLiteral("安装")}}},
    };
    for (const ParseCase &test : cases)
        expectOffers(test);
}

// The address is the server, one slash and the path, with nothing encoded, trimmed or normalised.
// A server that already ends in a slash therefore gives two, and an empty path leaves the slash at
// the end.
TEST(VersionFile, AddressesAreJoinedAsTheyAre)
{
    const struct
    {
        const char *server;
        const char *path;
        std::string address;
    } cases[] = {
        {"http://u.example/base", "version.txt", "http://u.example/base/version.txt"},
        {"http://u.example/base/", "version.txt", "http://u.example/base//version.txt"},
        {"http://u.example/base", "", "http://u.example/base/"},
        {"http://u.example", "/v.txt", "http://u.example//v.txt"},
        {"http://u.example/b", "x/./y/../z", "http://u.example/b/x/./y/../z"},
        {"http://u.example/b", "a b%20\r\n", "http://u.example/b/a b%20\r\n"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(serverAddress(test.server, test.path), test.address) << test.server << test.path;
}

} // namespace
