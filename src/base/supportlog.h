#pragma once

#include <QString>

namespace korvane {

// The log a player sends to the operator when something goes wrong:
// $XDG_STATE_HOME/korvane/korvane.log, else ~/.local/state/korvane/korvane.log.
QString supportLogPath();

// Appends one line with the time and the process id to the support log. Safe
// from any thread, never throws and never stops the program: a log that
// cannot be written loses the line. Never pass passwords, cookies, page
// contents or whole addresses: supportlog::loggableAddress says what of an
// address may go in.
void logEvent(const QString &event);

} // namespace korvane
