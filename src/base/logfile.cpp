#include "logfile.h"

#include "logrules.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {
namespace {

// Creates the folder and those above it, readable by the player alone: the
// log tells what the player did.
void makeFolders(const QByteArray &filePath)
{
    for (qsizetype slash = filePath.indexOf('/', 1); slash > 0;
         slash = filePath.indexOf('/', slash + 1))
        ::mkdir(filePath.left(slash).constData(), 0700);
}

} // namespace

LogFile::LogFile(QString path, qint64 capBytes)
    : m_path(std::move(path))
    , m_encodedPath(QFile::encodeName(m_path))
    , m_capBytes(capBytes)
{ }

LogFile::~LogFile()
{
    close();
}

void LogFile::append(const QByteArray &line)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!openIfNeeded())
        return;
    rotateIfFull(line.size());
    if (m_fd < 0)
        return;
    ssize_t written;
    do
        written = ::write(m_fd, line.constData(), static_cast<size_t>(line.size()));
    while (written < 0 && errno == EINTR);
}

bool LogFile::openIfNeeded()
{
    // Another launcher may have moved the file aside since this one opened it.
    if (m_fd >= 0 && stillAtPath())
        return true;
    close();
    makeFolders(m_encodedPath);
    m_fd = ::open(m_encodedPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    return m_fd >= 0;
}

bool LogFile::stillAtPath() const
{
    struct stat open;
    struct stat named;
    return ::fstat(m_fd, &open) == 0 && ::stat(m_encodedPath.constData(), &named) == 0
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void LogFile::rotateIfFull(qint64 lineBytes)
{
    struct stat status;
    if (::fstat(m_fd, &status) != 0
        || !supportlog::mustRotate(status.st_size, lineBytes, m_capBytes))
        return;
    // One launcher moves the file at a time; one that waited here finds it
    // moved already and only opens the new one.
    ::flock(m_fd, LOCK_EX);
    if (stillAtPath() && ::fstat(m_fd, &status) == 0
        && supportlog::mustRotate(status.st_size, lineBytes, m_capBytes)) {
        const QByteArray older = m_encodedPath + QFile::encodeName(supportlog::OlderLogSuffix);
        ::rename(m_encodedPath.constData(), older.constData());
    }
    ::flock(m_fd, LOCK_UN);
    close();
    openIfNeeded();
}

void LogFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace korvane
