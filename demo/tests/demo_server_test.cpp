/*
 * Tests the demo server from the outside: each test starts the built program as a child process,
 * reads the port from its first line of output and talks to it over HTTP. ServerProcess owns the
 * child and the pipe from its standard output; start() must come before listeningPort(), wait()
 * and stop(). The DemoServer fixture gives each of its tests a new server on a free port with a
 * client attached, while the DemoServerRun tests start their own with particular arguments, files
 * or signals. A server that gives up early shows as an error text from start() and an exit status
 * from wait().
 */
#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the server builds from its default version and the installer's path, with no newline at the
// end.
const std::string VersionFile = "1.0.0\nsetup/korvane-setup.bin";

// Waits for the child to end; returns its wait status, or nothing on timeout.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    // waitpid has no timeout, so it is polled with WNOHANG every 10 ms; 0 means the child still
    // runs. An error, such as a pid that is no child, also returns nothing, and at once. A
    // returned status means the child has been reaped and its pid must not be used again.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 || Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

// One run of the built server. Whatever happens in a test, the destructor
// ends it, so no server outlives the test that started it.
class ServerProcess
{
public:
    // Port 0 lets the system pick a free port, so tests can run side by side.
    explicit ServerProcess(std::vector<std::string> arguments = {"--port", "0"})
        : m_arguments(std::move(arguments))
    { }
    // A copy would end the same child and close the same descriptor a second time.
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    ~ServerProcess()
    {
        // The test matters: m_pid is -1 when nothing runs, and kill(-1, ...) would signal every
        // process this user may signal.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // A child that ignores SIGTERM for 5 s is killed; the second waitpid then blocks only
            // until it has been reaped.
            if (!waitForExit(m_pid, 5s)) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
            }
        }
        if (m_output >= 0)
            close(m_output);
    }

    // Starts the server and reads its first line of output, within 10 s.
    std::string start()
    {
        // Returns an empty string on success and otherwise what went wrong, so that a test can
        // compare the result with "".
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return "pipe failed";
        // The child gets the pipe's write end as its standard output and keeps neither original
        // descriptor. Standard error is left alone, so usage and error texts do not reach the
        // pipe.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);

        // posix_spawn wants pointers to writable characters, hence data() of strings that outlive
        // the call, closed by a null pointer.
        std::vector<char *> argv;
        std::string program = KORVANE_DEMO_SERVER;
        argv.push_back(program.data());
        for (auto &argument : m_arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        const int failed
            = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the write end closed, read() reports the end of output as soon
        // as the child exits; otherwise a server that gives up would cost the full 10 s.
        close(pipeEnds[1]);
        m_output = pipeEnds[0];
        if (failed != 0) {
            // After a failed spawn the pid's value is unspecified, so it is reset before the
            // destructor looks at it.
            m_pid = -1;
            return "cannot start " + program;
        }

        const auto deadline = Clock::now() + 10s;
        char c = 0;
        // Reads one byte at a time so that nothing after the newline is consumed.
        while (m_firstLine.find('\n') == std::string::npos) {
            // Worked out again for each byte, so the 10 s cover the whole line. The check for zero
            // or less must come before poll, which waits without limit on a negative timeout.
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd readable {m_output, POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                return "no line from the server within 10 s: " + m_firstLine;
            if (read(m_output, &c, 1) != 1)
                return "server output ended: " + m_firstLine;
            m_firstLine += c;
        }
        return {};
    }

    // Empty unless the first line has the expected form.
    std::optional<int> listeningPort() const
    {
        // The whole line must match, newline included, so changing the server's message means
        // changing this too.
        static const std::regex line(
            R"(korvane-demo-server listening on http://127\.0\.0\.1:(\d+)/\n)");
        std::smatch match;
        if (!std::regex_match(m_firstLine, match, line))
            return std::nullopt;
        return std::stoi(match[1]);
    }

    pid_t pid() const { return m_pid; }
    const std::string &firstLine() const { return m_firstLine; }

    // The wait status, or nothing on timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout)
    {
        // Once reaped, the pid may be given to another process, so it is forgotten and the
        // destructor sends it nothing. After a timeout it is kept, and the destructor still ends
        // the child.
        auto status = waitForExit(m_pid, timeout);
        if (status)
            m_pid = -1;
        return status;
    }

    std::optional<int> stop(int signal, std::chrono::milliseconds timeout)
    {
        kill(m_pid, signal);
        return wait(timeout);
    }

private:
    std::vector<std::string> m_arguments;
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_firstLine;
};

std::string cookieValue(const std::string &setCookie)
{
    // The whole header must match, so a changed lifetime, path or HttpOnly gives an empty result
    // and fails the tests that log in. The token needs at least 32 hex digits; the server makes
    // 64.
    static const std::regex form(
        R"(korvane_session=([0-9a-f]{32,}); Path=/; Max-Age=2592000; HttpOnly)");
    std::smatch match;
    return std::regex_match(setCookie, match, form) ? match[1].str() : std::string();
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// GoogleTest builds a new fixture for each test, so each starts with no sessions and no load
// events. A failed assertion in SetUp keeps the test body from running.
class DemoServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the server starts, so time measured from here is never less than the
        // server's own count.
        m_started = Clock::now();
        const std::string error = m_server.start();
        ASSERT_EQ(error, "");
        const auto port = m_server.listeningPort();
        ASSERT_TRUE(port) << m_server.firstLine();
        m_client.emplace("127.0.0.1", *port);
        m_client->set_read_timeout(5s);
    }

    httplib::Client &client() { return *m_client; }

    // Logs in and returns the session token from the cookie.
    std::string login(const std::string &name)
    {
        // The client does not follow redirects by default, so the 303 and its cookie can be seen
        // here.
        auto result = client().Post("/login", httplib::Params {{"name", name}, {"password", "pw"}});
        if (!result || result->status != 303 || result->get_header_value("Location") != "/servers")
            return {};
        return cookieValue(result->get_header_value("Set-Cookie"));
    }

    static httplib::Headers withSession(const std::string &token)
    {
        // Another cookie comes first, so the server has to find its own among several.
        return {{"Cookie", "theme=dark; korvane_session=" + token}};
    }

    // Declared before the client, so the client and its connection go first and the server is
    // ended after them.
    ServerProcess m_server;
    std::optional<httplib::Client> m_client;
    Clock::time_point m_started;
};

