#pragma once

#include "updateservices.h"

#include <string>

namespace korvane::updater {

// The installation's script, in the program's own directory.
inline constexpr char HandOverScriptName[] = "reinstall.sh";

// The text as one word of a shell command, whatever characters it holds.
std::string shellQuoted(const std::string &text);

// Runs the script by its path through the shell with the program's
// environment and working directory, and waits for it however long it takes.
class ShellHandOver : public HandOver
{
public:
    explicit ShellHandOver(std::string script, std::string shell = "/bin/sh");
    // CouldNotStart when the script is missing or not executable, or the shell
    // cannot be started; else the script's exit status.
    Result run() override;

private:
    std::string m_script;
    std::string m_shell;
};

} // namespace korvane::updater
