/*
 * Runs the built program as a separate process and judges it from outside: by its exit code, its
 * output, its windows, its processes under /proc and its log. The command-line cases start a
 * ProgramRun on a fresh Installation and read the output once the process has ended. The log cases
 * build on PlayerSession, whose installation, site and program they share. There a session is
 * started first, the game is entered next, and closing the main form comes before the wait for the
 * exit, after which the log is complete.
 */
#include "support/playersession.h"
#include "support/waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <signal.h>

// What a player's support needs of the real program: --version, --help and
// --licenses, and the log a player sends the operator.
namespace {

// Each row runs the program with these arguments, with or without a display.
struct Invocation
{
    const char *name;
    QStringList arguments;
    bool withDisplay;
    int exitCode;
    // $LOG and $DIR are placeholders: the installation is made inside the test, so its paths are
    // not known when the table is written.
    QStringList printed; // parts of what it writes
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Invocation. Without it a failing row is printed as raw bytes.
void PrintTo(const Invocation &row, std::ostream *os)
{
    *os << row.name;
}

class CommandLine : public testing::TestWithParam<Invocation>
{
};

TEST_P(CommandLine, VersionHelpAndLicensesAnswerWithoutADisplayAndNothingElseChanges)
{
    const Invocation &row = GetParam();
    Installation installation;
    // The first line of Versions expects this 7.8.9 back, so the two have to change together.
    installation.writeFile("conf.ini", "[URL]\nHomepage=about:blank\n[Version]\nCurrent=7.8.9\n");
    ProgramRun program(
        installation, QString(),
        [&](QProcessEnvironment &environment) {
            if (!row.withDisplay)
                environment.remove("DISPLAY");
        },
        row.arguments);
    ASSERT_TRUE(program.waitForExit());
    const QString output = program.output();
    EXPECT_FALSE(program.crashed());
    EXPECT_EQ(program.exitCode(), row.exitCode) << output.toStdString();
    for (const QString &part : row.printed) {
        QString expected = part;
        expected.replace("$LOG", installation.logPath());
        // The program is expected to print the resolved path. If the folder is reached through a
        // symbolic link, the unresolved one would not match.
        expected.replace("$DIR", QFileInfo(installation.directory()).canonicalFilePath());
        EXPECT_TRUE(output.contains(expected)) << expected.toStdString() << " not in\n"
                                               << output.toStdString();
    }
}

// The first line's number comes from conf.ini, the second's is compiled in. Both line ends are
// part of the text, so a match needs the two lines whole and one right after the other.
const QString Versions
    = QStringLiteral("Korvane launcher 7.8.9\nbuild " KORVANE_PROJECT_VERSION "\n");

// The lambda at the end turns each row's name into the last part of its test's name, so names must
// be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CommandLine,
    testing::Values(Invocation {"VersionWithADisplay", {"--version"}, true, 0, {Versions}},
        Invocation {"VersionWithoutADisplay", {"--version"}, false, 0, {Versions}},
        Invocation {"HelpWithoutADisplay", {"--help"}, false, 0,
            {Versions, "Usage: korvane [--version | --help | --licenses]",
                "Log for support: $LOG"}},
        Invocation {"LicensesWithoutADisplay", {"--licenses"}, false, 0,
            {"The launcher's licence: $DIR/LICENSE\n", "/usr/share/doc/PACKAGE/copyright"}},
        Invocation {"HelpAfterAnotherArgument", {"--no-such-option", "--help"}, false, 0,
            {"Usage: korvane"}},
        // Any other argument starts the launcher, which needs a display.
        Invocation {"AnotherArgumentWithoutADisplay", {"-v"}, false, 1, {"needs an X11 display"}}),
    [](const testing::TestParamInfo<Invocation> &row) { return std::string(row.param.name); });

// Another argument with a display starts the launcher as before.
TEST(CommandLineWithADisplay, AnotherArgumentStartsTheLauncher)
{
    Installation installation;
    installation.writeFile("conf.ini", "[URL]\nHomepage=about:blank\n");
    ProgramRun program(installation, QString(), {}, {"https://game.example.com/"});
    XProbe x;
    ProgramWindows windows(x, program.pid());
    ASSERT_TRUE(waitUntil([&] { return windows.launcherShown(); }, 30000))
        << program.output().toStdString();
    // Closing the main form is an ordinary end, hence the exit code 0 below.
    x.requestClose(windows.mainForm());
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitCode(), 0);
}

