#include "base/error.h"
#include "base/supportlog.h"
#include "support/messageboxes.h"
#include "ui/errors.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

struct HandlerFailure
{
    const char *name;
    std::function<void()> thrower;
    QString reason; // in the box and the log
};

// An exception escaping an event handler: Qt can only end the loop after
// it, so the program logs it, shows it and ends with exit code 1, whatever
// was thrown.
TEST(Application, AnExceptionEscapingAHandlerEndsTheProgramWithItsReason)
{
    const HandlerFailure failures[] = {
        {"launcher error", [] { throw korvane::Error("无法加载图片"); }, "无法加载图片"},
        {"standard exception", [] { throw std::runtime_error("the page's handler broke"); },
            "the page's handler broke"},
        {"not an exception", [] { throw 42; }, ""},
    };
    for (const HandlerFailure &failure : failures) {
        SCOPED_TRACE(failure.name);
        QFile log(korvane::supportLogPath());
        const qint64 before = log.exists() ? log.size() : 0;
        MessageBoxAnswerer boxes;
        QTimer::singleShot(0, failure.thrower);
        // A bound, not a wait: a loop that went on after the exception ends
        // with 2 after it, and the test fails instead of running into its
        // time-out.
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        bound.start(20000);

        EXPECT_EQ(QApplication::exec(), 1);
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.seen()[0].text, failure.reason);
        EXPECT_EQ(boxes.seen()[0].title, korvane::applicationTitle());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        log.seek(before);
        const QString lines = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(lines.contains("end: an exception escaped an event handler: " + failure.reason))
            << lines.toStdString();
    }
}

} // namespace
