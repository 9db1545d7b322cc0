#include "errors.h"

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
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &exception) {
        text = QString::fromUtf8(exception.what());
    } catch (...) { }
    logEvent(QStringLiteral("error box: ") + text);
    QMessageBox::critical(nullptr, applicationTitle(), text);
}

void showCurrentException()
{
    showException(std::current_exception());
}

} // namespace korvane
