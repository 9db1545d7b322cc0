#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

// A relay on 127.0.0.1 and a free port that forwards each connection to a
// server's port, both ways, as a network between them would. The first
// connection on which the server sends more than cutAfterBytes is cut, as a
// lost mobile connection is: the client gets exactly cutAfterBytes of it, then
// both sides are closed. Every later connection passes whole. The relay
// forwards from the moment it is made until it ends.
class CuttingRelay
{
public:
    CuttingRelay(int serverPort, std::int64_t cutAfterBytes);
    ~CuttingRelay();
    CuttingRelay(const CuttingRelay &) = delete;
    CuttingRelay &operator=(const CuttingRelay &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT", without a final "/".
    QString address() const;

    // The bytes passed on to clients so far, headers included, over all
    // connections.
    std::int64_t bytesToClients() const { return m_bytesToClients; }
    bool hasCut() const { return m_hasCut; }

private:
    void run();

    const int m_serverPort;
    const std::int64_t m_cutAfterBytes;
    int m_listener = -1;
    int m_port = 0;
    // Written to when the relay ends, to wake its thread.
    int m_wakeUp[2] = {-1, -1};
    std::atomic<std::int64_t> m_bytesToClients = 0;
    std::atomic<bool> m_hasCut = false;
    std::thread m_thread;
};
