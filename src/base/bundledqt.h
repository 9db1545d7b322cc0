#pragma once

namespace korvane {

// A bundled installation carries its own Qt beside the program and finds it
// through the qt.conf there. The variables by which a system's Qt is pointed
// at other plugins, another engine helper or other engine data would lead it
// to a Qt it was not built with, so they are dropped before Qt reads them.
void keepToBundledQt();

} // namespace korvane
