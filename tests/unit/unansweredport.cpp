#include "unansweredport.h"

#include "support/loopback.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int SynSent = 2;

} // namespace

UnansweredPort::UnansweredPort()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0
        || ::listen(m_listener, 0) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);

    // Connect until one attempt is left waiting: from then on the queue is
    // full, and it stays full because nothing accepts.
    for (int attempt = 0; attempt < 16 && pendingConnects() == 0; ++attempt) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        m_fillers.push_back(filler);
        const sockaddr_in target = loopback(m_port);
        ::connect(filler, reinterpret_cast<const sockaddr *>(&target), sizeof target);
        pollfd connected {filler, POLLOUT, 0};
        ::poll(&connected, 1, 100);
    }
    if (pendingConnects() == 0)
        throw std::runtime_error("cannot fill the listening queue");
}

UnansweredPort::~UnansweredPort()
{
    for (int filler : m_fillers)
        ::close(filler);
    ::close(m_listener);
}

int UnansweredPort::pendingConnects() const
{
    // /proc/net/tcp: "sl local rem st ...", addresses as HEXADDR:HEXPORT.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    int pending = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const auto colon = remote.find(':');
        if (colon == std::string::npos)
            continue;
        if (std::stoi(remote.substr(colon + 1), nullptr, 16) == m_port
            && std::stoi(state, nullptr, 16) == SynSent)
            ++pending;
    }
    return pending;
}
