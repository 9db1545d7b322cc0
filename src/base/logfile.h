#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>

namespace korvane {

// A log file that lines are appended to from any thread and from several
// processes at once. Each line goes out in one write to a file opened for
// appending, so lines of different writers never mix. Before a line would
// make the file pass the cap, the file moves aside to "<path>.1" (replacing
// the one there) and a new one begins. Nothing here fails: a line that
// cannot be written is dropped.
class LogFile
{
public:
    LogFile(QString path, qint64 capBytes);
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    void append(const QByteArray &line);

private:
    bool openIfNeeded();
    bool stillAtPath() const;
    void rotateIfFull(qint64 lineBytes);
    void close();

    const QString m_path;
    const QByteArray m_encodedPath;
    const qint64 m_capBytes;
    std::mutex m_mutex;
    int m_fd = -1;
};

} // namespace korvane
