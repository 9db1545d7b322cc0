#include "xinput.h"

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

QStringList at(QPoint point)
{
    // No --sync: it waits forever when the pointer is already there.
    return {"mousemove", QString::number(point.x()), QString::number(point.y()), "sleep", "0.05"};
}

} // namespace

void run(const QStringList &arguments)
{
    xdotool(arguments);
}

void moveTo(QPoint point)
{
    xdotool(at(point));
}

void click(QPoint point)
{
    xdotool(at(point) + QStringList {"click", "1"});
}

void drag(QPoint from, QPoint to)
{
    // The window manager's move starts from where the pointer is when it takes
    // the grab, so the motion waits for it.
    QStringList steps = at(from) + QStringList {"sleep", "0.2", "mousedown", "1", "sleep", "0.5"};
    const int count = 8;
    for (int i = 1; i <= count; ++i) {
        const QPoint step = from + (to - from) * i / count;
        steps
            += {"sleep", "0.05", "mousemove", QString::number(step.x()), QString::number(step.y())};
    }
    steps += {"sleep", "0.3", "mouseup", "1"};
    xdotool(steps);
}

void key(const QString &keys)
{
    xdotool({"key", "--clearmodifiers", keys});
}

unsigned long windowUnderPointer(QPoint point)
{
    const QString shell = xdotool(at(point) + QStringList {"getmouselocation", "--shell"});
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("WINDOW=(\\d+)")).match(shell);
    return match.hasMatch() ? match.captured(1).toULong() : 0;
}

} // namespace xinput
