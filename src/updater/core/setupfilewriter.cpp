#include "setupfilewriter.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::updater {

namespace {

constexpr off_t FlushStep = 8 * 1024 * 1024;

[[noreturn]] void throwSystemError(const std::string &what, int error)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

class DownloadFile : public SetupDownload
{
public:
    DownloadFile(std::string downloadPath, std::string setupPath)
        : m_downloadPath(std::move(downloadPath))
        , m_setupPath(std::move(setupPath))
    {
        // One left behind by a run that crashed is replaced, never continued:
        // its bytes were never checked.
        if (::unlink(m_downloadPath.c_str()) != 0 && errno != ENOENT)
            throwSystemError("cannot remove " + m_downloadPath, errno);
        // An earlier run's setup program goes too, so that whatever becomes
        // of this download no stale setup is left beside the program.
        if (::unlink(m_setupPath.c_str()) != 0 && errno != ENOENT)
            throwSystemError("cannot remove " + m_setupPath, errno);
        m_file = ::open(
            m_downloadPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRWXU);
        if (m_file < 0)
            throwSystemError("cannot create " + m_downloadPath, errno);
        // Whatever the umask, the owner may run the setup program.
        if (::fchmod(m_file, S_IRWXU) != 0) {
            const int error = errno;
            ::close(m_file);
            ::unlink(m_downloadPath.c_str());
            throwSystemError("cannot make " + m_downloadPath + " executable", error);
        }
    }

    ~DownloadFile() override
    {
        if (m_file >= 0)
            ::close(m_file);
        if (!m_installed)
            ::unlink(m_downloadPath.c_str());
    }

    void write(const char *data, std::size_t size) override
    {
        while (size > 0) {
            const ssize_t written = ::write(m_file, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                throwSystemError("cannot write " + m_downloadPath, errno);
            data += written;
            size -= static_cast<std::size_t>(written);
            m_written += written;
        }
        // Starts the disk on what has come so far, so that the flush before
        // the rename finds little left to write.
        if (m_written - m_flushStarted >= FlushStep) {
            ::sync_file_range(
                m_file, m_flushStarted, m_written - m_flushStarted, SYNC_FILE_RANGE_WRITE);
            m_flushStarted = m_written;
        }
    }

    void install() override
    {
        // On the disk before it takes the setup program's name, so that a
        // crash leaves the old one or the whole new one.
        if (::fsync(m_file) != 0)
            throwSystemError("cannot write " + m_downloadPath, errno);
        const int file = std::exchange(m_file, -1);
        if (::close(file) != 0)
            throwSystemError("cannot write " + m_downloadPath, errno);
        if (::rename(m_downloadPath.c_str(), m_setupPath.c_str()) != 0)
            throwSystemError("cannot replace " + m_setupPath, errno);
        m_installed = true;
    }

private:
    std::string m_downloadPath;
    std::string m_setupPath;
    int m_file = -1;
    bool m_installed = false;
    off_t m_written = 0;
    off_t m_flushStarted = 0;
};

} // namespace

// The directory held by flock: the lock goes with the process if it dies.
class DirectoryLock
{
public:
    DirectoryLock(const std::string &directory, const std::string &file,
        const std::function<bool()> &stopRequested, std::chrono::milliseconds wait,
        const Clock &clock)
        : m_directory(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_directory < 0)
            throwSystemError("cannot create " + file, errno);
        const Clock::TimePoint deadline = clock.now() + wait;
        while (::flock(m_directory, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const bool givingUp = error != EWOULDBLOCK || clock.now() >= deadline
                || (stopRequested && stopRequested());
            if (givingUp) {
                ::close(m_directory);
                throwSystemError("another launcher is writing " + file, error);
            }
            clock.sleepFor(LockPollStep);
        }
    }
    ~DirectoryLock() { ::close(m_directory); }
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;

private:
    static constexpr std::chrono::milliseconds LockPollStep {100};
    int m_directory;
};

SetupFileWriter::SetupFileWriter(QString directory, std::function<bool()> stopRequested,
    std::chrono::milliseconds lockWait, const Clock &clock)
    : m_directory(std::move(directory))
    , m_stopRequested(std::move(stopRequested))
    , m_lockWait(lockWait)
    , m_clock(clock)
{ }

SetupFileWriter::~SetupFileWriter() = default;

std::unique_ptr<SetupDownload> SetupFileWriter::begin()
{
    const std::string downloadPath
        = QFile::encodeName(m_directory + DownloadFileName).toStdString();
    if (!m_lock) {
        m_lock = std::make_unique<DirectoryLock>(QFile::encodeName(m_directory).toStdString(),
            downloadPath, m_stopRequested, m_lockWait, m_clock);
    }
    return std::make_unique<DownloadFile>(
        downloadPath, QFile::encodeName(m_directory + SetupFileName).toStdString());
}

} // namespace korvane::updater
