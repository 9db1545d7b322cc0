#include "updater/versionfile.h"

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
