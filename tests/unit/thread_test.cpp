#include "base/supportlog.h"
#include "updater/core/thread.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

class ThrowingThread : public korvane::Thread
{
public:
    explicit ThrowingThread(std::function<void()> work)
        : m_work(std::move(work))
    { }
    ~ThrowingThread() override { WaitFor(); }

protected:
    void Execute() override { m_work(); }

private:
    const std::function<void()> m_work;
};

// What escapes the worker ends only the worker, and support reads it.
TEST(Thread, LogsWhatEscapesTheWork)
{
    const struct
    {
        const char *name;
        std::function<void()> work;
        const char *logged;
    } cases[] = {
        {"an exception", [] { throw std::runtime_error("the version file vanished"); },
            "worker thread: an exception escaped: the version file vanished"},
        {"an object that is no exception", [] { throw 42; },
            "worker thread: an exception escaped: "},
    };
    QFile log(korvane::supportLogPath());
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const qint64 before = log.exists() ? log.size() : 0;
        ThrowingThread thread(test.work);
        thread.Start();
        thread.WaitFor();

        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        log.seek(before);
        const QString lines = QString::fromUtf8(log.readAll());
        log.close();
        EXPECT_TRUE(lines.contains(QLatin1String(test.logged))) << lines.toStdString();
    }
}

} // namespace
