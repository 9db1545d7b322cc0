#include "startup.h"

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

int runForms(QApplication &app, const std::vector<FormFactory> &factories)
{
    Forms forms;
    try {
        for (const FormFactory &create : factories)
            forms.add(create());
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        forms.destroyAll();
        showException(error);
        return 1;
    }
    return app.exec();
}

} // namespace korvane
