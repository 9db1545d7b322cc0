/*
 * Runs CurlHttpClient against servers on the loopback address and checks what it sends, which
 * answers it accepts, and how body, progress and errors reach the caller. A request hands its body
 * piece by piece to a BodySink, reports progress through OnWorkBegin and OnWork, and throws when
 * it fails; so the tests look at the exception and also at what the sink had received by then.
 * TestSite serves the ordinary answers, RawAnswerServer those that contradict themselves, and a
 * TLS server the certificate case. Handlers run on server threads, so what they share with a test
 * is atomic or under a mutex.
 */
#include "backgroundget.h"
#include "selfsignedcertificate.h"
#include "support/testsite.h"
#include "support/waiting.h"
#include "updater/core/curlhttpclient.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace korvane::updater;

namespace {

// Gathers the pieces in the order they come. Nothing clears it between requests, so a test that
// compares one answer at a time needs a new object for each.
class Collected : public BodySink
{
public:
    void write(const char *data, std::size_t size) override
    {
        bytes.append(data, size);
        ++pieces;
    }
    std::string bytes;
    int pieces = 0;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Copies of what a handler was given, kept because the test compares them after the requests have
// ended.
struct SeenRequest
{
    std::string method;
    std::string version;
    std::string target;
    HeaderList headers;
};

// The headers as the client sent them; the server's own notes about the
// connection are left out.
HeaderList sentHeaders(const httplib::Request &request)
{
    static const std::set<std::string> ServerNotes
        = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
    HeaderList headers;
    for (const auto &[name, value] : request.headers) {
        if (!ServerNotes.count(name))
            headers.emplace_back(name, value);
    }
    // Sorting makes the comparison independent of the order in which the server's container yields
    // the headers; the expected lists have to be sorted the same way.
    std::sort(headers.begin(), headers.end());
    return headers;
}

TEST(CurlHttpClient, SendsExactlyItsHeadersAndKeepsCookiesForLaterRequests)
{
    TestSite server;
    std::mutex mutex;
    std::vector<SeenRequest> seen;
    // The pattern matches any path, so each request is recorded whatever its target. The cookie is
    // set by the first target alone; when it comes back with a later request, the client must have
    // kept it.
    server.route(".*", [&](const httplib::Request &request, httplib::Response &response) {
        std::lock_guard lock(mutex);
        seen.push_back({request.method, request.version, request.target, sentHeaders(request)});
        if (request.target == "/update/version.txt")
            response.set_header("Set-Cookie", "session=abc; Path=/");
        response.set_content("ok", "text/plain");
    });

    CurlHttpClient client;
    Collected body;
    client.Get(server.url("/update/version.txt").toStdString(), body);
    // libcurl resolves "/./" and "/../" in a path unless told not to, so this address shows
    // whether the client sends it untouched.
    client.Get(server.url("/update//setup/./a/../b.bin").toStdString(), body);
    CurlHttpClient another;
    another.Get(server.url("/x").toStdString(), body);
    // The three answers went into the same sink, one "ok" each.
    EXPECT_EQ(body.bytes, "okokok");

    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const HeaderList plain = {{"Accept", CurlHttpClient::Accept}, {"Host", host},
        {"User-Agent", CurlHttpClient::UserAgent}};
    HeaderList withCookie = plain;
    withCookie.emplace_back("Cookie", "session=abc");
    // Appending puts Cookie after User-Agent, while sorted order wants it between Accept and Host.
    std::sort(withCookie.begin(), withCookie.end());

    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 3u);
    for (const SeenRequest &request : seen) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.version, "HTTP/1.1");
    }
    // The whole list is compared, so a header that libcurl or the client adds on its own fails the
    // test just as a missing one does.
    EXPECT_EQ(seen[0].headers, plain);
    EXPECT_EQ(seen[1].target, "/update//setup/./a/../b.bin") << "the path is sent as it is";
    EXPECT_EQ(seen[1].headers, withCookie);
    EXPECT_EQ(seen[2].headers, plain) << "each client keeps its own cookies";
}

