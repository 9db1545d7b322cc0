// How the page engine's sandbox holds the renderers on the player's system,
// as the support log tells it: the program is run by a user that is not root,
// in a user namespace of the test's own, where the engine can or cannot make
// namespaces of its own; and as root.
#include "support/playersession.h"
#include "support/waiting.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The program runs as user 1000 with the engine's sandbox on.
const QStringList AsAPlayer = {"unshare", "--user", "--map-user=1000", "--map-group=1000"};
// As AsAPlayer, in a namespace that allows one user namespace below it: the
// player's own, so that the engine can make none.
const QStringList AsAPlayerWithoutUserNamespaces
    = {"unshare", "--user", "--map-root-user", "sh", "-c",
        "echo 1 > /proc/sys/user/max_user_namespaces && "
        "exec unshare --user --map-user=1000 --map-group=1000 \"$@\"",
        "sh"};

void withTheSandbox(QProcessEnvironment &environment)
{
    environment.remove("QTWEBENGINE_DISABLE_SANDBOX");
}

QByteArray procFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The engine's renderers: the processes that the program's sandboxed zygote
// starts and that start none themselves. They keep the zygote's command line,
// which its unsandboxed twin, the other helpers' parent, marks.
QList<qint64> renderersOf(qint64 program)
{
    QMap<qint64, qint64> parents;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        const qint64 pid = entry.toLongLong();
        const QByteArray stat = procFile(pid, "stat");
        if (pid > 0 && !stat.isEmpty())
            parents.insert(
                pid, stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong());
    }
    const QList<qint64> withChildren = parents.values();
    QList<qint64> renderers;
    for (auto process = parents.cbegin(); process != parents.cend(); ++process) {
        qint64 ancestor = process.value();
        while (ancestor > 1 && ancestor != program)
            ancestor = parents.value(ancestor);
        const QByteArray command = procFile(process.key(), "cmdline");
        if (ancestor == program && !withChildren.contains(process.key())
            && command.contains("--type=zygote") && !command.contains("--no-zygote-sandbox"))
            renderers.append(process.key());
    }
    return renderers;
}

QString pidNamespace(qint64 pid)
{
    char target[64] = {};
    const QByteArray link = QStringLiteral("/proc/%1/ns/pid").arg(pid).toLocal8Bit();
    return ::readlink(link.constData(), target, sizeof target - 1) > 0 ? QString(target)
                                                                       : QString();
}

struct System
{
    const char *name;
    QStringList wrapper;
    const char *logged;
    bool rendererInOwnNamespaces;
};

void PrintTo(const System &row, std::ostream *os)
{
    *os << row.name;
}

class EngineSandbox : public testing::TestWithParam<System>, protected PlayerSession
{
};

// The log says what the renderers really have, and the cause where they lack
// their own namespaces.
TEST_P(EngineSandbox, TheLogSaysWhereTheRenderersRun)
{
    const System &row = GetParam();
    site.page("/home", plainLauncherPage());
    installation.writeFile(
        "conf.ini", QStringLiteral("[URL]\nHomepage=%1\n").arg(site.url("/home")).toUtf8());
    program = std::make_unique<ProgramRun>(
        installation, QString(), withTheSandbox, QStringList(), row.wrapper);
    const auto sandboxLine = [&] {
        for (const QString &line : installation.logLines()) {
            if (line.contains("sandbox: "))
                return line;
        }
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !sandboxLine().isEmpty(); }, 30000))
        << program->output().toStdString() << installation.logLines().join('\n').toStdString();
    EXPECT_TRUE(sandboxLine().contains(QString::fromLatin1(row.logged)))
        << sandboxLine().toStdString();

    QList<qint64> renderers;
    ASSERT_TRUE(waitUntil([&] { return !(renderers = renderersOf(program->pid())).isEmpty(); }));
    const QString programNamespace = pidNamespace(program->pid());
    ASSERT_FALSE(programNamespace.isEmpty());
    for (const qint64 renderer : renderers) {
        const QString rendererNamespace = pidNamespace(renderer);
        ASSERT_FALSE(rendererNamespace.isEmpty()) << "renderer " << renderer;
        EXPECT_EQ(rendererNamespace != programNamespace, row.rendererInOwnNamespaces)
            << rendererNamespace.toStdString() << " beside " << programNamespace.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineSandbox,
    testing::Values(System {"UserNamespacesAvailable", AsAPlayer,
                        "sandbox: the engine's renderers run in user, PID and network namespaces "
                        "of their own, under seccomp-bpf",
                        true},
        System {"UserNamespacesExhausted", AsAPlayerWithoutUserNamespaces,
            "sandbox: seccomp-bpf only: the engine's renderers run in the launcher's user, PID "
            "and network namespaces, because the limit on user namespaces is reached",
            false}),
    [](const testing::TestParamInfo<System> &row) { return std::string(row.param.name); });

// As root with the sandbox on, the engine would stop at once and say little:
// the program says why in one line before it starts anything, and ends with 1.
TEST(EngineSandboxAsRoot, TheProgramSaysWhyItWillNotStart)
{
    Installation installation;
    installation.writeFile("conf.ini", "[URL]\nHomepage=about:blank\n");
    ProgramRun program(
        installation, QString(), withTheSandbox, {}, {"unshare", "--user", "--map-root-user"});
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.output().trimmed(),
        "Korvane does not run as root: its page engine refuses to start its sandbox for root. "
        "Start it as your own user.");
    EXPECT_TRUE(installation.logLines().join('\n').contains("end: Korvane does not run as root"));
}

} // namespace
