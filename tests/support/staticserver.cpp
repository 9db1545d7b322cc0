/*
 * Runs nginx as a child process on a loopback port and turns its JSON access log into Served
 * records. The constructor picks a port and calls start, which writes the configuration, forks and
 * waits for nginx's pid file; a port lost to another program leads to a new attempt, other
 * failures throw. m_pid is -1 while there is no child to end, which is what stop checks. The
 * destructor ends nginx before the temporary folder, with the logs in it, is removed.
 */
#include "staticserver.h"

#include "waiting.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringList>

#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Another program may take the port between our look and nginx's bind.
constexpr int BindAttempts = 5;
// nginx itself tries a busy port five times, half a second apart.
constexpr int StartTimeoutMs = 30000;
// How long nginx may take to end after SIGTERM before stop turns to SIGKILL.
constexpr int StopTimeoutMs = 10000;

// One process, no workers: nothing to switch users for (so it runs as root
// too, where workers would become "nobody" and lose the test's files), and
// one pid to end. The JSON escaping leaves an absent header empty rather
// than "-", and keeps every line one JSON object whatever a client sends.
constexpr char ConfigurationTemplate[] = R"(daemon off;
master_process off;
pid "%1/nginx.pid";
error_log "%1/error.log" notice;
events { worker_connections 256; }
http {
    log_format served escape=json '{"method":"$request_method","uri":"$request_uri",'
        '"status":$status,"range":"$http_range","ifRange":"$http_if_range",'
        '"bodyBytesSent":$body_bytes_sent,"bytesSent":$bytes_sent,'
        '"completion":"$request_completion"}';
    access_log "%1/access.log" served;
    client_body_temp_path "%1/client_body";
    proxy_temp_path "%1/proxy";
    fastcgi_temp_path "%1/fastcgi";
    uwsgi_temp_path "%1/uwsgi";
    scgi_temp_path "%1/scgi";
    types { text/plain txt; }
    default_type application/octet-stream;
    # As Debian's own configuration has them.
    sendfile on;
    tcp_nopush on;
    %2
    server {
        listen 127.0.0.1:%3;
        root "%4";
    }
}
)";

QString nginxProgram()
{
    // Debian puts it in /usr/sbin, which a user's PATH often lacks.
    QString program = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("nginx"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    if (program.isEmpty())
        throw std::runtime_error("nginx is not installed (scripts/install-deps.sh installs it)");
    return program;
}

// nginx reads "$" as a variable and "\" and '"' as escapes even in quotes.
QString servedFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        throw std::runtime_error("no folder to serve: " + folder.toStdString());
    // Made absolute because nginx would look up a relative root under its own prefix, here the
    // temporary folder.
    const QString path = info.absoluteFilePath();
    // Such a path is refused, not escaped: a folder named a$b throws before nginx is started.
    for (QChar c : path) {
        if (c == u'$' || c == u'\\' || c == u'"' || c.unicode() < 0x20)
            throw std::runtime_error("nginx cannot be given this folder: " + path.toStdString());
    }
    return path;
}

// Binds to port 0, for which the kernel chooses a free port, and reads the choice back with
// getsockname. The socket is closed again so that nginx can bind there, which means the port is
// not reserved once this returns.
int freePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // A failure is just noted here, so that the socket is closed on both outcomes before the
    // throw.
    const bool found = probe >= 0
        && ::bind(probe, reinterpret_cast<sockaddr *>(&address), size) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    if (probe >= 0)
        ::close(probe);
    if (!found)
        throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

// Started so that it dies with the thread that made it, should the test
// crash before ending it.
pid_t spawn(const QString &program, const QStringList &arguments, const QString &outputPath)
{
    // All strings and pointers are prepared before the fork, since allocating memory in the child
    // could deadlock if another thread held the allocator's lock. The list of strings must be
    // complete before pointers into it are taken, because growing it moves them.
    std::vector<std::string> strings {program.toStdString()};
    for (const QString &argument : arguments)
        strings.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &string : strings)
        argv.push_back(string.data());
    argv.push_back(nullptr);
    const std::string output = outputPath.toStdString();
    // Kept for the child's check: if the parent died before prctl took effect, no death signal
    // would come, but getppid would no longer give this pid.
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    // Covers the parent's side and a failed fork alike; the latter hands -1 to the caller.
    if (child != 0)
        return child;
    // Only async-signal-safe calls from here to exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    // Truncated at each start, so the text read after a failure comes from the latest attempt.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
        ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// A true result also reaps the child, and its pid may then be used by another process. It is true