// The renderer processes of the program's page engine: the children of its
// zygote, which keep the zygote's command line; the zygote that is not
// sandboxed starts the engine's helpers instead.
QList<pid_t> renderersOf(qint64 programPid)
{
    // A process can end between the listing of /proc and this read. It then yields empty bytes,
    // which match nothing below, instead of failing the test.
    const auto read = [](const QString &pid, const char *file) {
        QFile in("/proc/" + pid + "/" + file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    // For "120 (a) b) S 110 ..." the text after the last parenthesis and its blank is "S 110 ...",
    // whose second field is the parent, 110. If the file could not be read, value(1) gives an
    // empty string.
    const auto parentOf = [&](const QString &pid) {
        const QByteArray stat = read(pid, "stat");
        // pid (name) state ppid ...: the name may hold blanks and parentheses.
        return QString::fromLatin1(stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1));
    };
    QList<pid_t> renderers;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        const QString parent = parentOf(pid);
        const QByteArray parentCommand = read(parent, "cmdline");
        // The program has to be the grandparent: with program 100, zygote 110 and renderer 120,
        // the parent of 120 is 110 and the parent of 110 is 100. Entries such as /proc/sys, which
        // are no processes, drop out here too.
        if (parentOf(parent).toLongLong() == programPid && parentCommand.contains("--type=zygote")
            && !parentCommand.contains("--no-zygote-sandbox"))
            renderers.append(pid.toInt());
    }
    return renderers;
}

class SupportLog : public testing::Test, protected PlayerSession
{
protected:
    // Reads the log afresh at each poll, as the program may still be writing it. The part must lie
    // within one line, and false means that the wait ran out.
    bool logged(const QString &part)
    {
        return waitUntil([&] {
            const QStringList lines = installation.logLines();
            return std::any_of(lines.begin(), lines.end(),
                [&](const QString &line) { return line.contains(part); });
        });
    }
    std::string log() { return installation.logLines().join('\n').toStdString(); }
};

// A whole run as the operator reads it back: how it started and with which
// settings, the renderers ending and their pages coming back, and its end; no
// query of an address, no page's content. The player's language brings Qt's
// own translations.
TEST_F(SupportLog, TellsTheStartTheSettingsTheRenderersAndTheEndAndNoSecrets)
{
    // The link covers the whole window, so a click anywhere on the page follows it. The fetch of
    // /loaded tells the site that the page has finished loading.
    site.page("/home", QStringLiteral(R"(<!doctype html><html><body>PAGE-CONTENT-MARKER
<a href="/play/?ticket=PLAY-SECRET" style="position: fixed; left: 0; top: 0; width: 100%;
   height: 100%; background: #00ff00"></a>
<script>addEventListener('load', function () { fetch('/loaded'); });</script>
</body></html>)"));
    site.page("/play/", reportingGamePage());
    StartOptions options;
    options.adjustEnvironment = [](QProcessEnvironment &environment) {
        // These take precedence over LANG, so one left over from the tester's own session would
        // hide the language set below.
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            environment.remove(name);
        environment.insert("LANG", "zh_CN.UTF-8");
        environment.insert("XDG_SESSION_TYPE", "x11");
        environment.remove("WAYLAND_DISPLAY");
    };
    // A fatal failure inside a helper ends just that helper. The macro ends the test as well,
    // which would otherwise go on without a running session.
    ASSERT_NO_FATAL_FAILURE(start("/home?session=HOME-SECRET", "/loaded", options));
    // "(none)" goes with the empty Current= in the settings line below: this session has no
    // installed version set.
    EXPECT_TRUE(
        logged(QStringLiteral("start: launcher (none) (build " KORVANE_PROJECT_VERSION "), Qt ")))
        << log();
    EXPECT_TRUE(logged(", desktop X11, tray yes, scale 1, language zh_CN, Qt translations: "
                       "qtbase_zh_CN.qm"))
        << log();
    EXPECT_TRUE(logged(", engine Qt WebEngine 6.")) << log();
    // Homepage is expected without the "?session=HOME-SECRET" it was started with.
    EXPECT_TRUE(logged(QStringLiteral("settings: %1: Homepage=%2 EnterGame=/play/ GameSites unset: "
                                      "every site may enter the game VersionFile= "
                                      "UpdaterServer= Current=")
                           .arg(installation.filePath("conf.ini"), site.url("/home"))))
        << log();

    ASSERT_NO_FATAL_FAILURE(enterPlainGame());
    ASSERT_TRUE(waitUntil([&] { return site.requestsTo("/gamesize") > 0; }));
    // Counted before the kill, so that a higher number later can be put down to the page loading
    // again.
    const int gameLoads = site.requestsTo("/gamesize");
    const QList<pid_t> renderers = renderersOf(program->pid());
    ASSERT_FALSE(renderers.isEmpty()) << "no renderer found";
    // Nothing here tells which renderer shows the game, so all that were found are killed. SIGKILL
    // cannot be caught, so none can end in an orderly way first.
    for (const pid_t renderer : renderers)
        ::kill(renderer, SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return site.requestsTo("/gamesize") > gameLoads; }, 20000))
        << "the game page came back";
    EXPECT_TRUE(logged("renderer ended (killed, exit code ")) << log();
    // "; reloading" must follow the bare address directly, so a logged "?ticket=..." would fail
    // here too.
    EXPECT_TRUE(logged(QStringLiteral(") at %1; reloading").arg(site.url("/play/")))) << log();

    x.requestClose(form6());
    ASSERT_TRUE(program->waitForExit());
    EXPECT_TRUE(logged("end: exit code 0")) << log();
    // Read after the exit, so the search covers the whole run. The checks above have shown that
    // the log is not empty, which would let this one pass for nothing.
    const QString all = installation.logLines().join('\n');
    for (const char *secret : {"HOME-SECRET", "PLAY-SECRET", "PAGE-CONTENT-MARKER"})
        EXPECT_FALSE(all.contains(QString::fromLatin1(secret))) << secret;
}

