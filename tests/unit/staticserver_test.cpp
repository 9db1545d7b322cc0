#include "support/cuttingrelay.h"
#include "support/loopback.h"
#include "support/staticserver.h"
#include "support/waiting.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString SetupPath = QStringLiteral("/setup/korvane-setup.bin");
const QString VersionPath = QStringLiteral("/version.txt");
const QByteArray Version = "1.0.1\nsetup/korvane-setup.bin";

// Bytes that no compression or coincidence makes shorter or equal elsewhere.
QByteArray noise(qsizetype size)
{
    QRandomGenerator generator(28);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// A release folder as the server publishes it.
class ReleaseFolder
{
public:
    ReleaseFolder()
    {
        write(SetupPath, Setup);
        write(VersionPath, Version);
    }
    QString path() const { return m_dir.path(); }

    const QByteArray Setup = noise(300 * 1000);

private:
    void write(const QString &path, const QByteArray &bytes)
    {
        const QString file = m_dir.path() + path;
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write " + file.toStdString());
    }

    QTemporaryDir m_dir;
};

struct Fetched
{
    CURLcode result = CURLE_OK;
    long status = 0;
    QByteArray body;
    qint64 headerBytes = 0; // the status line and headers, as received
};

size_t collect(char *data, size_t size, size_t count, void *body)
{
    static_cast<QByteArray *>(body)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

// A GET on a connection of its own, with the request headers given.
Fetched fetch(const QString &url, const QStringList &headers = {})
{
    Fetched fetched;
    CURL *easy = curl_easy_init();
    curl_slist *list = nullptr;
    for (const QString &header : headers)
        list = curl_slist_append(list, header.toUtf8().constData());
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fetched.body);
    fetched.result = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &fetched.status);
    long headerBytes = 0;
    curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerBytes);
    fetched.headerBytes = headerBytes;
    curl_slist_free_all(list);
    curl_easy_cleanup(easy);
    return fetched;
}

bool accepts(int port)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool connected
        = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

struct ServeCase
{
    const char *name;
    StaticServer::Ranges ranges;
    QString path;
    QString range; // empty: no Range header
    QString ifRange;
    long status;
    // The part of the setup answered; nothing for answers that are no file.
    std::optional<std::pair<qsizetype, qsizetype>> part;
};

using Ranges = StaticServer::Ranges;
const qsizetype SetupSize = 300 * 1000;
const ServeCase ServeCases[] = {
    {"whole file", Ranges::Answered, SetupPath, {}, {}, 200, {{0, SetupSize}}},
    {"a range", Ranges::Answered, SetupPath, "bytes=1000-1999", {}, 206, {{1000, 1000}}},
    {"the last bytes", Ranges::Answered, SetupPath, "bytes=-300", {}, 206,
        {{SetupSize - 300, 300}}},
    {"from an offset to the end", Ranges::Answered, SetupPath, "bytes=299000-", {}, 206,
        {{299000, 1000}}},
    {"a range past the end", Ranges::Answered, SetupPath, "bytes=400000-", {}, 416, {}},
    {"a range of a file since changed", Ranges::Answered, SetupPath, "bytes=1000-1999",
        "\"an-old-etag\"", 200, {{0, SetupSize}}},
    {"a missing file", Ranges::Answered, "/missing.bin", {}, {}, 404, {}},
    {"a range ignored", Ranges::Ignored, SetupPath, "bytes=1000-1999", {}, 200, {{0, SetupSize}}},
    {"the last bytes ignored", Ranges::Ignored, SetupPath, "bytes=-300", {}, 200, {{0, SetupSize}}},
};

TEST(StaticServer, ServesFilesAndRangesAndLogsWhatItSent)
{
    const ReleaseFolder folder;
    ASSERT_EQ(folder.Setup.size(), SetupSize);
    StaticServer answering(folder.path());
    StaticServer ignoring(folder.path(), Ranges::Ignored);
    for (const ServeCase &test : ServeCases) {
        SCOPED_TRACE(test.name);
        StaticServer &server = test.ranges == Ranges::Ignored ? ignoring : answering;
        const qsizetype logged = server.served().size();
        QStringList headers;
        if (!test.range.isEmpty())
            headers << "Range: " + test.range;
        if (!test.ifRange.isEmpty())
            headers << "If-Range: " + test.ifRange;

        const Fetched fetched = fetch(server.address() + test.path, headers);
        ASSERT_EQ(fetched.result, CURLE_OK) << curl_easy_strerror(fetched.result);
        EXPECT_EQ(fetched.status, test.status);
        if (test.part) {
            EXPECT_TRUE(fetched.body == folder.Setup.mid(test.part->first, test.part->second))
                << "got " << fetched.body.size() << " bytes";
        }

        ASSERT_TRUE(waitUntil([&] { return server.served().size() == logged + 1; }));
        const StaticServer::Served served = server.served().constLast();
        EXPECT_EQ(served.method, "GET");
        EXPECT_EQ(served.uri, test.path);
        EXPECT_EQ(served.status, test.status);
        EXPECT_EQ(served.range, test.range);
        EXPECT_EQ(served.ifRange, test.ifRange);
        EXPECT_EQ(served.bodyBytesSent, fetched.body.size());
        EXPECT_EQ(served.bytesSent, fetched.headerBytes + fetched.body.size());
        EXPECT_TRUE(served.completed);
    }
}

