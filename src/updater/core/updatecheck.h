#pragma once

#include "updateservices.h"

#include <functional>

namespace korvane::updater {

// The largest version file read; a bigger one offers nothing. A real one is a
// few dozen bytes, and a server sending without end must not take all memory.
inline constexpr int MaxVersionFileSize = 64 * 1024;

// The block map of a setup program lies beside it, under its address and this.
inline constexpr char BlockMapSuffix[] = ".blockmap";

// The once-per-run update check: reads the settings, asks the server for its
// version file and, when it offers a version that may replace the installed
// one, downloads the setup program (where a block map is published, only the
// parts the installed setup lacks; from where a cut download stopped),
// installs it when it is signed for exactly that version, and hands over to
// the installation's script. Every failure ends it silently; one after the
// progress window came up, a script that installed nothing among them, also
// gives the launcher back. stopRequested is looked at before each request,
// before the setup program is installed and before the hand-over.
void runUpdateCheck(const UpdateServices &services, const std::function<bool()> &stopRequested);

} // namespace korvane::updater
