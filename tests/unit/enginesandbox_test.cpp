/*
 * Checks the decisions and texts about the browser engine's sandbox: whether the environment turns
 * it off, why renderers have no namespaces of their own, what is reported, when running as root is
 * refused, and how a nested PID namespace is recognised. The functions work on given values, a
 * SandboxFacts or the text of a process's status, so the cases need no particular kernel, user or
 * engine. The cause is worked out from the facts and then reused as the end of the report.
 */
#include "browser/core/enginesandbox.h"

#include <gtest/gtest.h>

#include <cerrno>

using korvane::SandboxFacts;

namespace {

TEST(EngineSandbox, TheEnvironmentTurnsItOffOnlyByItsTwoSwitches)
{
    const std::optional<QByteArray> unset;
    EXPECT_FALSE(korvane::sandboxTurnedOff(unset, unset));
    EXPECT_TRUE(korvane::sandboxTurnedOff(QByteArray(""), unset)) << "set, even empty";
    EXPECT_TRUE(korvane::sandboxTurnedOff(QByteArray("0"), unset)) << "the engine reads no value";
    // The flags are split at blanks, a double one included, and compared as whole words, so
    // "--no-sandboxes" in the next line does not count.
    EXPECT_TRUE(korvane::sandboxTurnedOff(unset, QByteArray("--foo  --no-sandbox")));
    EXPECT_FALSE(korvane::sandboxTurnedOff(unset, QByteArray("--no-sandboxes --disable-gpu")));
}

// Why the renderers lack namespaces of their own, from the kernel's switches
// and how the trial ended; the most telling cause first.
TEST(EngineSandbox, TheCauseNamesTheSwitchThatDecides)
{
    // The error of the trial comes third in the facts, followed by the three kernel settings in
    // the order of the first three rows; an empty optional is a setting without a value. The error
    // and the settings decide together: with AppArmor's switch at 1, EPERM is put down to
    // AppArmor, but ENOSPC to the limit.
    const struct
    {
        const char *name;
        SandboxFacts facts;
        const char *cause;
    } cases[] = {
        {"Ubuntu's AppArmor rule", {false, false, EPERM, 1, std::nullopt, 15000},
            "AppArmor restricts unprivileged user namespaces "
            "(kernel.apparmor_restrict_unprivileged_userns = 1)"},
        {"Debian's older switch", {false, false, EPERM, std::nullopt, 0, 15000},
            "(kernel.unprivileged_userns_clone = 0)"},
        {"none allowed", {false, false, ENOSPC, 0, 1, 0}, "(user.max_user_namespaces = 0)"},
        {"a limit above", {false, false, ENOSPC, std::nullopt, std::nullopt, 15000},
            "the limit on user namespaces is reached"},
        {"AppArmor on, another refusal", {false, false, ENOSPC, 1, std::nullopt, 15000},
            "the limit on user namespaces is reached"},
        {"a container's policy", {false, false, EPERM, 0, 1, 15000},
            "not permitted here (a container's or security module's policy)"},
        {"anything else", {false, false, EINVAL, std::nullopt, std::nullopt, std::nullopt},
            "user namespaces cannot be made here (Invalid argument)"},
    };
    for (const auto &test : cases) {
        const QString cause = korvane::namespacesUnavailableCause(test.facts);
        EXPECT_TRUE(cause.contains(QString::fromLatin1(test.cause)))
            << test.name << ": " << cause.toStdString();
        // The report must end with the same cause, so the two texts cannot drift apart.
        EXPECT_TRUE(korvane::sandboxReport(test.facts, false).endsWith(cause)) << test.name;
    }
}

TEST(EngineSandbox, TheReportSaysWhatTheRendererHas)
{
    // Facts as they are by default hold no failure to explain, so the report falls back on saying
    // that the engine did not make the namespaces.
    const SandboxFacts usual;
    EXPECT_TRUE(korvane::sandboxReport(usual, true).contains("namespaces of their own"));
    EXPECT_TRUE(korvane::sandboxReport(usual, false)
                    .contains("seccomp-bpf only: the engine's renderers run in the launcher's "
                              "user, PID and network "
                              "namespaces, because the engine did not make them"));
    SandboxFacts off;
    off.turnedOff = true;
    EXPECT_TRUE(korvane::sandboxReport(off, false).startsWith("sandbox: turned off"));
}

TEST(EngineSandbox, OnlyRootWithTheSandboxOnIsRefused)
{
    SandboxFacts facts;
    EXPECT_FALSE(korvane::refusalAsRoot(facts));
    facts.runsAsRoot = true;
    // An assertion that stops the test, because the next line dereferences the optional.
    ASSERT_TRUE(korvane::refusalAsRoot(facts));
    EXPECT_FALSE(korvane::refusalAsRoot(facts)->contains('\n')) << "one line";
    facts.turnedOff = true;
    EXPECT_FALSE(korvane::refusalAsRoot(facts));
}

TEST(EngineSandbox, ANestedPidNamespaceShowsInNSpid)
{
    // NSpid lists a process's number in each PID namespace it is in, outermost first, so a process
    // is nested when its line has more numbers than the launcher's own. "5000 3" against "4242" is
    // nested; "5000 40" against "4242 17" is not, because the launcher is itself one level down.
    // The NSpgid line begins alike and must not be taken for it.
    const QByteArray own = "Name:\tkorvane\nNSpid:\t4242\nNSpgid:\t1\n";
    const QByteArray nestedOwn = "NSpid:\t4242\t17\n";
    EXPECT_TRUE(korvane::inNestedPidNamespace("Name:\tr\nNSpid:\t5000\t3\n", own));
    EXPECT_FALSE(korvane::inNestedPidNamespace("Name:\tr\nNSpid:\t5000\n", own));
    EXPECT_FALSE(korvane::inNestedPidNamespace("NSpid:\t5000\t40\n", nestedOwn));
    EXPECT_TRUE(korvane::inNestedPidNamespace("NSpid:\t5000\t40\t2\n", nestedOwn));
    EXPECT_FALSE(korvane::inNestedPidNamespace("NSpid:\t5000\t3\n", "Name:\tno such line\n"))
        << "a kernel without NSpid tells nothing";
}

} // namespace
