#pragma once

#include <vector>

// A port on 127.0.0.1 where connection attempts go unanswered: its listening
// socket's queue is full and nothing accepts, so the kernel drops new
// connection requests and the caller stays in its connect.
class UnansweredPort
{
public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort &) = delete;
    UnansweredPort &operator=(const UnansweredPort &) = delete;

    int port() const { return m_port; }
    // How many connection attempts to this port are waiting for an answer.
    int pendingConnects() const;

private:
    int m_listener = -1;
    int m_port = -1;
    std::vector<int> m_fillers;
};
