/*
 * Keeps a setup program's bytes on disk from the first piece to the final name.
 * SetupFileWriter::begin() takes the directory's lock, once per writer, and then hands out a
 * download that owns an open file, its length and a record of what the bytes belong to. restart()
 * settles how many bytes stay, write() appends, and install() renames the file into place. Without
 * install() or keep(), destroying the download deletes it. installedSetup() needs no lock and
 * opens the earlier setup for reading.
 */
#include "setupfilewriter.h"

#include "blockmap.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::updater {

namespace {

constexpr off_t FlushStep = 8 * 1024 * 1024;

// Takes the error as a number, so that a caller can save it before a close() or unlink() that may
// overwrite errno.
[[noreturn]] void throwSystemError(const std::string &what, int error)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// pwrite() may take less than it is given, so the rest goes out from where it stopped: of 10 bytes
// at offset 100, 4 taken leave 6 for offset 104.
void writeAll(int file, const char *data, std::size_t size, off_t at, const std::string &path)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(file, data, size, at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throwSystemError("cannot write " + path, errno);
        data += written;
        at += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Passes size bytes of the file from offset on to sink, a megabyte at a time.
void readRange(
    int file, std::uint64_t offset, std::uint64_t size, BodySink &sink, const std::string &path)
{
    std::vector<char> piece(1024 * 1024);
    while (size > 0) {
        const ssize_t got = ::pread(file, piece.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(size, piece.size())),
            static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means that the file ends before the range does. No errno is set for that, so EIO
        // stands in for it.
        if (got <= 0)
            throwSystemError("cannot read " + path, got < 0 ? errno : EIO);
        sink.write(piece.data(), static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::uint64_t>(got);
    }
}

// A small file read whole, or nothing when it is not there or not a file.
std::string readSmallFile(const std::string &path)
{
    constexpr std::size_t Largest = 64 * 1024;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return {};
    std::string text(Largest, '\0');
    const ssize_t size = ::read(file, text.data(), text.size());
    ::close(file);
    // A failed read, as of a directory by that name, gives -1 and so the same empty text as a
    // missing file.
    text.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return text;
}

class DownloadFile : public SetupDownload
{
public:
    DownloadFile(std::string downloadPath, std::string setupPath)
        : m_downloadPath(std::move(downloadPath))
        , m_recordPath(m_downloadPath + DownloadRecordSuffix)
        , m_setupPath(std::move(setupPath))
    {
        // An earlier run's setup program goes, so that whatever becomes of
        // this download no stale setup is left beside the program.
        if (::unlink(m_setupPath.c_str()) != 0 && errno != ENOENT)
            throwSystemError("cannot remove " + m_setupPath, errno);
        // What an earlier run left is taken up: its record says what it is
        // the start of, and the whole is checked before it is installed.
        m_file = ::open(m_downloadPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRWXU);
        struct stat status = {};
        // O_NOFOLLOW makes the open fail on a symbolic link, while something like a FIFO may open
        // and is turned away by S_ISREG.
        if (m_file < 0 || ::fstat(m_file, &status) != 0 || !S_ISREG(status.st_mode)) {
            // A link or anything else in its place is never followed or
            // taken up: it goes, and so does the record of it.
            if (m_file >= 0)
                ::close(m_file);
            ::unlink(m_recordPath.c_str());
            // unlink() does not remove a directory, so one by this name ends the download here
            // with an exception.
            if (::unlink(m_downloadPath.c_str()) != 0 && errno != ENOENT)
                throwSystemError("cannot remove " + m_downloadPath, errno);
            // O_EXCL insists on a new file: whatever took the name since the unlink makes this
            // fail instead of being opened.
            m_file = ::open(m_downloadPath.c_str(),
                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRWXU);
            if (m_file < 0 || ::fstat(m_file, &status) != 0) {
                const int error = errno;
                // The destructor does not run when a constructor throws, so the descriptor is
                // closed by hand here and below.
                if (m_file >= 0)
                    ::close(m_file);
                throwSystemError("cannot create " + m_downloadPath, error);
            }
        }
        // Writing goes on after the bytes already there; a new file starts at 0.
        m_size = status.st_size;
        m_record = readSmallFile(m_recordPath);
        // Whatever the umask, the owner may run the setup program.
        if (::fchmod(m_file, S_IRWXU) != 0) {
            const int error = errno;
            ::close(m_file);
            throwSystemError("cannot make " + m_downloadPath + " executable", error);
        }
    }

    ~DownloadFile() override
    {
        if (m_file >= 0)
            ::close(m_file);
        // Deleting is the default, so an exception that unwinds the download leaves neither file
        // behind unless keep() came first.
        if (!m_installed && !m_kept) {
            ::unlink(m_downloadPath.c_str());
            ::unlink(m_recordPath.c_str());
        }
    }

    std::uint64_t size() const override { return static_cast<std::uint64_t>(m_size); }
    std::string record() const override { return m_record; }

    void restart(std::uint64_t size, const std::string &record) override
    {
        // ftruncate() would fill the missing part with zeros, which would then pass for downloaded
        // bytes.
        if (size > this->size())
            throw std::logic_error("a download cannot keep bytes it does not have");
        // The record goes first: bytes never lie under a record not theirs.
        if (::unlink(m_recordPath.c_str()) != 0 && errno != ENOENT)
            throwSystemError("cannot remove " + m_recordPath, errno);
        m_record.clear();
        if (::ftruncate(m_file, static_cast<off_t>(size)) != 0)
            throwSystemError("cannot write " + m_downloadPath, errno);
        m_size = static_cast<off_t>(size);
        // The mark may not lie past the end. Cut from 20 MiB to 5 with the mark at 16, the next
        // flush would wait for 24 MiB instead of 13.
        m_flushStarted = std::min(m_flushStarted, m_size);
        if (record.empty())
            return;
        // Written under another name and renamed, so that a process dying halfway leaves no
        // partial record under the real one.
        const std::string partPath = m_recordPath + ".new";
        const int file = ::open(partPath.c_str(),
            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (file < 0)
            throwSystemError("cannot create " + partPath, errno);
        try {
            writeAll(file, record.data(), record.size(), 0, partPath);
        } catch (...) {
            ::close(file);
            ::unlink(partPath.c_str());
            throw;
        }
        ::close(file);
        if (::rename(partPath.c_str(), m_recordPath.c_str()) != 0) {
            const int error = errno;
            ::unlink(partPath.c_str());
            throwSystemError("cannot create " + m_recordPath, error);
        }
        // Set last: if a step above throws, record() stays empty, just as there is no record on
        // the disk.
        m_record = record;
    }

    void write(const char *data, std::size_t size) override
    {
        // m_size moves on after the whole piece is written. If writeAll() throws, another write()
        // starts at the old end and covers what got through.
        writeAll(m_file, data, size, m_size, m_downloadPath);
        m_size += static_cast<off_t>(size);
        // Starts the disk on what has come so far, so that the flush before
        // the rename finds little left to write.
        if (m_size - m_flushStarted >= FlushStep) {
            ::sync_file_range(
                m_file, m_flushStarted, m_size - m_flushStarted, SYNC_FILE_RANGE_WRITE);
            // The call's result is not looked at, as it merely gives the disk a head start;
            // install() relies on fsync(). With 20 MiB taken up and 1 MiB written, the first flush
            // covers all 21, and the next comes at 29.
            m_flushStarted = m_size;
        }
    }

    void readBack(BodySink &sink) override { readRange(m_file, 0, size(), sink, m_downloadPath); }

    void keep() override { m_kept = true; }

    void install(std::uint64_t size) override
    {
        if (::ftruncate(m_file, static_cast<off_t>(size)) != 0)
            throwSystemError("cannot write " + m_downloadPath, errno);
        // On the disk before it takes the setup program's name, so that a
        // crash leaves the old one or the whole new one.
        if (::fsync(m_file) != 0)
            throwSystemError("cannot write " + m_downloadPath, errno);
        // The member gives up the descriptor before close(), so that the destructor does not close
        // it again even if close() reports an error.
        const int file = std::exchange(m_file, -1);
        if (::close(file) != 0)
            throwSystemError("cannot write " + m_downloadPath, errno);
        if (::rename(m_downloadPath.c_str(), m_setupPath.c_str()) != 0)
            throwSystemError("cannot replace " + m_setupPath, errno);
        // From here on the download's name is no longer this object's to delete. A failed rename
        // leaves the flag false, and the destructor clears up unless keep() was called.
        m_installed = true;
        ::unlink(m_recordPath.c_str());
    }

private:
    std::string m_downloadPath;
    std::string m_recordPath;
    std::string m_setupPath;
    std::string m_record;
    int m_file = -1;
    bool m_installed = false;
    bool m_kept = false;
    // Both the file's length and the offset of the next write.
    off_t m_size = 0;
    // The disk has been started on the bytes before this offset; it is at most m_size.
    off_t m_flushStarted = 0;
};

// The installed setup, read where it lies.
class InstalledSetupFile : public InstalledSetup
{
public:
    // Takes over the open descriptor and closes it at the end, which is why copies are ruled out.
    InstalledSetupFile(int file, std::uint64_t size, std::string path)
        : m_file(file)
        , m_size(size)
        , m_path(std::move(path))
    { }
    ~InstalledSetupFile() override { ::close(m_file); }
    InstalledSetupFile(const InstalledSetupFile &) = delete;
    InstalledSetupFile &operator=(const InstalledSetupFile &) = delete;

    std::uint64_t size() const override { return m_size; }

    // pread() leaves the file position alone, so reads do not depend on each other. A range past
    // the end throws, after the bytes that do exist have gone to sink.
    void read(std::uint64_t offset, std::uint64_t size, BodySink &sink) const override
    {
        readRange(m_file, offset, size, sink, m_path);
    }

private:
    int m_file;
    std::uint64_t m_size;
    std::string m_path;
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
        // Asks without blocking, so that the deadline and a stop request are noticed between
        // tries. With a wait of 250 ms and steps of 100, it tries at about 0, 100, 200 and 300 ms,
        // then gives up.
        while (::flock(m_directory, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            // Errors other than a held lock end the wait at once. stopRequested may be empty, and
            // calling an empty std::function would throw.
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

// Defined here because unique_ptr needs the complete DirectoryLock to delete it, and the header
// merely declares that class.
SetupFileWriter::~SetupFileWriter() = default;

std::unique_ptr<SetupDownload> SetupFileWriter::begin()
{
    const std::string downloadPath
        = QFile::encodeName(m_directory + DownloadFileName).toStdString();
    // The lock belongs to the open directory, not to the process: a second DirectoryLock for a
    // later begin() would wait for this writer's own first one.
    if (!m_lock) {
        m_lock = std::make_unique<DirectoryLock>(QFile::encodeName(m_directory).toStdString(),
            downloadPath, m_stopRequested, m_lockWait, m_clock);
    }
    // Comes after the lock, since the constructor already removes the old setup program and opens
    // the download that launchers share.
    return std::make_unique<DownloadFile>(
        downloadPath, QFile::encodeName(m_directory + SetupFileName).toStdString());
}

std::unique_ptr<InstalledSetup> SetupFileWriter::installedSetup() const
{
    const std::string path = QFile::encodeName(m_directory + InstalledSetupFileName).toStdString();
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return nullptr;
    struct stat status = {};
    // Asks the open descriptor rather than the path, so that the file checked is the very one read
    // later.
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)
        || static_cast<std::uint64_t>(status.st_size) > LargestSetupSize) {
        ::close(file);
        return nullptr;
    }
    return std::make_unique<InstalledSetupFile>(
        file, static_cast<std::uint64_t>(status.st_size), path);
}

} // namespace korvane::updater