// Where the log goes, and that a state folder that cannot be made costs the
// player nothing.
struct StateFolder
{
    const char *name;
    const char *xdgStateHome; // null: unset
    const char *log; // under the home folder; null: nowhere
};

void PrintTo(const StateFolder &row, std::ostream *os)
{
    *os << row.name;
}

class LogPlaces : public testing::TestWithParam<StateFolder>, protected PlayerSession
{
};

TEST_P(LogPlaces, TheLogGoesWhereTheSessionSaysAndAFolderThatCannotBeMadeStopsNothing)
{
    const StateFolder &row = GetParam();
    const QString home = installation.homeDirectory();
    // No folder can be made beneath a regular file, whatever the user's rights. A folder without
    // write permission would not stop root.
    installation.writeFile("not-a-folder", "a file where the state folder would be");
    ASSERT_NO_FATAL_FAILURE(startPlainGame([&](QProcessEnvironment &environment) {
        if (row.xdgStateHome) {
            // "$INSTALLATION/not-a-folder" becomes an absolute path here, while "state" holds no
            // placeholder and is passed on as it is.
            environment.insert("XDG_STATE_HOME",
                QString::fromUtf8(row.xdgStateHome)
                    .replace("$INSTALLATION", installation.directory()));
        } else {
            // The tester's own session may have set it, which would send the log elsewhere.
            environment.remove("XDG_STATE_HOME");
        }
    }));
    ASSERT_NO_FATAL_FAILURE(enterPlainGame());
    x.requestClose(form6());
    ASSERT_TRUE(program->waitForExit());
    EXPECT_EQ(program->exitCode(), 0);
    if (row.log) {
        QFile log(home + "/" + row.log);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
        // The last line of a run is looked for, so a log that was opened but not kept up to the
        // end fails.
        EXPECT_TRUE(log.readAll().contains("end: exit code 0"));
    } else {
        EXPECT_FALSE(QFile::exists(installation.directory() + "/not-a-folder/korvane"));
        // An absolute folder that cannot be made must not send the log to the default place
        // instead.
        EXPECT_FALSE(QFile::exists(home + "/.local/state/korvane/korvane.log"));
    }
}

// The XDG rules have a relative path ignored, so NotAbsolute expects the same place as Unset.
INSTANTIATE_TEST_SUITE_P(Table, LogPlaces,
    testing::Values(StateFolder {"Unset", nullptr, ".local/state/korvane/korvane.log"},
        StateFolder {"NotAbsolute", "state", ".local/state/korvane/korvane.log"},
        StateFolder {"UnderAFile", "$INSTALLATION/not-a-folder", nullptr}),
    [](const testing::TestParamInfo<StateFolder> &row) { return std::string(row.param.name); });

} // namespace