TEST(CurlHttpClient, OnlyA2xxAnswerSucceedsAndNoRedirectIsFollowed)
{
    TestSite server;
    std::atomic<int> redirectTargetHits = 0;
    server.route(
        R"(/status/(\d+))", [&](const httplib::Request &request, httplib::Response &response) {
            response.status = std::stoi(request.matches[1]);
            // Every 3xx answer names a real target, 304 included, so a client that followed any of
            // them would be counted there.
            if (response.status >= 300 && response.status < 400)
                response.set_header("Location", server.url("/target").toStdString());
            // HTTP allows no body with 204 and 304.
            if (response.status != 204 && response.status != 304)
                response.set_content("body", "text/plain");
        });
    server.route("/target", [&](const httplib::Request &, httplib::Response &response) {
        ++redirectTargetHits;
        response.set_content("target", "text/plain");
    });

    const struct
    {
        int status;
        bool succeeds;
    } cases[] = {{200, true}, {201, true}, {204, true}, {299, true}, {301, false}, {302, false},
        {303, false}, {304, false}, {307, false}, {308, false}, {400, false}, {404, false},
        {500, false}, {503, false}};
    CurlHttpClient client;
    for (const auto &test : cases) {
        SCOPED_TRACE(test.status);
        Collected body;
        bool failed = false;
        // The query carries a marker that must not turn up in the error's text, though the error's
        // address() still has to return the full address.
        const std::string address
            = server.url(QStringLiteral("/status/%1?token=SECRET").arg(test.status)).toStdString();
        try {
            client.Get(address, body);
        } catch (const HttpError &error) {
            failed = true;
            const std::string reason = error.what();
            EXPECT_NE(reason.find(std::to_string(test.status)), std::string::npos) << reason;
            EXPECT_EQ(error.address(), address);
            EXPECT_EQ(reason.find("SECRET"), std::string::npos)
                << "the address stays out of the reason: " << reason;
        }
        // Compares both ways: a refused status that passes and an accepted one that throws are
        // both failures.
        EXPECT_EQ(failed, !test.succeeds);
    }
    EXPECT_EQ(redirectTargetHits, 0);
}

TEST(CurlHttpClient, ReportsTheAnnouncedLengthAndRunningTotalOnTheRequestingThread)
{
    const std::string large(300000, 'x');
    TestSite server;
    server.route("/announced", [&](const httplib::Request &, httplib::Response &response) {
        response.set_content(large, "application/octet-stream");
    });
    server.route("/unannounced", [&](const httplib::Request &, httplib::Response &response) {
        response.set_chunked_content_provider(
            "application/octet-stream", [&](std::size_t offset, httplib::DataSink &sink) {
                // The calls come at offsets 0, 100000 and 200000, and the one at 300000 ends the
                // body. Writing a fixed 100000 bytes stays within the string because its size is a
                // multiple of that.
                if (offset < large.size())
                    sink.write(large.data() + offset, 100000);
                else
                    sink.done();
                return true;
            });
    });
    server.route("/empty",
        [](const httplib::Request &, httplib::Response &response) { response.status = 204; });
    server.route("/missing", [](const httplib::Request &, httplib::Response &response) {
        response.status = 404;
        response.set_content("not here", "text/plain");
    });

    // One list for both callbacks, so that their order can be checked as well as their numbers.
    struct Event
    {
        bool begin;
        std::int64_t count;
        std::thread::id thread;
    };
    std::vector<Event> events;
    CurlHttpClient client;
    client.OnWorkBegin = [&](CurlHttpClient &sender, WorkMode mode, std::int64_t count) {
        EXPECT_EQ(&sender, &client);
        EXPECT_EQ(mode, WorkMode::Read);
        events.push_back({true, count, std::this_thread::get_id()});
    };
    client.OnWork = [&](CurlHttpClient &, WorkMode, std::int64_t count) {
        events.push_back({false, count, std::this_thread::get_id()});
    };

    // An announced count of 0 means that no length is known or that there is no body: the chunked
    // answer and the 204 look alike at the beginning and differ in their totals.
    const struct
    {
        const char *target;
        std::int64_t announced;
        std::int64_t total;
    } cases[] = {
        {"/announced", 300000, 300000},
        {"/unannounced", 0, 300000},
        {"/empty", 0, 0},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.target);
        events.clear();
        Collected body;
        client.Get(server.url(test.target).toStdString(), body);
        ASSERT_FALSE(events.empty());
        EXPECT_TRUE(events.front().begin);
        EXPECT_EQ(events.front().count, test.announced);
        std::int64_t last = 0;
        // Starts at 1 because the begin event has been checked above. The totals must grow
        // strictly from 0, so a report that adds nothing fails; "/empty" can therefore pass with
        // its begin event alone, leaving last at 0.
        for (std::size_t i = 1; i < events.size(); ++i) {
            EXPECT_FALSE(events[i].begin);
            EXPECT_GT(events[i].count, last);
            last = events[i].count;
        }
        EXPECT_EQ(last, test.total);
        // The callbacks run on the thread that called Get, so they need no locking against the
        // caller.
        for (const Event &event : events)
            EXPECT_EQ(event.thread, std::this_thread::get_id());
    }

    // The client is the same one that has just succeeded, and its callbacks are still set; the
    // empty list shows that the refusal came before either was called.
    events.clear();
    Collected body;
    EXPECT_THROW(client.Get(server.url("/missing").toStdString(), body), HttpError);
    EXPECT_TRUE(events.empty()) << "a refused answer's body is no transfer";
    EXPECT_TRUE(body.bytes.empty());
}

