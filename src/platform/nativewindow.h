#pragma once

#include <functional>

class QWidget;

namespace korvane::platform {

// What the X server is told about a window (its shapes, its task-bar hint)
// belongs to one native window. Qt makes a top-level's native window when it
// is first shown and makes a new one when a page's GL surface first appears in
// it, which loses all of that. Runs `apply` each time the window is about to
// be shown (its native window exists, the window manager has not seen it yet)
// and each time Qt gives it a new native window, for as long as it lives.
void keepApplied(QWidget *window, std::function<void()> apply);

// Whether the window has a native window yet. Until it has, there is nothing
// to tell the X server, and its first show applies everything anyway.
bool hasNativeWindow(const QWidget *window);

} // namespace korvane::platform
