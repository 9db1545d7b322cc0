#pragma once

#include <functional>
#include <vector>

class QApplication;
class QWidget;

namespace korvane {

using FormFactory = std::function<QWidget *()>;

// Creates the forms in the given order, runs the loop until it is quit and
// destroys the forms in reverse order. A failure while creating them destroys
// what was created, shows one error box and returns 1: a failed start is never
// reported as success.
int runForms(QApplication &app, const std::vector<FormFactory> &factories);

} // namespace korvane