// A client that asks for a file and goes, with a reset, after the first
// bytes; nginx cannot have sent the rest, which is far more than the
// kernel buffers between them hold.
TEST(StaticServer, LogsAnAnswerCutShortAsIncomplete)
{
    QTemporaryDir folder;
    const qsizetype size = 64 * 1024 * 1024;
    QFile large(folder.filePath(QStringLiteral("large.bin")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(size));
    large.close();
    StaticServer server(folder.path());

    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(server.port());
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    const std::string request = "GET /large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL),
        static_cast<ssize_t>(request.size()));
    char first[4096];
    ASSERT_GT(::recv(client, first, sizeof first, 0), 0);
    const linger reset {1, 0};
    ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(client);

    ASSERT_TRUE(waitUntil([&] { return server.served().size() == 1; }));
    const StaticServer::Served served = server.served().constFirst();
    EXPECT_EQ(served.status, 200);
    EXPECT_FALSE(served.completed);
    EXPECT_LT(served.bodyBytesSent, size);
    EXPECT_GT(served.bytesSent, served.bodyBytesSent);
}

TEST(StaticServer, EndsWithItsObjectAndRefusesWhatItCannotServe)
{
    const ReleaseFolder folder;
    int port = 0;
    {
        const StaticServer server(folder.path());
        port = server.port();
        ASSERT_TRUE(accepts(port));
    }
    EXPECT_FALSE(accepts(port)) << "nginx still listens";

    QTemporaryDir parent;
    const QString dollar = parent.filePath(QStringLiteral("$uri"));
    ASSERT_TRUE(QDir().mkpath(dollar));
    for (const QString &unservable : {parent.filePath(QStringLiteral("missing")), dollar}) {
        SCOPED_TRACE(unservable.toStdString());
        EXPECT_THROW(StaticServer server(unservable), std::runtime_error);
    }
}

TEST(CuttingRelay, CutsTheFirstAnswerPastItsBoundAndPassesTheOthersWhole)
{
    const ReleaseFolder folder;
    StaticServer server(folder.path());
    const qint64 bound = 100 * 1000;
    CuttingRelay relay(server.port(), bound);

    // Small answers pass: only an answer past the bound is cut.
    const Fetched small = fetch(relay.address() + VersionPath);
    ASSERT_EQ(small.result, CURLE_OK) << curl_easy_strerror(small.result);
    EXPECT_EQ(small.body, Version);
    EXPECT_FALSE(relay.hasCut());

    const Fetched cut = fetch(relay.address() + SetupPath);
    EXPECT_EQ(cut.result, CURLE_PARTIAL_FILE) << curl_easy_strerror(cut.result);
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.headerBytes + cut.body.size(), bound);
    EXPECT_TRUE(cut.body == folder.Setup.left(cut.body.size()));
    EXPECT_TRUE(relay.hasCut());

    const Fetched whole = fetch(relay.address() + SetupPath);
    ASSERT_EQ(whole.result, CURLE_OK) << curl_easy_strerror(whole.result);
    EXPECT_TRUE(whole.body == folder.Setup) << "got " << whole.body.size() << " bytes";

    // The relay counts a piece once it has passed it on, which may be after
    // the client has it.
    const qint64 passed
        = small.headerBytes + small.body.size() + bound + whole.headerBytes + whole.body.size();
    EXPECT_TRUE(waitUntil([&] { return relay.bytesToClients() == passed; }))
        << relay.bytesToClients() << " bytes passed on, not " << passed;

    ASSERT_TRUE(waitUntil([&] { return server.served().size() == 3; }));
    QList<StaticServer::Served> setups = server.served();
    setups.removeIf([](const StaticServer::Served &served) { return served.uri != SetupPath; });
    ASSERT_EQ(setups.size(), 2);
    // The server sent at least what the relay took from it before the cut.
    for (const StaticServer::Served &served : setups)
        EXPECT_GT(served.bytesSent, bound);
    EXPECT_TRUE(std::any_of(setups.begin(), setups.end(), [&](const StaticServer::Served &served) {
        return served.completed && served.bytesSent == whole.headerBytes + whole.body.size();
    }));
}

} // namespace
