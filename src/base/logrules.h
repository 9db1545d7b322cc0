#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace korvane::supportlog {

// The log holds at most this much; the file before it is kept beside it.
constexpr qint64 MaxLogBytes = 1024 * 1024;
// An event longer than this is cut: an error text can be any length, and a
// line stays one small write.
constexpr int MaxEventChars = 2000;

inline const QString LogFileName = QStringLiteral("korvane.log");
inline const QString OlderLogSuffix = QStringLiteral(".1");

// The folder of the log: $XDG_STATE_HOME/korvane, else ~/.local/state/korvane.
// An XDG value that is empty or not absolute is ignored, as the XDG base
// directory rules say.
QString logDirectory(const QString &xdgStateHome, const QString &home);

// One line of the log: the time in UTC with milliseconds, the process id (several
// launchers may write to one log) and the event, with line breaks and other
// control characters shown as escapes so that an event is always one line.
QByteArray formatLogLine(const QDateTime &when, qint64 pid, const QString &event);

// Whether a log of logBytes must move aside before a line of lineBytes is
// added: a line never makes the log pass the cap, and an empty log always
// takes its line.
bool mustRotate(qint64 logBytes, qint64 lineBytes, qint64 capBytes);

// What the log says of an address: its scheme, host, port and path. The query
// and fragment often carry sign-in tokens and user information a password, so
// they are left out; an address without a host (data:, javascript:) may carry
// a whole page and keeps only its scheme. Text that is no address (a relative
// file name) loses everything from its first '?' or '#'.
QString loggableAddress(const QString &address);

} // namespace korvane::supportlog