TEST_F(DemoServer, LoginGivesASessionThatOpensTheServerListAndTheGame)
{
    // The name holds characters that HTML must escape, next to multi-byte ones that must come
    // through intact.
    const std::string token = login("<玩家&>");
    ASSERT_FALSE(token.empty());
    // The first token is used from here on, so this also shows that a second login does not end
    // the first session.
    EXPECT_NE(login("second"), token);

    auto servers = client().Get("/servers", withSession(token));
    ASSERT_TRUE(servers);
    EXPECT_EQ(servers->status, 200);
    EXPECT_TRUE(contains(servers->body, "&lt;玩家&amp;&gt;"));
    EXPECT_FALSE(contains(servers->body, "<玩家&>"));
    for (const char *link :
        {"href=\"/play/?server=1\"", "href=\"/play/?server=2\"", "href=\"/play/?server=3\"",
            "href=\"/news\" target=\"_blank\"", "method=\"post\" action=\"/play/?server=3\""})
        EXPECT_TRUE(contains(servers->body, link)) << link;

    // A link opens the game with GET and the quick form with POST; both must give the same page.
    for (bool posted : {false, true}) {
        auto game = posted ? client().Post("/play/?server=3", withSession(token), "quick=1",
                        "application/x-www-form-urlencoded")
                           : client().Get("/play/?server=2", withSession(token));
        ASSERT_TRUE(game);
        EXPECT_EQ(game->status, 200);
        EXPECT_TRUE(contains(game->body, "<canvas"));
        EXPECT_TRUE(contains(game->body, "window.korvaneKeys"));
        EXPECT_FALSE(contains(game->body, "未登录"));
    }
}

