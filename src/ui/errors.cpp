#include "errors.h"

#include "base/error.h"
#include "base/supportlog.h"

#include <QMessageBox>

#include <exception>

namespace korvane {

QString applicationTitle()
{
    return QStringLiteral("Korvane");
}

void showException(std::exception_ptr error)
{
    const QString text = exceptionText(error);
    logEvent(QStringLiteral("error box: ") + text);
    QMessageBox::critical(nullptr, applicationTitle(), text);
}

void showCurrentException()
{
    showException(std::current_exception());
}

} // namespace korvane
