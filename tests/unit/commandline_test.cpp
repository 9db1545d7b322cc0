/*
 * Checks how the launcher answers from its command line: which request a list of arguments makes,
 * what is read from conf.ini, and the texts printed for version, help and licences. The functions
 * under test take their input as parameters and return values, so the tests compare strings and
 * start no launcher. Where files matter, a row creates them in a temporary directory of its own
 * and passes that path in. The tables trace each row, by its arguments or its name, so that a
 * failure in a loop tells which row it belongs to.
 */
#include "base/commandline.h"
#include "base/licensenotices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using korvane::CommandLineRequest;

namespace {

// Puts the byte-order mark first and then the low byte of each code unit before its high byte, so
// '[' (U+005B) becomes 5B 00. A QChar is one UTF-16 unit, so a surrogate pair would pass through
// as two units.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

TEST(CommandLine, OnlyVersionHelpAndLicensesAreAnsweredAndTheFirstOfThemDecides)
{
    struct Case
    {
        QStringList arguments;
        CommandLineRequest request;
    };
    // An argument counts only as a whole and in this exact spelling: "--versions", "-version" and
    // "--HELP" all start the launcher. Arguments that are not recognised are passed over, so an
    // address in front of "--version" does not hide it.
    const Case cases[] = {
        {{}, CommandLineRequest::StartLauncher},
        {{"--version"}, CommandLineRequest::PrintVersion},
        {{"--help"}, CommandLineRequest::PrintHelp},
        {{"--help", "--version"}, CommandLineRequest::PrintHelp},
        {{"--version", "--help"}, CommandLineRequest::PrintVersion},
        {{"--licenses"}, CommandLineRequest::PrintLicenses},
        {{"--licenses", "--help"}, CommandLineRequest::PrintLicenses},
        {{"--help", "--licenses"}, CommandLineRequest::PrintHelp},
        {{"--license"}, CommandLineRequest::StartLauncher},
        {{"https://game.example.com/", "--version"}, CommandLineRequest::PrintVersion},
        {{"-v"}, CommandLineRequest::StartLauncher},
        {{"--versions"}, CommandLineRequest::StartLauncher},
        {{"-version"}, CommandLineRequest::StartLauncher},
        {{"--HELP"}, CommandLineRequest::StartLauncher},
        {{"https://game.example.com/"}, CommandLineRequest::StartLauncher},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(korvane::commandLineRequest(c.arguments), c.request);
    }
}

TEST(CommandLine, TheInstalledVersionIsReadAsTheUpdaterReadsIt)
{
    struct Case
    {
        const char *name;
        QByteArray confIni; // null: no file
        QString installed;
    };
    // A missing section and a missing file give the same result, an empty installed version, so
    // neither is an error to the reader. The quoted row expects the blanks and the quotes to be
    // gone from the value.
    const Case cases[] = {
        {"plain", "[Version]\nCurrent=2.3.4\n", "2.3.4"},
        {"section and key in any case, quoted, blanks around",
            "[URL]\nHomepage=x\n[version]\n  current = \"2.3.5\"  \n", "2.3.5"},
        {"UTF-16 with a byte-order mark", utf16le(QStringLiteral("[Version]\nCurrent=9\n")), "9"},
        {"no Version section", "[URL]\nHomepage=x\n", ""},
        {"no file", QByteArray(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("conf.ini");
        // Null and empty differ here: QByteArray() creates no file, while QByteArray("") would
        // create an empty one.
        if (!c.confIni.isNull()) {
            // The file object ends with this block, which flushes and closes it; readVersions
            // opens the path afterwards and so finds the whole content.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.confIni);
        }
        const korvane::Versions versions = korvane::readVersions(path);
        EXPECT_EQ(versions.installed, c.installed);
        // The build version does not depend on conf.ini and must be there even in the row without
        // a file.
        EXPECT_FALSE(versions.build.isEmpty());
    }
}

TEST(CommandLine, TheTextsNameBothVersionsAndHelpTellsTheUsageAndTheLog)
{
    const korvane::Versions versions {"2.3.4", "1.0.0"};
    EXPECT_EQ(korvane::versionText(versions), "Korvane launcher 2.3.4\nbuild 1.0.0\n");
    // An empty installed version is spelled out in words, so the line does not end in a blank.
    EXPECT_EQ(korvane::versionText({"", "1.0.0"}),
        "Korvane launcher (not set in conf.ini)\nbuild 1.0.0\n");
    const QString help = korvane::helpText(versions, "/home/p/.local/state/korvane/korvane.log");
    EXPECT_TRUE(help.startsWith(korvane::versionText(versions)));
    for (const char *part : {"Usage: korvane [--version | --help | --licenses]", "--version",
             "--help", "--licenses", "/home/p/.local/state/korvane/korvane.log"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(part))) << part;
}

// A bundled installation carries licenses/ with its INDEX; a launcher on the
// system's Qt points at the system's notices; a missing licence is said to be
// missing, not printed as if it were there.
TEST(CommandLine, LicensesTellWhereTheNoticesOfThisInstallationAre)
{
    struct Case
    {
        const char *name;
        QStringList files;
        QStringList printed;
        QStringList notPrinted;
    };
    // $DIR stands for the temporary directory, whose path is not known until the row runs. The
    // third row shows that INDEX decides: a licenses folder without it is treated like an
    // installation on the system's Qt.
    const Case cases[] = {
        {"bundled", {"LICENSE", "licenses/INDEX", "licenses/NOTICE"},
            {"The launcher's licence: $DIR/LICENSE\n", "libraries it carries: $DIR/licenses/\n",
                "INDEX", "NOTICE", "PACKAGE/copyright"},
            {"/usr/share/doc", "missing"}},
        {"system's Qt", {"LICENSE"},
            {"The launcher's licence: $DIR/LICENSE\n", "/usr/share/doc/PACKAGE/copyright"},
            {"licenses/", "missing"}},
        {"a licenses folder without its index", {"LICENSE", "licenses/NOTICE"},
            {"/usr/share/doc/PACKAGE/copyright"}, {"licenses/"}},
        {"no licence", {}, {"LICENSE, is missing from $DIR/\n"}, {"licence: "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (const QString &file : c.files) {
            // QFile creates no folders, so "licenses/INDEX" needs its parent made first. For
            // "LICENSE" the parent is the temporary directory itself, and mkpath accepts one that
            // exists.
            QDir().mkpath(QFileInfo(dir.filePath(file)).path());
            QFile created(dir.filePath(file));
            ASSERT_TRUE(created.open(QIODevice::WriteOnly));
        }
        const QString text = korvane::licenseNoticesText(dir.path() + "/");
        // Taken by value because replace changes the string and the table is const. The notPrinted
        // texts are compared as they stand, so $DIR would not be filled in there.
        for (QString part : c.printed) {
            part.replace("$DIR", dir.path());
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " not in\n"
                                             << text.toStdString();
        }
        for (const QString &part : c.notPrinted)
            EXPECT_FALSE(text.contains(part)) << part.toStdString() << " in\n"
                                              << text.toStdString();
    }
}

} // namespace