TEST_F(DemoServer, LoginWithoutNameOrPasswordGoesBackWithAMessage)
{
    const std::pair<const char *, const char *> rejected[]
        = {{"", "pw"}, {"name", ""}, {"", ""}, {"  ", "pw"}};
    for (const auto &[name, password] : rejected) {
        auto result
            = client().Post("/login", httplib::Params {{"name", name}, {"password", password}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 303) << "'" << name << "' '" << password << "'";
        EXPECT_EQ(result->get_header_value("Location"), "/?error=1");
        EXPECT_FALSE(result->has_header("Set-Cookie"));
    }

    // The message hangs on the query alone, with no state kept from the rejected logins above.
    auto failed = client().Get("/?error=1");
    auto fresh = client().Get("/");
    ASSERT_TRUE(failed && fresh);
    EXPECT_TRUE(contains(failed->body, "class=\"error\""));
    EXPECT_FALSE(contains(fresh->body, "class=\"error\""));
    EXPECT_TRUE(contains(fresh->body, "action=\"/login\""));
}

TEST_F(DemoServer, PagesBehindTheLoginTurnAwayRequestsWithoutAValidSession)
{
    const std::string token = login("player");
    ASSERT_FALSE(token.empty());
    // In turn: no cookie, an empty token, a well-formed token nobody was given, a valid token
    // under a longer cookie name, and a valid token with two digits added. The last two would pass
    // if names or tokens were matched only in part.
    const std::vector<std::string> cookies
        = {"", "korvane_session=", "korvane_session=0123456789abcdef0123456789abcdef",
            "xkorvane_session=" + token, "korvane_session=" + token + "00"};

    for (const auto &cookie : cookies) {
        httplib::Headers headers;
        if (!cookie.empty())
            headers.emplace("Cookie", cookie);

        auto servers = client().Get("/servers", headers);
        ASSERT_TRUE(servers);
        EXPECT_EQ(servers->status, 303) << cookie;
        EXPECT_EQ(servers->get_header_value("Location"), "/") << cookie;

        // Unlike /servers, the game's address does not redirect: it answers 200 with the page for
        // players who are not logged in.
        for (bool posted : {false, true}) {
            auto game = posted ? client().Post("/play/?server=1", headers, "", "text/plain")
                               : client().Get("/play/?server=1", headers);
            ASSERT_TRUE(game);
            EXPECT_EQ(game->status, 200) << cookie;
            EXPECT_TRUE(contains(game->body, "未登录")) << cookie;
            EXPECT_TRUE(contains(game->body, "href=\"/\"")) << cookie;
            EXPECT_FALSE(contains(game->body, "<canvas")) << cookie;
        }
    }
}

TEST_F(DemoServer, HtmlPagesDeclareUtf8AndReportTheirLoadEvent)
{
    const std::string token = login("player");
    ASSERT_FALSE(token.empty());
    // loadName is the name the page reports itself under. The page's text is only searched for it,
    // as no script runs here. The last entry goes through the server's error handler.
    const struct
    {
        const char *path;
        int status;
        const char *loadName;
    } pages[] = {
        {"/", 200, "login"},
        {"/servers", 200, "servers"},
        {"/news", 200, "news"},
        {"/play/?server=2", 200, "play"},
        {"/no/such/page", 404, "notfound"},
    };
    for (const auto &page : pages) {
        auto result = client().Get(page.path, withSession(token));
        ASSERT_TRUE(result) << page.path;
        EXPECT_EQ(result->status, page.status) << page.path;
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8")
            << page.path;
        EXPECT_TRUE(contains(result->body, "<meta charset=\"utf-8\">")) << page.path;
        EXPECT_TRUE(contains(result->body, std::string("/api/loaded?page=") + page.loadName))
            << page.path;
    }
}

TEST_F(DemoServer, UpdaterGetsTheVersionFileAndNoInstaller)
{
    auto version = client().Get("/update/version.txt");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
    EXPECT_EQ(version->body, VersionFile);
    EXPECT_EQ(version->get_header_value("Content-Type"), "text/plain");

    // The fixture passes no --setup-file, so there is nothing to serve at this address.
    auto setup = client().Get("/update/setup/korvane-setup.bin");
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->status, 404);
}

