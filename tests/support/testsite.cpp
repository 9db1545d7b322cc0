#include "testsite.h"

#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace {

// Set by the server library itself, not sent by the client.
bool addedByServer(const std::string &name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR"
        || name == "LOCAL_PORT";
}

} // namespace

TestSite::TestSite()
    : m_server(std::make_unique<httplib::Server>())
{
    // An answer written to a connection the client has closed must fail, not
    // end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    auto serve = [this](const httplib::Request &request, httplib::Response &response) {
        this->serve(request, response);
    };
    // A browser keeps idle connections open; enough workers and a short
    // keep-alive stop them from starving new requests, and from holding up
    // the site's end.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    m_server->set_keep_alive_timeout(1);
    m_server->Get(".*", serve);
    m_server->Post(".*", serve);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("test site cannot listen");
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_listenEnded = true;
    });
    // Bound and listening already: early requests wait in the backlog.
}

TestSite::~TestSite()
{
    {
        // Held answers give up, or the server's workers would never finish.
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_released.notify_all();
    // stop() does nothing before the accept loop has begun.
    while (!m_server->is_running() && !m_listenEnded)
        std::this_thread::yield();
    m_server->stop();
    m_thread.join();
}

void TestSite::serve(const httplib::Request &request, httplib::Response &response)
{
    record(request);
    if (const std::optional<Route> route = routeFor(request.path)) {
        httplib::Request routed = request;
        std::regex_match(routed.path, routed.matches, route->pattern);
        route->handler(routed, response);
        return;
    }
    Answer answer;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_answers.constFind(QString::fromStdString(request.path));
        if (found == m_answers.constEnd()) {
            response.status = 404;
            return;
        }
        answer = *found;
    }
    send(answer, response);
}

void TestSite::record(const httplib::Request &request)
{
    QString target = QString::fromStdString(request.path);
    if (!request.params.empty()) {
        QStringList query;
        for (const auto &[key, value] : request.params)
            query.append(QString::fromStdString(key + "=" + value));
        target += "?" + query.join('&');
    }
    QMap<QString, QString> headers;
    for (const auto &[name, value] : request.headers) {
        if (addedByServer(name))
            continue;
        QString &recorded = headers[QString::fromStdString(name).toLower()];
        recorded += (recorded.isEmpty() ? "" : ", ") + QString::fromStdString(value);
    }
    std::lock_guard lock(m_mutex);
    m_requests.append(
        {QString::fromStdString(request.method), target, QByteArray::fromStdString(request.body),
            QString::fromStdString(request.get_header_value("Cookie")),
            QString::fromStdString(request.version), headers});
}

std::optional<TestSite::Route> TestSite::routeFor(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    for (const Route &route : m_routes) {
        if (std::regex_match(path, route.pattern))
            return route;
    }
    return std::nullopt;
}

void TestSite::send(const Answer &answer, httplib::Response &response)
{
    if (answer.hold == Answer::Hold::BeforeHeaders && !holdUntilReleased()) {
        response.status = 503;
        return;
    }
    response.status = answer.status;
    for (auto header = answer.headers.cbegin(); header != answer.headers.cend(); ++header)
        response.set_header(header.key().toStdString(), header.value().toStdString());
    const std::string contentType = answer.contentType.toStdString();
    if (answer.hold != Answer::Hold::InBody && answer.cutAfterBytes < 0) {
        response.set_content(answer.body.toStdString(), contentType);
        return;
    }
    // Streamed, so that the full length is announced whatever is sent.
    response.set_content_provider(static_cast<std::size_t>(answer.body.size()), contentType,
        [this, answer](std::size_t offset, std::size_t, httplib::DataSink &sink) {
            const auto at = static_cast<qsizetype>(offset);
            const bool holdsInBody = answer.hold == Answer::Hold::InBody;
            if (holdsInBody && at == answer.heldAfterBytes && !holdUntilReleased())
                return false;
            qsizetype until = answer.body.size();
            if (holdsInBody && at < answer.heldAfterBytes)
                until = answer.heldAfterBytes;
            if (answer.cutAfterBytes >= 0)
                until = std::min(until, answer.cutAfterBytes);
            // Refusing to go on makes the server drop the connection.
            if (at >= until)
                return false;
            return sink.write(answer.body.constData() + at, static_cast<std::size_t>(until - at));
        });
}

void TestSite::page(const QString &path, const QString &html)
{
    resource(path, html.toUtf8(), QStringLiteral("text/html; charset=utf-8"),
        {{QStringLiteral("Cache-Control"), QStringLiteral("no-store")}});
}

void TestSite::resource(const QString &path, const QByteArray &body, const QString &contentType,
    const QMap<QString, QString> &headers)
{
    Answer plain;
    plain.body = body;
    plain.contentType = contentType;
    plain.headers = headers;
    answer(path, plain);
}

void TestSite::answer(const QString &path, const Answer &answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.insert(path, answer);
}

void TestSite::route(const std::string &pattern, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_routes.push_back({std::regex(pattern), std::move(handler)});
}

bool TestSite::holdUntilReleased()
{
    std::unique_lock lock(m_mutex);
    ++m_holding;
    m_released.wait(lock, [this] { return m_isReleased || m_ending; });
    --m_holding;
    return !m_ending;
}

void TestSite::release()
{
    {
        std::lock_guard lock(m_mutex);
        m_isReleased = true;
    }
    m_released.notify_all();
}

int TestSite::holding() const
{
    std::lock_guard lock(m_mutex);
    return m_holding;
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

int TestSite::requestsTo(const QString &path) const
{
    int n = 0;
    for (const Request &request : requests())
        n += request.target.section('?', 0, 0) == path;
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