TEST(CurlHttpClient, HandsTheBodyOnAsItArrives)
{
    const std::size_t firstPart = 64 * 1024;
    std::atomic<std::size_t> received = 0;
    std::atomic<bool> firstPartSeenBeforeTheRest = false;
    TestSite server;
    // The provider is called at offset 0 and again at offset 65536. The second call waits until
    // the sink has counted the first 65536 bytes; with a client that gathered the whole body
    // first, that wait would run out and store false.
    server.route("/setup", [&](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(2 * firstPart, "application/octet-stream",
            [&](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                const std::string part(firstPart, offset == 0 ? 'a' : 'b');
                if (offset > 0)
                    firstPartSeenBeforeTheRest = waitUntil([&] { return received >= firstPart; });
                // Sent even when the wait has failed, so the request ends and the expectation
                // below reports the failure instead of the test hanging.
                sink.write(part.data(), part.size());
                return true;
            });
    });

    // The client's side adds to the counter while the server's handler reads it, hence the atomic.
    class Counting : public BodySink
    {
    public:
        explicit Counting(std::atomic<std::size_t> &received)
            : m_received(received)
        { }
        void write(const char *, std::size_t size) override { m_received += size; }

    private:
        std::atomic<std::size_t> &m_received;
    } counting(received);
    CurlHttpClient client;
    client.Get(server.url("/setup").toStdString(), counting);
    EXPECT_EQ(received, 2 * firstPart);
    EXPECT_TRUE(firstPartSeenBeforeTheRest);
}

TEST(CurlHttpClient, ASinkThatCannotTakeThePieceFailsTheRequestWithItsError)
{
    TestSite server;
    server.route("/setup", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(std::string(200000, 'x'), "application/octet-stream");
    });

    // Refuses the very first piece. The body of 200000 bytes is well above the 16 KiB that libcurl
    // hands over at once by default, so a client that went on after the error would show as a
    // second write.
    class Full : public BodySink
    {
    public:
        void write(const char *, std::size_t) override
        {
            ++writes;
            throw std::runtime_error("No space left on device");
        }
        int writes = 0;
    } full;
    CurlHttpClient client;
    int workEvents = 0;
    client.OnWork = [&](CurlHttpClient &, WorkMode, std::int64_t) { ++workEvents; };
    try {
        client.Get(server.url("/setup").toStdString(), full);
        FAIL() << "the request succeeded";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "No space left on device");
    }
    EXPECT_EQ(full.writes, 1);
    // Progress is reported after the sink has taken a piece, so bytes that were refused are not
    // counted as work.
    EXPECT_EQ(workEvents, 0);
}

// A body of the given size, announced by its length or sent in chunks with
// no length at all.
void serveBody(TestSite &server, const std::string &path, std::size_t size, bool announced)
{
    const std::string body(size, 'x');
    // The handler runs after this function has returned, so it holds the body by value; a
    // reference would point to a string that is gone.
    server.route(path, [body, announced](const httplib::Request &, httplib::Response &response) {
        if (announced) {
            response.set_content(body, "application/octet-stream");
            return;
        }
        response.set_chunked_content_provider(
            "application/octet-stream", [body](std::size_t offset, httplib::DataSink &sink) {
                // The pieces are 100 bytes, the last one what is left: a body of 1001 bytes goes
                // out as ten pieces of 100 and one of 1 at offset 1000. The call at offset 1001
                // ends it.
                if (offset < body.size())
                    return sink.write(
                        body.data() + offset, std::min<std::size_t>(100, body.size() - offset));
                sink.done();
                return true;
            });
    });
}

