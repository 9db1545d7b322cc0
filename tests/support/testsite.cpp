#include "testsite.h"

#include <httplib.h>

#include <stdexcept>

TestSite::TestSite()
    : m_server(std::make_unique<httplib::Server>())
{
    auto answer = [this](const httplib::Request &request, httplib::Response &response) {
        QString target = QString::fromStdString(request.path);
        if (!request.params.empty()) {
            QStringList query;
            for (const auto &[key, value] : request.params)
                query.append(QString::fromStdString(key + "=" + value));
            target += "?" + query.join('&');
        }
        std::lock_guard lock(m_mutex);
        m_requests.append({QString::fromStdString(request.method), target,
            QByteArray::fromStdString(request.body)});
        const auto found = m_pages.constFind(QString::fromStdString(request.path));
        if (found == m_pages.constEnd()) {
            response.status = 404;
            return;
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(found->toStdString(), "text/html; charset=utf-8");
    };
    m_server->Get(".*", answer);
    m_server->Post(".*", answer);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("test site cannot listen");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Bound and listening already: early requests wait in the backlog.
}

TestSite::~TestSite()
{
    m_server->stop();
    m_thread.join();
}

void TestSite::page(const QString &path, const QString &html)
{
    std::lock_guard lock(m_mutex);
    m_pages.insert(path, html);
}

QString TestSite::url(const QString &target) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(target);
}

QList<TestSite::Request> TestSite::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int TestSite::count(const QString &method, const QString &target) const
{
    int n = 0;
    for (const Request &request : requests()) {
        if (request.method == method && request.target == target)
            ++n;
    }
    return n;
}

QString TestSite::lastQuery(const QString &path) const
{
    QString query;
    for (const Request &request : requests()) {
        if (request.target.section('?', 0, 0) == path)
            query = request.target.section('?', 1);
    }
    return query;
}
