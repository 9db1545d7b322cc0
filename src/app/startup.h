#pragma once

#include <functional>
#include <vector>

class QApplication;
class QWidget;
class TForm6;

namespace korvane {

// Whether a form is seen from the start. Every form is made hidden and shown,
// if at all, only once the main form owns it.
enum class AtStart { Hidden, Shown };

// A form that the main form owns: how it is made, and whether it is seen from
// the start.
struct OwnedForm
{
    std::function<QWidget *()> make;
    AtStart atStart;
};

// Makes the main form, then the forms it owns in the given order, each owned
// right after it is made and before it is first shown, runs the loop until it
// is quit and destroys the forms in reverse order. A failure while making them
// destroys what was made, shows one error box and returns 1: a failed start is
// never reported as success.
int runForms(QApplication &app, const std::function<TForm6 *()> &makeMainForm,
    const std::vector<OwnedForm> &ownedForms);

} // namespace korvane