// Answers every connection with the same bytes, exactly as given, and keeps
// the last request's head: an HTTP library would mend the lies it is to tell.
class RawAnswerServer
{
public:
    // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
    // object is ready when the constructor returns: the socket is listening, so a client may
    // connect even before the thread reaches its first accept.
    explicit RawAnswerServer(std::string answer)
        : m_answer(std::move(answer))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool listening
            = ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(m_listener, 4) == 0
            && ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) == 0;
        EXPECT_TRUE(listening);
        m_port = ntohs(address.sin_port);
        // Started in the body, when all members exist; m_mutex and m_head are declared after
        // m_thread and would not be constructed yet in its initializer.
        m_thread = std::thread([this] { serve(); });
    }
    // The shutdown makes the waiting accept fail, which ends serve() and lets the join return. The
    // descriptor is closed last, so that its number cannot be given to another socket while the
    // thread still uses it.
    ~RawAnswerServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/setup"; }
    // Returns a copy taken under the lock, because the serving thread may replace the head with
    // that of a new connection.
    std::string head() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_head;
    }

private:
    // Serves one connection after another until accept fails. A client that refuses the answer may
    // hang up before all of it is sent; MSG_NOSIGNAL turns this into an error of send instead of a
    // signal that would end the test program.
    void serve()
    {
        for (;;) {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            std::string head;
            char piece[1024];
            ssize_t got;
            // The whole head is searched before each read, so an end split over two reads is still
            // found. Once it is there, recv is not called again; it would wait for bytes the
            // client does not send.
            while (head.find("\r\n\r\n") == std::string::npos
                && (got = ::recv(connection, piece, sizeof piece, 0)) > 0)
                head.append(piece, static_cast<std::size_t>(got));
            {
                // Stored before the answer goes out, so a test whose request has returned reads
                // the head of that request and not of an earlier one.
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_head = head;
            }
            ::send(connection, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    std::string m_answer;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::string m_head;
};

// What a part request takes: exactly the part asked, with its validator and
// the file's size; any other answer is refused before its body is taken.
TEST(CurlHttpClient, APartRequestTakesOnlyThePartAsked)
{
    const std::string file = "0123456789abcdefghij";
    struct Case
    {
        const char *name;
        // Positions count from 0 and include both ends, and a last of -1 leaves the end open. With
        // the 20-byte file, 5 and 9 ask for the five bytes "56789", 5 and -1 for everything from
        // '5' on, and 0 and -1 for the whole file with no range at all.
        std::int64_t first;
        std::int64_t last;
        // What the server sends: the status line, Content-Range and body.
        std::string status;
        std::string contentRange;
        std::string body;
        bool taken;
    };
    // A refused row differs from an acceptable answer in one respect. In "bytes 5-9/8", for
    // instance, the part is the one asked, but a file of 8 bytes ends at position 7.
    const Case cases[] = {
        {"a part to the end", 5, -1, "206 Partial Content", "bytes 5-19/20", file.substr(5), true},
        {"a part with its last byte", 5, 9, "206 Partial Content", "bytes 5-9/20",
            file.substr(5, 5), true},
        {"the whole file, not the part", 5, -1, "200 OK", "", file, false},
        {"another part", 5, 9, "206 Partial Content", "bytes 6-10/20", file.substr(6, 5), false},
        {"a part longer than asked", 5, 9, "206 Partial Content", "bytes 5-10/20",
            file.substr(5, 6), false},
        {"a part with no range said", 5, 9, "206 Partial Content", "", file.substr(5, 5), false},
        {"a range beyond its file", 5, 9, "206 Partial Content", "bytes 5-9/8", file.substr(5, 5),
            false},
        {"a range of another unit", 5, 9, "206 Partial Content", "items 5-9/20", file.substr(5, 5),
            false},
        {"a file larger than any setup", 5, 9, "206 Partial Content",
            "bytes 5-9/" + std::to_string(LargestSetupSize + 1), file.substr(5, 5), false},
        {"no range asked: the whole file", 0, -1, "200 OK", "", file, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Content-Length is true to the body in each row, so a refusal comes from the status or
        // the range and not from an answer cut short.
        RawAnswerServer server("HTTP/1.1 " + c.status + "\r\nETag: \"v1\"\r\n"
            + (c.contentRange.empty() ? "" : "Content-Range: " + c.contentRange + "\r\n")
            + "Content-Length: " + std::to_string(c.body.size()) + "\r\nConnection: close\r\n\r\n"
            + c.body);
        CurlHttpClient client;
        PartRequest request(server.url());
        request.first = c.first;
        request.last = c.last;
        // Set in all rows, also where no range is asked, so that the last expectation can show it
        // being left out there.
        request.ifRange = "\"v1\"";
        Collected body;
        AnswerHead head;
        if (c.taken) {
            EXPECT_NO_THROW(client.GetPart(request, body, head));
            EXPECT_EQ(body.bytes, c.body);
            EXPECT_EQ(head.validator, "\"v1\"");
            // For a part the size is the number after the slash, as in "bytes 5-19/20"; for the
            // whole file it can only come from the length of the answer.
            EXPECT_EQ(head.fileSize, 20);
        } else {
            EXPECT_THROW(client.GetPart(request, body, head), AnswerRefused);
            EXPECT_EQ(body.bytes, "");
        }
        // The line end belongs to the text searched for, so "bytes=5-" is not found in
        // "bytes=5-9". In the row without a range the text is "bytes=0-", which must not be sent
        // although it would mean the same.
        const bool ranged = c.first > 0 || c.last >= 0;
        const std::string range = "Range: bytes=" + std::to_string(c.first) + "-"
            + (c.last >= 0 ? std::to_string(c.last) : "") + "\r\n";
        EXPECT_EQ(server.head().find(range) != std::string::npos, ranged) << server.head();
        EXPECT_EQ(server.head().find("If-Range: \"v1\"\r\n") != std::string::npos, ranged)
            << "If-Range goes only with a range";
    }
}

TEST(CurlHttpClient, TakesTheLargestBodyAndNotOneByteMore)
{
    constexpr std::int64_t Largest = 1000;
    TestSite server;
    // The limit is tried one byte below, at, one byte above and far above it, once with the length
    // known in advance and once without.
    for (const bool announced : {true, false}) {
        for (const std::int64_t size : {Largest - 1, Largest, Largest + 1, 10 * Largest}) {
            SCOPED_TRACE(
                testing::Message() << size << " bytes " << (announced ? "announced" : "in chunks"));
            // All bodies are served by one server, so each combination needs its own path, such as
            // "/1/1001" for 1001 bytes announced and "/0/1001" for the same in chunks.
            const std::string path = "/" + std::to_string(announced) + "/" + std::to_string(size);
            serveBody(server, path, static_cast<std::size_t>(size), announced);
            HttpLimits limits;
            limits.largestBody = Largest;
            CurlHttpClient client(limits);
            Collected body;
            if (size <= Largest) {
                EXPECT_NO_THROW(client.Get(server.url(path.c_str()).toStdString(), body));
                EXPECT_EQ(body.bytes.size(), static_cast<std::size_t>(size));
            } else {
                EXPECT_THROW(client.Get(server.url(path.c_str()).toStdString(), body), HttpError);
                // Without a length the excess shows only while the body is arriving, so the sink
                // may have received something by then, but not more than the limit.
                EXPECT_LE(body.bytes.size(), static_cast<std::size_t>(Largest));
                if (announced) {
                    EXPECT_EQ(body.bytes.size(), 0u) << "refused before the body";
                }
            }
        }
    }
}

TEST(CurlHttpClient, RefusesACertificateNobodyVouchesFor)
{
    QTemporaryDir dir;
    // The certificate is made for the address that is asked, so the missing issuer is what is left
    // to refuse it for, not a wrong name.
    const SelfSignedCertificate certificate(dir.path().toStdString(), "127.0.0.1");
    httplib::SSLServer server(certificate.certificatePath.c_str(), certificate.keyPath.c_str());
    ASSERT_TRUE(server.is_valid());
    std::atomic<int> hits = 0;
    server.Get("/version.txt", [&](const httplib::Request &, httplib::Response &response) {
        ++hits;
        response.set_content("1.0\n", "text/plain");
    });
    // Binding comes before the thread starts, so the port is known to the request below.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });

    CurlHttpClient client;
    Collected body;
    EXPECT_THROW(
        client.Get("https://127.0.0.1:" + std::to_string(port) + "/version.txt", body), HttpError);
    // The handshake fails before any request is sent, so the handler is not reached.
    EXPECT_EQ(hits, 0);

    // Stopping a server that has not begun to listen leaves it listening.
    EXPECT_TRUE(waitUntil([&] { return server.is_running(); }));
    server.stop();
    // listen_after_bind returns once the server is stopped. The thread must be joined before it
    // goes out of scope, since destroying a joinable std::thread ends the program.
    listener.join();
}

TEST(CurlHttpClient, TakesNoOtherScheme)
{
    QTemporaryDir dir;
    // The file exists and can be read, so the failure is due to the scheme and not to a missing
    // file.
    QFile file(dir.filePath("version.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1.0\nsetup");
    file.close();
    CurlHttpClient client;
    Collected body;
    EXPECT_THROW(client.Get("file://" + file.fileName().toStdString(), body), HttpError);
    EXPECT_TRUE(body.bytes.empty());
}

} // namespace
