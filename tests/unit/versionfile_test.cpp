#include "updater/core/versionfile.h"

#include <gtest/gtest.h>

using korvane::updater::parseVersionFile;
using korvane::updater::serverAddress;

namespace {

struct ParseCase
{
    const char *name;
    QByteArray file;
    // Empty optional: the file offers nothing.
    std::optional<std::pair<QString, QString>> offer;
};

const ParseCase ParseCases[] = {
    {"version and path", "1.0.1\nsetup/a.exe", {{"1.0.1", "setup/a.exe"}}},
    {"carriage return stays with the version", "1.0.1\r\nsetup/a.exe",
        {{"1.0.1\r", "setup/a.exe"}}},
    {"blanks are not trimmed", " 1.0.1 \n setup ", {{" 1.0.1 ", " setup "}}},
    {"byte-order mark stays with the version",
        "\xEF\xBB\xBF"
        "1.0.1\nsetup",
        {{QString(QChar(0xFEFF)) + "1.0.1", "setup"}}},
    {"final line end stays with the path", "1.0.1\nsetup/a.exe\r\n",
        {{"1.0.1", "setup/a.exe\r\n"}}},
    {"later lines stay with the path", "1.0.1\na\nb\n", {{"1.0.1", "a\nb\n"}}},
    {"nothing after the line feed", "1.0.1\n", {{"1.0.1", ""}}},
    {"empty first line", "\nsetup", {{"", "setup"}}},
    {"no line feed", "1.0.1", std::nullopt},
    {"carriage return alone is no line end", "1.0.1\rsetup", std::nullopt},
    {"empty file", "", std::nullopt},
};

TEST(VersionFile, FirstLineFeedSplitsAndNothingElseIsTouched)
{
    for (const ParseCase &test : ParseCases) {
        SCOPED_TRACE(test.name);
        const auto offer = parseVersionFile(test.file);
        ASSERT_EQ(offer.has_value(), test.offer.has_value());
        if (!offer)
            continue;
        EXPECT_EQ(offer->version, test.offer->first);
        EXPECT_EQ(offer->setupPath, test.offer->second);
    }
}

// Operators' files come from Chinese editors: the version file is read by the
// rule conf.ini is read by.
TEST(VersionFile, IsDecodedAsTheSettingsFileIs)
{
    const auto utf16le = [](const QString &text) {
        QByteArray bytes;
        for (QChar c : text)
            bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return bytes;
    };
    const QString gbPath = QStringLiteral("安装/新版.exe");
    const ParseCase cases[] = {
        {"GB18030 setup path", "1.0.2\n\xB0\xB2\xD7\xB0/\xD0\xC2\xB0\xE6.exe", {{"1.0.2", gbPath}}},
        {"GB18030 version", "\xB0\xE6\xB1\xBE 2\nsetup", {{QStringLiteral("版本 2"), "setup"}}},
        {"valid UTF-8 stays UTF-8", QStringLiteral("1.0.2\n安装/新版.exe").toUtf8(),
            {{"1.0.2", gbPath}}},
        {"UTF-16LE after its mark, which stays with the version",
            QByteArray("\xFF\xFE", 2) + utf16le(QStringLiteral("1.2\n安装/新版.exe")),
            {{QString(QChar(0xFEFF)) + "1.2", gbPath}}},
        {"UTF-8 mark before GB18030-looking bytes decides UTF-8",
            "\xEF\xBB\xBF"
            "1.0.2\n\xE5\xAE\x89",
            {{QString(QChar(0xFEFF)) + "1.0.2", QStringLiteral("安")}}},
    };
    for (const ParseCase &test : cases) {
        SCOPED_TRACE(test.name);
        const auto offer = parseVersionFile(test.file);
        ASSERT_TRUE(offer.has_value());
        EXPECT_EQ(offer->version, test.offer->first);
        EXPECT_EQ(offer->setupPath, test.offer->second);
    }
}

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
