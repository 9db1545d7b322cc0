/*
 * Passes TCP connections on to a server port on loopback and breaks off one of them after a set
 * number of bytes from the server. One thread does all the relaying in a poll loop, with a Link
 * for each connection and a Direction for each way through it. The constructor opens the listener
 * and a wake-up pipe before it starts the thread; the destructor writes to the pipe to stop it.
 * After the one cut, later connections pass whole, so a client can try again.
 */
#include "cuttingrelay.h"

#include "loopback.h"

#include <cerrno>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A fast mobile or home line: 50 Mbit/s over 40 ms.
constexpr int InFlightBytes = 256 * 1024;

// The most that one recv takes; the buffer for it lies on the thread's stack.
constexpr std::size_t PieceSize = 64 * 1024;

// One way of a connection. Nothing more is read from a side until what was
// read from it has been written on: a slow reader slows its writer, as TCP
// does.
struct Direction
{
    Direction(int fromSide, int toSide)
        : from(fromSide)
        , to(toSide)
    { }

    int from;
    int to;
    std::string waiting;
    bool ended = false; // the side it reads from has closed its sending
    bool endPassedOn = false;
};

// Both directions use the same two sockets, the one's from being the other's to. Link does not
// close them: run() does, through up.from and down.from, so that each is closed once.
struct Link
{
    Link(int client, int server)
        : up(client, server)
        , down(server, client)
    { }

    Direction up; // client to server
    Direction down; // server to client
    std::int64_t readFromServer = 0;
    bool cut = false; // ends once what is waiting for the client has gone
    bool broken = false;

    bool finished() const
    {
        // A broken link ends at once, and what was waiting is lost. A cut one first delivers the
        // bytes kept for the client. Otherwise both sides must have closed their sending and had
        // that passed on.
        return broken || (cut && down.waiting.empty()) || (up.endPassedOn && down.endPassedOn);
    }
};

void read(Direction &direction, Link &link)
{
    if (direction.ended || link.cut)
        return;
    char piece[PieceSize];
    // The sockets are blocking ones, so the flag keeps one connection from holding up the others.
    // With nothing to read, or after a signal, the next poll tries again.
    const ssize_t got = ::recv(direction.from, piece, sizeof piece, MSG_DONTWAIT);
    if (got == 0)
        direction.ended = true;
    else if (got < 0 && errno != EAGAIN && errno != EINTR)
        link.broken = true;
    else if (got > 0)
        direction.waiting.append(piece, static_cast<std::size_t>(got));
}

// Returns how many bytes went.
std::int64_t write(Direction &direction, Link &link)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test program.
    const ssize_t sent = ::send(direction.to, direction.waiting.data(), direction.waiting.size(),
        MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno != EAGAIN && errno != EINTR)
            link.broken = true;
        return 0;
    }
    // send may take only a part; the rest stays in front for the next round.
    direction.waiting.erase(0, static_cast<std::size_t>(sent));
    return sent;
}

void passOnEnd(Direction &direction)
{
    // The end must not overtake bytes still waiting. Only sending is shut down, so the answer can
    // still come back the other way.
    if (direction.ended && direction.waiting.empty() && !direction.endPassedOn) {
        ::shutdown(direction.to, SHUT_WR);
        direction.endPassedOn = true;
    }
}

// Here reading is the direction that starts at the polled socket and writing the one that leads to
// it.
short wanted(const Direction &reading, const Direction &writing, const Link &link)
{
    short events = 0;
    if (reading.waiting.empty() && !reading.ended && !link.cut)
        events |= POLLIN;
    if (!writing.waiting.empty())
        events |= POLLOUT;
    return events;
}

} // namespace

CuttingRelay::CuttingRelay(int serverPort, std::int64_t cutAfterBytes)
    : m_serverPort(serverPort)
    , m_cutAfterBytes(cutAfterBytes)
{
    // Port 0 lets the system choose a free port, which getsockname then writes back into address.
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0
        || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0
        || ::pipe2(m_wakeUp, O_CLOEXEC) != 0) {
        // No destructor runs after a throwing constructor, so the listener is closed here. The
        // pipe is opened last, so if any step failed there is none to close.
        if (m_listener >= 0)
            ::close(m_listener);
        throw std::runtime_error("the relay cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

CuttingRelay::~CuttingRelay()
{
    const char end = 0;
    while (::write(m_wakeUp[1], &end, 1) < 0 && errno == EINTR) { }
    // The thread uses these descriptors until it ends, so they are closed only after the join.
    m_thread.join();
    ::close(m_wakeUp[0]);
    ::close(m_wakeUp[1]);
    ::close(m_listener);
}

QString CuttingRelay::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void CuttingRelay::run()
{
    std::list<Link> links;
    for (;;) {
        // Entry 0 is the pipe, entry 1 the listener, then come two for each link, client before
        // server. The loop over the links below relies on this order.
        std::vector<pollfd> watched {{m_wakeUp[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Link &link : links) {
            watched.push_back({link.up.from, wanted(link.up, link.down, link), 0});
            watched.push_back({link.down.from, wanted(link.down, link.up, link), 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[0].revents != 0)
            break;

        auto ready = watched.begin() + 2;
        for (Link &link : links) {
            const short client = (ready++)->revents;
            const short server = (ready++)->revents;
            if (client & (POLLIN | POLLHUP | POLLERR))
                read(link.up, link);
            if (server & (POLLIN | POLLHUP | POLLERR)) {
                read(link.down, link);
                const std::int64_t before = link.readFromServer;
                link.readFromServer += static_cast<std::int64_t>(link.down.waiting.size());
                // Exactly m_cutAfterBytes may pass without a cut. With a limit of 100000, 65536
                // bytes counted before and 65536 now waiting, the total of 131072 is over it, and
                // the first 34464 waiting bytes are kept.
                if (!m_hasCut && link.readFromServer > m_cutAfterBytes) {
                    link.down.waiting.resize(static_cast<std::size_t>(m_cutAfterBytes - before));
                    link.cut = true;
                    m_hasCut = true;
                }
            }
            if (client & POLLOUT)
                m_bytesToClients += write(link.down, link);
            if (server & POLLOUT)
                write(link.up, link);
            // The client's end can still go on to the server after a cut. The server's does not: a
            // cut link ends by the closing of both sockets.
            passOnEnd(link.up);
            if (!link.cut)
                passOnEnd(link.down);
        }
        // Links are removed and added only after the results above have been read, so that results
        // and links stay in step.
        for (auto link = links.begin(); link != links.end();) {
            if (!link->finished()) {
                ++link;
                continue;
            }
            ::close(link->up.from);
            ::close(link->down.from);
            link = links.erase(link);
        }

        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in target = loopback(m_serverPort);
            // What a real path holds in flight, not the megabytes loopback
            // buffers take: a cut loses about what a network's would.
            const int inFlight = InFlightBytes;
            // Set before connect, because TCP settles the scale of its receive window in the
            // handshake.
            if (server >= 0)
                ::setsockopt(server, SOL_SOCKET, SO_RCVBUF, &inFlight, sizeof inFlight);
            // If the server cannot be reached, the client sees its accepted connection closed
            // again.
            if (client >= 0 && server >= 0
                && ::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target)
                    == 0) {
                links.emplace_back(client, server);
            } else {
                ::close(client);
                ::close(server);
            }
        }
    }
    // Connections still open when the relay stops are closed without sending what was waiting.
    for (const Link &link : links) {
        ::close(link.up.from);
        ::close(link.down.from);
    }
}
