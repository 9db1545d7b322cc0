#pragma once

#include "updateservices.h"

#include <string>

namespace korvane::updater {

// The installation's script, looked for in the working directory.
inline constexpr char HandOverCommand[] = "./reinstall.sh";

// Runs the script through the shell with the program's environment and
// working directory, and waits for it however long it takes.
class ShellHandOver : public HandOver
{
public:
    explicit ShellHandOver(std::string shell = "/bin/sh");
    // CouldNotStart when the script is missing or not executable, or the shell
    // cannot be started; else the script's exit status.
    Result run() override;

private:
    std::string m_shell;
};

} // namespace korvane::updater
