#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A real HTTP server on 127.0.0.1 and a free port, in this process, serving
// from the moment it is made. It answers with pages a test writes itself or
// with the test's own routes, and records every request it answers.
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

    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    TestSite();
    ~TestSite();
    TestSite(const TestSite &) = delete;
    TestSite &operator=(const TestSite &) = delete;

    // Serves the HTML for GET and POST of the path (query ignored), never cached.
    void page(const QString &path, const QString &html);
    // Serves a resource with the given response headers (a cache lifetime, a cookie).
    void resource(const QString &path, const QByteArray &body, const QString &contentType,
        const QMap<QString, QString> &headers);
    // Serves GET and POST of the path (query ignored) as the answer says.
    void answer(const QString &path, const Answer &answer);
    // Answers GET of the paths the regular expression matches with the test's
    // own handler, which sees the captures in its request's matches; routes
    // come before pages and answers.
    void route(const std::string &pattern, Handler handler);

    // Called from a route: blocks until release() or the site's end, and
    // tells which came.
    bool holdUntilReleased();
    // Lets every held answer go on, now and from now on.
    void release();
    // How many answers are being held back now.
    int holding() const;

    int port() const { return m_port; }
    QString url(const QString &target) const;

    QList<Request> requests() const;
    int count(const QString &method, const QString &target) const;
    // How many requests the path had, whatever their method and query.
    int requestsTo(const QString &path) const;
    // The query of the last request to the path, or a null string.
    QString lastQuery(const QString &path) const;

private:
    struct Route
    {
        std::regex pattern;
        Handler handler;
    };

    void serve(const httplib::Request &request, httplib::Response &response);
    void record(const httplib::Request &request);
    std::optional<Route> routeFor(const std::string &path) const;
    void send(const Answer &answer, httplib::Response &response);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::atomic<bool> m_listenEnded = false;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    bool m_ending = false;
    int m_holding = 0;
    std::vector<Route> m_routes;
    QMap<QString, Answer> m_answers;
    QList<Request> m_requests;
};
