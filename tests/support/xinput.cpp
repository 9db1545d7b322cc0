#include "xinput.h"

#include "support/waiting.h"
#include "support/xprobe.h"

#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

namespace xinput {
namespace {

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        throw std::runtime_error("xdotool failed: " + arguments.join(' ').toStdString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

XProbe &probe()
{
    static XProbe x;
    return x;
}

QString number(int value)
{
    return QString::number(value);
}

} // namespace

void run(const QStringList &arguments)
{
    xdotool(arguments);
}

void moveTo(QPoint point)
{
    // Not xdotool's --sync: it waits forever when the pointer is already there.
    xdotool({"mousemove", number(point.x()), number(point.y())});
    if (!waitUntil([&] { return probe().pointer() == point; }))
        throw std::runtime_error("the pointer never reached the point");
}

void click(QPoint point, int button)
{
    moveTo(point);
    xdotool({"click", number(button)});
}

void doubleClick(QPoint point)
{
    moveTo(point);
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
}

bool clickUntil(QPoint point, const std::function<bool()> &seen, int button, int patienceMs)
{
    return waitUntil([&] {
        click(point, button);
        return waitUntil(seen, patienceMs);
    });
}

void drag(QPoint from, QPoint to)
{
    moveTo(from);
    xdotool({"mousedown", "1"});
    // The window manager takes the move up a moment after the press, from
    // wherever the pointer is then. It grabs the keyboard for it as well (Esc
    // ends a move), which no press in a window of the program's does.
    const bool moving = waitUntil([] { return probe().keyboardGrabbed(); });
    const int steps = 8;
    for (int i = 1; i <= steps; ++i)
        moveTo(from + (to - from) * i / steps);
    xdotool({"mouseup", "1"});
    if (!moving)
        throw std::runtime_error("the window manager never took up the move");
}

void key(const QString &keys)
{
    xdotool({"key", "--clearmodifiers", keys});
}

unsigned long windowUnderPointer(QPoint point)
{
    moveTo(point);
    const QString shell = xdotool({"getmouselocation", "--shell"});
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("WINDOW=(\\d+)")).match(shell);
    return match.hasMatch() ? match.captured(1).toULong() : 0;
}

} // namespace xinput