TEST_F(DemoServer, LoadEventsAreListedInOrderWithTheirTime)
{
    auto empty = client().Get("/api/events");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->body, "");

    // The second report leaves out page-ms, which is allowed.
    for (const char *query : {"page=login&page-ms=412", "page=play"}) {
        auto result = client().Get(std::string("/api/loaded?") + query);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 204) << query;
    }
    // A missing or empty name, a space, an encoded newline, a sign and a decimal point. A newline
    // let through would split an event over two lines; the match on the whole list below also
    // shows that none of these was stored.
    for (const char *bad : {"/api/loaded", "/api/loaded?page=", "/api/loaded?page=a%20b",
             "/api/loaded?page=x%0Ay", "/api/loaded?page=login&page-ms=-1",
             "/api/loaded?page=login&page-ms=1.5", "/api/loaded?page=login&page-ms=1%0Ax"}) {
        auto result = client().Get(bad);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << bad;
    }
    // Spans from before the server's start to after both reports, which makes it an upper limit
    // for the server's times.
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_started).count();

    auto events = client().Get("/api/events");
    ASSERT_TRUE(events);
    EXPECT_EQ(events->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
    // The page's own figure follows the server's time when the page gave one.
    static const std::regex form(R"(login (\d+) 412\nplay (\d+)\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(events->body, match, form)) << events->body;
    const long long loginAt = std::stoll(match[1]);
    const long long playAt = std::stoll(match[2]);
    EXPECT_LE(loginAt, playAt);
    EXPECT_LE(playAt, elapsed);
}

TEST_F(DemoServer, ListensOnlyOn127001)
{
    const auto port = m_server.listeningPort();
    ASSERT_TRUE(port);
    httplib::Client other("127.0.0.2", *port);
    other.set_connection_timeout(2s);
    EXPECT_FALSE(other.Get("/"));
    // Shows that the server is up, so the refusal above comes from the address.
    EXPECT_TRUE(client().Get("/"));
}

TEST(DemoServerRun, OffersTheVersionAndInstallerItIsGiven)
{
    // mkstemp writes the chosen name over the X's, so this must be an array and not a pointer to a
    // literal.
    char path[] = "/tmp/korvane-setup-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The length is given because of the embedded null, without which the string would end after
    // "MZ". The line-end bytes would show up any text translation on the way.
    const std::string installer("MZ\0\x01\xff\n\r\nend", 11);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // server starts.
    std::ofstream(path, std::ios::binary) << installer;

    ServerProcess server({"--port=0", "--offer-version", "2.5.1", "--setup-file", path});
    const std::string error = server.start();
    ASSERT_EQ(error, "");
    const auto port = server.listeningPort();
    ASSERT_TRUE(port) << server.firstLine();
    httplib::Client client("127.0.0.1", *port);

    auto version = client.Get("/update/version.txt");
    auto setup = client.Get("/update/setup/korvane-setup.bin");
    // Removed before the assertions, so that a failing one leaves no file behind.
    std::remove(path);
    ASSERT_TRUE(version && setup);
    EXPECT_EQ(version->body, "2.5.1\nsetup/korvane-setup.bin");
    EXPECT_EQ(setup->status, 200);
    EXPECT_EQ(setup->body, installer);
    EXPECT_EQ(setup->get_header_value("Content-Type"), "application/octet-stream");
}

TEST(DemoServerRun, ServesAnUpdateFolderAsItIsAtEachRequest)
{
    char folder[] = "/tmp/korvane-release-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string dir = folder;
    mkdir((dir + "/setup").c_str(), 0755);
    std::ofstream(dir + "/version.txt", std::ios::binary) << "1.0.1\nsetup/korvane-setup.bin";
    // The 12 bytes are nine of text, a null, 0xff and the literal's own closing null.
    const std::string setup("#!/bin/sh\0\xff", 12);
    std::ofstream(dir + "/setup/korvane-setup.bin", std::ios::binary) << setup;
    // It exists, so the 404 below comes from the rule on names and not from a missing file.
    std::ofstream(dir + "/.hidden", std::ios::binary) << "secret";

    ServerProcess server({"--port=0", "--update-dir", dir});
    ASSERT_EQ(server.start(), "");
    const auto port = server.listeningPort();
    ASSERT_TRUE(port) << server.firstLine();
    httplib::Client client("127.0.0.1", *port);

    auto before = client.Get("/update/version.txt");
    // Changed while the server runs: the next request must already see the new text.
    std::ofstream(dir + "/version.txt", std::ios::binary) << "1.0.2\nsetup/korvane-setup.bin";
    auto after = client.Get("/update/version.txt");
    auto file = client.Get("/update/setup/korvane-setup.bin");
    ASSERT_TRUE(before && after && file);
    EXPECT_EQ(before->body, "1.0.1\nsetup/korvane-setup.bin");
    EXPECT_EQ(after->body, "1.0.2\nsetup/korvane-setup.bin");
    EXPECT_EQ(file->body, setup);
    for (const char *outside : {"/update/.hidden", "/update/../korvane-release-x",
             "/update/setup/../version.txt", "/update/setup/", "/update/missing.bin"}) {
        auto result = client.Get(outside);
        ASSERT_TRUE(result) << outside;
        // httplib itself may turn a ".." away as a bad request.
        EXPECT_TRUE(result->status == 404 || result->status == 400) << outside;
    }
    std::filesystem::remove_all(dir);
}

TEST(DemoServerRun, EndsCleanlyOnTermAndInterrupt)
{
    for (int signal : {SIGTERM, SIGINT}) {
        // Each signal needs its own server, as the run ends with it.
        ServerProcess server;
        ASSERT_EQ(server.start(), "");
        const auto port = server.listeningPort();
        ASSERT_TRUE(port) << server.firstLine();

        // A kept-alive connection must not hold the server up.
        httplib::Client client("127.0.0.1", *port);
        // The connection stays open and idle when the signal comes. The server's keep-alive
        // timeout is 1 s, so 3 s leave it room to end.
        client.set_keep_alive(true);
        ASSERT_TRUE(client.Get("/"));

        const auto status = server.stop(signal, 3s);
        ASSERT_TRUE(status) << "still running after signal " << signal;
        // True only for a normal exit; a process ended by the signal's default action would fail
        // here.
        EXPECT_TRUE(WIFEXITED(*status)) << "signal " << signal;
        EXPECT_EQ(WEXITSTATUS(*status), 0) << "signal " << signal;
    }
}

// A port that was free a moment ago, held by the returned socket.
int holdFreePort(int &socketFd)
{
    // The zeroed address asks for port 0, so the system picks one and getsockname reads it back.
    // Returns 0 if a step fails; the caller closes the socket.
    socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (socketFd < 0 || bind(socketFd, reinterpret_cast<sockaddr *>(&address), size) != 0
        || listen(socketFd, 1) != 0
        || getsockname(socketFd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

TEST(DemoServerRun, ListensOnTheGivenPortOrFailsWhenItIsTaken)
{
    int holder = -1;
    const int port = holdFreePort(holder);
    ASSERT_GT(port, 0);

    {
        // The block ends this server before the port is given up. The result of start() is
        // ignored, since a server that cannot bind prints no address; its exit status 1 tells this
        // from refused arguments, which give 2.
        ServerProcess server({"--port", std::to_string(port)});
        server.start();
        EXPECT_FALSE(server.listeningPort()) << server.firstLine();
        const auto status = server.wait(5s);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
    }

    close(holder);
    ServerProcess server({"--port", std::to_string(port)});
    ASSERT_EQ(server.start(), "");
    EXPECT_EQ(server.listeningPort(), port) << server.firstLine();
}

TEST(DemoServerRun, RefusesUnusableArguments)
{
    // Status 2 comes from reading the arguments, 1 from building the Site with paths that do not
    // exist. "70000" has an allowed number of digits but is above 65535. In the last case /tmp
    // exists, so only the combination can be refused.
    const struct
    {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {{"--port", "70000"}, 2},
        {{"--port", "80x"}, 2},
        {{"--port", "-1"}, 2},
        {{"--port"}, 2},
        {{"--bogus"}, 2},
        {{"--setup-file", "/nonexistent/korvane-setup.bin"}, 1},
        {{"--site-dir", "/nonexistent"}, 1},
        {{"--update-dir", "/nonexistent"}, 1},
        {{"--update-dir", "/tmp", "--offer-version", "1.0.1"}, 2},
    };
    for (const auto &[arguments, exitCode] : cases) {
        const std::string what = arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : "");
        ServerProcess server(arguments);
        // Expected to return an error text: these runs write to standard error and end without a
        // line on standard output.
        server.start();
        EXPECT_FALSE(server.listeningPort()) << what;
        const auto status = server.wait(5s);
        ASSERT_TRUE(status) << what;
        EXPECT_TRUE(WIFEXITED(*status)) << what;
        EXPECT_EQ(WEXITSTATUS(*status), exitCode) << what;
    }
}

} // namespace