// once per child, so callers must remember it and not signal that pid afterwards.
bool hasExited(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

StaticServer::Served servedFrom(const QJsonObject &line)
{
    StaticServer::Served served;
    served.method = line.value(QStringLiteral("method")).toString();
    served.uri = line.value(QStringLiteral("uri")).toString();
    served.status = line.value(QStringLiteral("status")).toInt();
    served.range = line.value(QStringLiteral("range")).toString();
    served.ifRange = line.value(QStringLiteral("ifRange")).toString();
    // Byte counts are read as 64-bit values, since a large file's would not fit an int.
    served.bodyBytesSent = line.value(QStringLiteral("bodyBytesSent")).toInteger();
    served.bytesSent = line.value(QStringLiteral("bytesSent")).toInteger();
    // nginx writes OK for a request that was completed and an empty string otherwise.
    served.completed = line.value(QStringLiteral("completion")).toString() == u"OK";
    return served;
}

} // namespace

StaticServer::StaticServer(const QString &folder, Ranges ranges)
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder for nginx");
    // Another round follows just when start returns false, and it gets a newly chosen port. An
    // exception from start ends the attempts at once.
    for (int attempt = 0; attempt < BindAttempts; ++attempt) {
        m_port = freePort();
        if (start(folder, ranges))
            return;
    }
    throw std::runtime_error("nginx found no free port on 127.0.0.1");
}

StaticServer::~StaticServer()
{
    stop();
}

QString StaticServer::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Whether it serves; false when its port was taken meanwhile.
bool StaticServer::start(const QString &folder, Ranges ranges)
{
    const QString dir = m_dir.path();
    // The four values are put in during a single pass, so a served folder whose name contains %1
    // is not itself filled in. In order they are the temporary folder, the range setting, the port
    // and the root.
    const QString configuration
        = QString::fromLatin1(ConfigurationTemplate)
              .arg(dir, ranges == Ranges::Ignored ? QStringLiteral("max_ranges 0;") : QString(),
                  QString::number(m_port), servedFolder(folder));
    const QByteArray bytes = configuration.toUtf8();
    QFile file(m_dir.filePath(QStringLiteral("nginx.conf")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw std::runtime_error("cannot write nginx.conf");
    file.close();
    // Leftovers of an earlier attempt would mislead this one: an old "Address already in use" in
    // the error log would make a different failure look like a taken port.
    QFile::remove(m_dir.filePath(QStringLiteral("nginx.pid")));
    QFile::remove(m_dir.filePath(QStringLiteral("error.log")));

    m_pid = spawn(nginxProgram(),
        {QStringLiteral("-p"), dir + u'/', QStringLiteral("-c"), file.fileName(),
            QStringLiteral("-e"), m_dir.filePath(QStringLiteral("error.log"))},
        m_dir.filePath(QStringLiteral("nginx.out")));
    if (m_pid < 0)
        throw std::runtime_error("cannot start nginx");

    // nginx writes its pid file only once it listens.
    const QString pid = QString::number(m_pid);
    bool exited = false;
    // The exit is checked before the pid file, so a child that has died is not taken for a
    // listening one. The whole number is compared, so a file read half-written, with 12 of 1234,
    // does not count yet. It equals m_pid because exec keeps the pid and nginx runs as one process
    // in the foreground.
    const bool listening = waitUntil(
        [&] {
            exited = hasExited(m_pid);
            return exited || logText(QStringLiteral("nginx.pid")).trimmed() == pid;
        },
        StartTimeoutMs);
    if (listening && !exited)
        return true;
    const QString why = logText(QStringLiteral("nginx.out")) + logText(QStringLiteral("error.log"));
    // hasExited has already reaped the child, so the pid is dropped before anything could signal
    // it. After a timeout the child still runs, and m_pid stays set for stop to end it.
    if (exited) {
        m_pid = -1;
        if (why.contains(QStringLiteral("Address already in use")))
            return false;
    }
    // Needed before throwing: the constructor does not complete, so the destructor will not run to
    // end the child.
    stop();
    throw std::runtime_error("nginx did not start: " + why.toStdString());
}

void StaticServer::stop()
{
    if (m_pid < 0)
        return;
    ::kill(m_pid, SIGTERM);
    // A successful wait has reaped the child already. After SIGKILL the blocking waitpid does so,
    // which leaves no zombie behind.
    if (!waitUntil([&] { return hasExited(m_pid); }, StopTimeoutMs)) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

QString StaticServer::logText(const QString &name) const
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QList<StaticServer::Served> StaticServer::served() const
{
    QList<Served> requests;
    const QString log = logText(QStringLiteral("access.log"));
    // A line being written has no line end yet.
    QStringList lines = log.split(u'\n');
    // split gives at least one part even for an empty log, so there is always one to remove. A log
    // of one full line and half of the next yields the first alone; after a final line end the
    // part removed is empty.
    lines.removeLast();
    for (const QString &line : lines) {
        const QJsonDocument entry = QJsonDocument::fromJson(line.toUtf8());
        if (!entry.isObject())
            throw std::runtime_error("nginx logged a line that is not ours: " + line.toStdString());
        requests.append(servedFrom(entry.object()));
    }
    return requests;
}
