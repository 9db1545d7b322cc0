#include "shellhandover.h"

#include <cerrno>
#include <csignal>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace korvane::updater {

namespace {

// The script starts with default signal handling and nothing blocked, not
// with whatever the worker thread happened to have.
class SpawnAttributes
{
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&m_attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;

    const posix_spawnattr_t *get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

// The script gets standard input, output and error only. Any other descriptor
// of the program (the engine's sockets among them) would live on in the new
// launcher that the script starts, and keep the old one's helper processes
// from ever ending.
class FileActions
{
public:
    FileActions()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
    }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions &) = delete;
    FileActions &operator=(const FileActions &) = delete;

    const posix_spawn_file_actions_t *get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

} // namespace

std::string shellQuoted(const std::string &text)
{
    // Nothing is special between single quotes; a quote itself ends them,
    // stands escaped, and opens them again.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

ShellHandOver::ShellHandOver(std::string script, std::string shell)
    : m_script(std::move(script))
    , m_shell(std::move(shell))
{ }

HandOver::Result ShellHandOver::run()
{
    // The shell would report a missing script only through an exit status the
    // script itself may also use.
    if (::access(m_script.c_str(), X_OK) != 0)
        return Result::CouldNotStart;

    const SpawnAttributes attributes;
    const FileActions fileActions;
    char shellName[] = "sh";
    char commandSwitch[] = "-c";
    std::string command = shellQuoted(m_script);
    char *const arguments[] = {shellName, commandSwitch, command.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(
            &child, m_shell.c_str(), fileActions.get(), attributes.get(), arguments, environ)
        != 0)
        return Result::CouldNotStart;
    int status = 0;
    pid_t waited = -1;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) { }
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Result::Succeeded
                                                                            : Result::Failed;
}

} // namespace korvane::updater
