#include "dialogs.h"

#include <QMessageBox>

namespace korvane {

bool confirm(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok | QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Ok;
}

void inform(const QString &text, const QString &caption)
{
    QMessageBox::information(nullptr, caption, text, QMessageBox::Ok);
}

} // namespace korvane
