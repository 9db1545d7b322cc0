#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace korvane::demo {

struct SiteConfig
{
    std::string siteDir;
    std::string offerVersion = "1.0.0";
    // Empty: the updater finds no installer to download.
    std::string setupFile;
    // How long the installer's answer waits before its first byte, so that a
    // benchmark can see the download apart from the launcher's start.
    int setupDelayMs = 0;
    // When set, /update/ serves this folder's files as they are at each
    // request, in place of the offer above: an operator's release, with its
    // own version file, tried before it is published.
    std::string updateDir;
};

// The pages and the little state behind them: who is logged in, and which
// pages reported their load event (benchmarks time the launcher with these).
class Site
{
public:
    // Reads every page up front, so a broken build tree fails at start and not
    // on the first visit. Throws std::runtime_error.
    explicit Site(SiteConfig config);

    // The handlers keep a pointer to this Site: it must outlive the server.
    void install(httplib::Server &server);

private:
    std::string page(const std::string &fileName) const;
    std::string newSession(const std::string &playerName);
    // Empty when the request carries no valid session.
    std::string playerOf(const httplib::Request &request) const;
    // pageMs: how long after its navigation began the page saw its load
    // event, as it reports it; empty when it does not.
    bool recordLoad(const std::string &pageName, const std::string &pageMs);
    std::string eventsText() const;

    void login(const httplib::Request &request, httplib::Response &response);
    void servers(const httplib::Request &request, httplib::Response &response);
    void play(const httplib::Request &request, httplib::Response &response);
    void setupFile(httplib::Response &response) const;
    void updateFile(const httplib::Request &request, httplib::Response &response) const;

    SiteConfig m_config;
    std::map<std::string, std::string> m_pages;
    std::string m_versionFile;
    std::chrono::steady_clock::time_point m_started;

    mutable std::mutex m_sessionsMutex;
    std::map<std::string, std::string> m_playerBySession;

    mutable std::mutex m_eventsMutex;
    struct LoadEvent
    {
        std::string page;
        long long milliseconds;
        std::string pageMs;
    };
    std::vector<LoadEvent> m_events;
};

} // namespace korvane::demo
