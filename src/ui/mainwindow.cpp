#include "mainwindow.h"

namespace korvane {
namespace {
MainWindow *theMainWindow = nullptr;
} // namespace

MainWindow::MainWindow(Qt::WindowFlags flags)
    : QWidget(nullptr, flags)
    , m_reference(theMainWindow, this)
{ }

void MainWindow::minimize()
{
    setWindowState(windowState() | Qt::WindowMinimized);
}

void MainWindow::restore()
{
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
}

MainWindow *mainWindow()
{
    return theMainWindow;
}

} // namespace korvane
