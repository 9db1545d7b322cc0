#include "startup.h"

#include "mainform/Unit6.h"
#include "ui/errors.h"

#include <QApplication>
#include <QWidget>

#include <memory>

namespace korvane {
namespace {

class Forms
{
public:
    ~Forms() { destroyAll(); }

    void add(QWidget *form) { m_forms.emplace_back(form); }

    void destroyAll()
    {
        while (!m_forms.empty())
            m_forms.pop_back();
    }

private:
    std::vector<std::unique_ptr<QWidget>> m_forms;
};

} // namespace

int runForms(QApplication &app, const std::function<TForm6 *()> &makeMainForm,
    const std::vector<OwnedForm> &ownedForms)
{
    Forms forms;
    try {
        TForm6 *mainForm = makeMainForm();
        forms.add(mainForm);
        for (const OwnedForm &owned : ownedForms) {
            QWidget *form = owned.make();
            forms.add(form);
            // Owned before it is mapped: the window manager reads the task-bar
            // hint when it maps the window.
            mainForm->adoptWindow(form);
            if (owned.atStart == AtStart::Shown)
                form->show();
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        forms.destroyAll();
        showException(error);
        return 1;
    }
    return app.exec();
}

} // namespace korvane
