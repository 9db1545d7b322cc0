#include "browser/core/cachestore.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(CacheStore, KnowsEntryFilesByTheirNames)
{
    const struct
    {
        const char *name;
        bool entry;
    } cases[] = {
        {"0123456789abcdef_0", true},
        {"0123456789ABCDEF_1", true},
        {"fedcba9876543210_s", true},
        {"0123456789abcdef_2", false},
        {"0123456789abcdeg_0", false}, // not a hash
        {"0123456789abcde_0", false}, // one digit short
        {"0123456789abcdef0_0", false},
        {"0123456789abcdef_0.tmp", false},
        {"index", false},
        {"the-real-index", false},
        {"Cookies", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(korvane::isCacheEntryFile(c.name), c.entry) << c.name;
}

TEST(CacheStore, DeletesEveryEntryAndLeavesTheRest)
{
    QTemporaryDir temporary;
    const fs::path top = temporary.path().toStdString();
    const fs::path dir = top / "Cache_Data";
    fs::create_directory(dir);
    const auto touch = [](const fs::path &path) { std::ofstream(path) << "x"; };
    touch(dir / "0123456789abcdef_0");
    touch(dir / "0123456789abcdef_s");
    touch(dir / "aaaaaaaaaaaaaaaa_1");
    touch(dir / "index");
    touch(dir / "Cookies");
    fs::create_directory(dir / "index-dir");
    touch(dir / "index-dir" / "the-real-index");
    fs::create_directory(dir / "bbbbbbbbbbbbbbbb_0"); // not a file: stays

    touch(top / "fedcba9876543210_0");

    EXPECT_EQ(korvane::deleteCacheEntries(top), 4);

    EXPECT_FALSE(fs::exists(dir / "0123456789abcdef_0"));
    EXPECT_FALSE(fs::exists(dir / "0123456789abcdef_s"));
    EXPECT_FALSE(fs::exists(dir / "aaaaaaaaaaaaaaaa_1"));
    EXPECT_FALSE(fs::exists(top / "fedcba9876543210_0"));
    EXPECT_TRUE(fs::exists(dir / "index"));
    EXPECT_TRUE(fs::exists(dir / "Cookies"));
    EXPECT_TRUE(fs::exists(dir / "index-dir" / "the-real-index"));
    EXPECT_TRUE(fs::is_directory(dir / "bbbbbbbbbbbbbbbb_0"));
    EXPECT_EQ(korvane::deleteCacheEntries(top), 0) << "an empty cache deletes nothing";
}

TEST(CacheStore, AMissingDirectoryDeletesNothing)
{
    QTemporaryDir temporary;
    EXPECT_EQ(korvane::deleteCacheEntries(fs::path(temporary.path().toStdString()) / "absent"), 0);
}

} // namespace
