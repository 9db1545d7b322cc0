#include "base/executabledirectory.h"
#include "base/inifile.h"
#include "base/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using korvane::IniFile;

namespace {

const QString Default = QStringLiteral("<default>");

struct ReadCase
{
    const char *name;
    QByteArray file;
    QString section;
    QString key;
    QString expected;
};

QByteArray utf16le(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

const QString LongValue = QString(3000, u'a');

// "[URL]\r\nEnterGame=进入游戏\r\n" as the code page 936 family writes it.
const QByteArray Gb18030File("[URL]\r\nEnterGame=\xBD\xF8\xC8\xEB\xD3\xCE\xCF\xB7\r\n");

const ReadCase ReadCases[] = {
    {"plain value", "[URL]\nHomepage=http://a/\n", "URL", "Homepage", "http://a/"},
    {"names ignore letter case", "[url]\nhomepage=x\n", "URL", "Homepage", "x"},
    {"blanks around key and value", "[URL]\n  Homepage \t=  x y \t\n", "URL", "Homepage", "x y"},
    {"blanks inside the brackets", "[ URL ]\nHomepage=x\n", "URL", "Homepage", "x"},
    {"double quotes removed", "[URL]\nHomepage=\"http://a/\"\n", "URL", "Homepage", "http://a/"},
    {"single quotes removed", "[URL]\nHomepage='x'\n", "URL", "Homepage", "x"},
    {"blanks inside quotes kept", "[URL]\nHomepage=\" x \"\n", "URL", "Homepage", " x "},
    {"only one pair of quotes removed", "[URL]\nHomepage=\"\"x\"\"\n", "URL", "Homepage", "\"x\""},
    {"unmatched quotes kept", "[URL]\nHomepage=\"x'\n", "URL", "Homepage", "\"x'"},
    {"a lone quote kept", "[URL]\nHomepage=\"\n", "URL", "Homepage", "\""},
    {"present but empty is empty", "[URL]\nEnterGame=\n", "URL", "EnterGame", ""},
    {"present with blanks only is empty", "[URL]\nEnterGame=   \n", "URL", "EnterGame", ""},
    {"missing key gives the default", "[URL]\nHomepage=x\n", "URL", "EnterGame", Default},
    {"missing section gives the default", "[Other]\nHomepage=x\n", "URL", "Homepage", Default},
    {"key of another section not taken", "[Version]\nHomepage=x\n[URL]\nEnterGame=y\n", "URL",
        "Homepage", Default},
    {"empty file gives the default", "", "URL", "Homepage", Default},
    {"lines before any section ignored", "Homepage=x\n[URL]\n", "URL", "Homepage", Default},
    {"value keeps further equals signs", "[URL]\nHomepage=http://a/?b=c\n", "URL", "Homepage",
        "http://a/?b=c"},
    {"line without equals sign ignored", "[URL]\nHomepage\nHomepage=x\n", "URL", "Homepage", "x"},
    {"first key of a name wins", "[URL]\nHomepage=x\nHomepage=y\n", "URL", "Homepage", "x"},
    {"first section of a name wins", "[URL]\nA=1\n[Version]\n[URL]\nHomepage=x\n", "URL",
        "Homepage", Default},
    {"unclosed header is no section", "[URL]\n[Other\nHomepage=x\n", "URL", "Homepage", "x"},
    {"CR LF line ends", "[URL]\r\nHomepage=x\r\nEnterGame=y\r\n", "URL", "EnterGame", "y"},
    {"CR line ends", "[URL]\rHomepage=x\rEnterGame=y\r", "URL", "EnterGame", "y"},
    {"last line without line end", "[Version]\nCurrent=1.0", "Version", "Current", "1.0"},
    {"value cut at 2047 characters", "[URL]\nHomepage=" + LongValue.toUtf8() + "\n", "URL",
        "Homepage", LongValue.left(2047)},
    {"UTF-8 byte-order mark before the first section", "\xEF\xBB\xBF[URL]\nHomepage=x\n", "URL",
        "Homepage", "x"},
    {"UTF-8 without a mark", "[URL]\nEnterGame=进入游戏\n", "URL", "EnterGame", "进入游戏"},
    {"UTF-16LE with its mark", utf16le("[URL]\r\nEnterGame=进入游戏\r\n"), "URL", "EnterGame",
        "进入游戏"},
    {"GB18030 when not UTF-8", Gb18030File, "URL", "EnterGame", "进入游戏"},
    {"bytes that are neither still read", "[URL]\nHomepage=x\nJunk=\x81\n", "URL", "Homepage", "x"},
    {"NUL bytes in the file",
        QByteArray("[URL]\nA=\0\nHomepage=x\n", sizeof "[URL]\nA=\0\nHomepage=x\n" - 1), "URL",
        "Homepage", "x"},
};

class IniFileRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P(IniFileRead, FollowsTheReaderRules)
{
    const ReadCase &c = GetParam();
    EXPECT_EQ(IniFile::fromBytes(c.file).ReadString(c.section, c.key, Default), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, IniFileRead, testing::ValuesIn(ReadCases),
    [](const testing::TestParamInfo<ReadCase> &row) {
        std::string name;
        for (const char *p = row.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(IniFile, CutNeverSplitsASurrogatePair)
{
    const QString emoji = QStringLiteral("\U0001F600");
    const QString value = QString(2046, u'a') + emoji + emoji;
    const QString read = IniFile::fromBytes("[URL]\nHomepage=" + value.toUtf8())
                             .ReadString("URL", "Homepage", Default);
    EXPECT_EQ(read, QString(2046, u'a'));
}

TEST(IniFile, MissingOrUnreadableFileGivesDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(IniFile(dir.filePath("absent.ini")).ReadString("URL", "Homepage", Default), Default);
    // A directory where the file should be cannot be read as one.
    EXPECT_EQ(IniFile(dir.path()).ReadString("URL", "Homepage", Default), Default);
}

TEST(IniFile, ReadsARealFile)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("conf.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[URL]\r\nHomepage=\"http://127.0.0.1:1/\"\r\n[Version]\r\nCurrent=2.0\r\n");
    file.close();
    const IniFile ini(file.fileName());
    EXPECT_EQ(ini.ReadString("URL", "Homepage", Default), "http://127.0.0.1:1/");
    EXPECT_EQ(ini.ReadString("Version", "Current", Default), "2.0");
}

TEST(IniFile, GarbageNeverCrashesAndKeepsDefaults)
{
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        QByteArray garbage;
        for (int i = 0; i < 512; ++i)
            garbage.append(static_cast<char>(byte(random)));
        // Random bytes hold neither "[URL]" nor "Homepage=", so the default stands.
        EXPECT_EQ(IniFile::fromBytes(garbage).ReadString("URL", "Homepage", Default), Default);
    }
}

TEST(SettingsLocation, IsBesideTheExecutableNotInTheWorkingDirectory)
{
    QTemporaryDir workingDir;
    QFile strayConf(workingDir.filePath("conf.ini"));
    ASSERT_TRUE(strayConf.open(QIODevice::WriteOnly));
    strayConf.write("[URL]\nHomepage=http://wrong/\n");
    strayConf.close();
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workingDir.path()));

    const QString path = korvane::settingsFilePath();
    QDir::setCurrent(previous);

    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    EXPECT_EQ(path, QFileInfo(executable).absolutePath() + "/conf.ini");
    EXPECT_NE(QFileInfo(path).absolutePath(), QFileInfo(workingDir.path()).canonicalFilePath());
}

} // namespace
