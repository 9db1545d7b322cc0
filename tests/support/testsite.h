#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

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
    };

    TestSite();
    ~TestSite();

    // Serves the HTML for GET and POST of the path (query ignored), never cached.
    void page(const QString &path, const QString &html);
    // Serves a resource with the given response headers (a cache lifetime, a cookie).
    void resource(const QString &path, const QByteArray &body, const QString &contentType,
        const QMap<QString, QString> &headers);
    QString url(const QString &target) const;

    QList<Request> requests() const;
    int count(const QString &method, const QString &target) const;
    // The query of the last request to the path, or a null string.
    QString lastQuery(const QString &path) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    struct Resource
    {
        QByteArray body;
        QString contentType;
        QMap<QString, QString> headers;
    };
    QMap<QString, Resource> m_resources;
    QList<Request> m_requests;
};
