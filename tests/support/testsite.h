#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

// A real HTTP server on 127.0.0.1 for pages a test writes itself; it records
// every request it answers.
class TestSite
{
public:
    struct Request
    {
        QString method;
        QString target; // path with query
        QByteArray body;
        QString cookie;
        QString version; // "HTTP/1.1"
        // Every header the client sent, names in lower case.
        QMap<QString, QString> headers;
    };

    // How a path is answered. An answer may be held back, before anything is
    // sent or after part of its body, until release() or the site's end; and
    // its connection may be dropped part-way through a body whose full length
    // was announced.
    struct Answer
    {
        enum class Hold { No, BeforeHeaders, InBody };

        int status = 200;
        QByteArray body;
        QString contentType = QStringLiteral("application/octet-stream");
        QMap<QString, QString> headers;
        Hold hold = Hold::No;
        qsizetype heldAfterBytes = 0; // with Hold::InBody
        qsizetype cutAfterBytes = -1; // -1: the whole body is sent
    };

    TestSite();
    ~TestSite();

    // Serves the HTML for GET and POST of the path (query ignored), never cached.
    void page(const QString &path, const QString &html);
    // Serves a resource with the given response headers (a cache lifetime, a cookie).
    void resource(const QString &path, const QByteArray &body, const QString &contentType,
        const QMap<QString, QString> &headers);
    // Serves GET and POST of the path (query ignored) as the answer says.
    void answer(const QString &path, const Answer &answer);
    // Lets every held answer go on, now and from now on.
    void release();
    // How many answers are being held back now.
    int holding() const;
    QString url(const QString &target) const;

    QList<Request> requests() const;
    int count(const QString &method, const QString &target) const;
    // The query of the last request to the path, or a null string.
    QString lastQuery(const QString &path) const;

private:
    // Waits until the held answers may go on; false when the site is ending.
    bool waitForRelease();

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    bool m_ending = false;
    int m_holding = 0;
    QMap<QString, Answer> m_answers;
    QList<Request> m_requests;
};
