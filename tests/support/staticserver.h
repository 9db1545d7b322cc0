#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// nginx from the system, serving a folder's files on 127.0.0.1 at a free port
// as it serves them anywhere (Range, sendfile, validators), from a
// configuration, logs and temporary files of its own in a temporary folder.
// Serving from the moment it is made, ended with it. Every request it ends is
// logged, with what it sent: read them back with served().
class StaticServer
{
public:
    enum class Ranges { Answered, Ignored };

    // What nginx logged for one request, when it ended.
    struct Served
    {
        QString method;
        QString uri; // as the client sent it, query included
        int status = 0;
        QString range; // the Range header, empty without one
        QString ifRange;
        qint64 bodyBytesSent = 0;
        qint64 bytesSent = 0; // the status line and headers too
        bool completed = false; // false where the connection went before the end
    };

    // With Ranges::Ignored every Range header is ignored and the whole file
    // is sent, as some servers and caches do.
    explicit StaticServer(const QString &folder, Ranges ranges = Ranges::Answered);
    ~StaticServer();
    StaticServer(const StaticServer &) = delete;
    StaticServer &operator=(const StaticServer &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT", without a final "/".
    QString address() const;

    // The requests logged so far, in the order they ended. nginx logs a
    // request once it has sent its answer, which may be after the client has
    // it all: wait (waitUntil) for the count expected.
    QList<Served> served() const;

private:
    bool start(const QString &folder, Ranges ranges);
    void stop();
    QString logText(const QString &name) const;

    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};
