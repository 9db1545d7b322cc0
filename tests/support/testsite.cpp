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
            QByteArray::fromStdString(request.body),
            QString::fromStdString(request.get_header_value("Cookie"))});
        const auto found = m_resources.constFind(QString::fromStdString(request.path));
        if (found == m_resources.constEnd()) {
            response.status = 404;
            return;
        }
        for (auto header = found->headers.cbegin(); header != found->headers.cend(); ++header)
            response.set_header(header.key().toStdString(), header.value().toStdString());
        response.set_content(found->body.toStdString(), found->contentType.toStdString());
    };
    // A browser keeps idle connections open; enough workers and a short
    // keep-alive stop them from starving new requests.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    m_server->set_keep_alive_timeout(1);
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
    resource(path, html.toUtf8(), QStringLiteral("text/html; charset=utf-8"),
        {{QStringLiteral("Cache-Control"), QStringLiteral("no-store")}});
}

void TestSite::resource(const QString &path, const QByteArray &body, const QString &contentType,
    const QMap<QString, QString> &headers)
{
    std::lock_guard lock(m_mutex);
    m_resources.insert(path, {body, contentType, headers});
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
