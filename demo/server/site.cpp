/*
 * Answers the demo site's requests: pages come from a map filled at construction, installers and
 * release files are streamed from disk at each request. install() ties the URL patterns to the
 * handlers. A login stores a random token with the player's name and sends the token as a cookie;
 * later requests are matched to the player through sessionToken and playerOf. Load reports pass
 * through recordLoad into a list that eventsText prints. httplib runs handlers on several threads,
 * so the session map and the event list each have their own mutex, while the pages and the
 * configuration are only read after construction and need none.
 */
#include "site.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace korvane::demo {

namespace {

const char *const HtmlType = "text/html; charset=utf-8";
const char *const SessionCookie = "korvane_session";
// Relative on purpose: this is the second line of the version file. SetupRoute is the same path
// under /update/ with its dot escaped, so the two must change together.
const char *const SetupPath = "setup/korvane-setup.bin";
// Route patterns are regular expressions.
const char *const SetupRoute = "/update/setup/korvane-setup\\.bin";

// The constructor loads these and page() looks them up by name, so a handler that asks for a file
// not listed here gets std::out_of_range from the map.
const char *const PageFiles[] = {"index.html", "servers.html", "news.html", "play.html",
    "nologin.html", "notfound.html", "style.css"};

bool readFile(const std::string &path, std::string &contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string htmlEscape(const std::string &text)
{
    // One pass over the input, so the '&' of an inserted entity is not escaped again: "<a&b>"
    // becomes "&lt;a&amp;b&gt;". The bytes of multi-byte UTF-8 characters match no case and pass
    // through unchanged.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Pages mark the spot for server-made text with an HTML comment, so the raw
// file still renders sensibly when opened on its own.
std::string fillMarker(std::string html, const std::string &marker, const std::string &text)
{
    // For the marker "player" this looks for "<!--player-->". Only the first one is replaced, and
    // a page without it comes back unchanged. The text goes in as it is, so the caller must escape
    // what a player typed.
    const std::string token = "<!--" + marker + "-->";
    const auto at = html.find(token);
    if (at != std::string::npos)
        html.replace(at, token.size(), text);
    return html;
}

// Also true for empty text, where find_first_not_of finds nothing either.
bool isBlank(const std::string &text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// A page's own count of milliseconds: digits only, or nothing at all.
bool isMilliseconds(const std::string &text)
{
    // Empty text passes because all_of holds for an empty range; recordLoad relies on that for
    // pages that give no figure. The lambda takes unsigned char because isdigit is undefined for
    // negative values.
    return text.size() <= 9
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Only short plain names, so that the events list stays one word per line.
bool isEventName(const std::string &name)
{
    if (name.empty() || name.size() > 40)
        return false;
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '-' && c != '_')
            return false;
    }
    return true;
}

std::string randomToken()
{
    // Eight words of four bytes, two hex digits a byte, make 64 characters. Each word is read from
    // its low byte up: 0x12345678 adds "78563412".
    std::random_device device;
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        auto word = device();
        for (int j = 0; j < 4; ++j) {
            token += hex[(word >> 4) & 0xf];
            token += hex[word & 0xf];
            word >>= 8;
        }
    }
    return token;
}

// Plain relative names only: no "..", no hidden files, nothing outside the
// folder.
bool isPlainRelativePath(const std::string &path)
{
    // "setup/korvane-setup.bin" splits into two good parts. "setup/../version.txt" fails on the
    // part that starts with a dot, and "/a" or "a//b" on an empty part.
    std::istringstream parts(path);
    std::string part;
    bool any = false;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part[0] == '.'
            || part.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                      "0123456789._-+~")
                != std::string::npos)
            return false;
        any = true;
    }
    // getline yields no empty part after a final slash, so "setup/" gets through the loop and is
    // refused here. For an empty path any is false, which keeps back() from being called on an
    // empty string.
    return any && path.back() != '/';
}

// Streams a file: a setup of hundreds of megabytes is neither read whole
// before the first byte goes out nor held per request.
bool streamFile(const std::string &path, httplib::Response &response)
{
    // The content provider runs after this function has returned, so it must share ownership of
    // the stream; a shared_ptr also keeps the lambda copyable, as std::function requires.
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // Nothing has been set on the response yet, so on false the caller is free to answer 404.
    if (error || !*file || !std::filesystem::is_regular_file(path, error))
        return false;
    response.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
        [file](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            // Each call sends at most 64 KiB from the given offset: a file of 150,000 bytes goes
            // out as 65,536, 65,536 and 18,928. If the file has become shorter meanwhile, nothing
            // is read and false ends the transfer.
            std::array<char, 64 * 1024> buffer;
            file->seekg(static_cast<std::streamoff>(offset));
            file->read(
                buffer.data(), static_cast<std::streamsize>(std::min(length, buffer.size())));
            const std::streamsize got = file->gcount();
            return got > 0 && sink.write(buffer.data(), static_cast<std::size_t>(got));
        });
    return true;
}

std::string sessionToken(const httplib::Request &request)
{
    // From "theme=dark; korvane_session=ab" this returns "ab". The prefix is compared at the start
    // of each cookie after its leading spaces, so a cookie named "xkorvane_session" does not
    // match. A request may carry several Cookie headers; the first match wins.
    const std::string prefix = std::string(SessionCookie) + "=";
    const auto count = request.get_header_value_count("Cookie");
    for (size_t i = 0; i < count; ++i) {
        std::istringstream cookies(request.get_header_value("Cookie", i));
        std::string cookie;
        while (std::getline(cookies, cookie, ';')) {
            const auto start = cookie.find_first_not_of(' ');
            if (start != std::string::npos && cookie.compare(start, prefix.size(), prefix) == 0)
                return cookie.substr(start + prefix.size());
        }
    }
    return {};
}

} // namespace

// The version text is built from m_config, as the parameter has been moved from by then; this
// relies on m_config being declared before m_versionFile. With the defaults it is "1.0.0", a
// newline and "setup/korvane-setup.bin", with no newline at the end.
Site::Site(SiteConfig config)
    : m_config(std::move(config))
    , m_versionFile(m_config.offerVersion + "\n" + SetupPath)
    , m_started(std::chrono::steady_clock::now())
{
    for (const char *name : PageFiles) {
        std::string contents;
        if (!readFile(m_config.siteDir + "/" + name, contents))
            throw std::runtime_error("cannot read " + m_config.siteDir + "/" + name);
        m_pages[name] = std::move(contents);
    }
    // Only a check at start: the installer and the update folder are opened again at each request.
    if (!m_config.setupFile.empty() && !std::ifstream(m_config.setupFile, std::ios::binary))
        throw std::runtime_error("cannot read " + m_config.setupFile);
    if (!m_config.updateDir.empty() && !std::filesystem::is_directory(m_config.updateDir))
        throw std::runtime_error("not a folder: " + m_config.updateDir);
}

std::string Site::page(const std::string &fileName) const
{
    // Returns a copy, so that fillMarker can alter it without touching the stored page.
    return m_pages.at(fileName);
}

std::string Site::newSession(const std::string &playerName)
{
    // Made before the lock is taken, so that the mutex covers only the map.
    std::string token = randomToken();
    std::lock_guard<std::mutex> lock(m_sessionsMutex);
    m_playerBySession[token] = playerName;
    return token;
}

std::string Site::playerOf(const httplib::Request &request) const
{
    const std::string token = sessionToken(request);
    if (token.empty())
        return {};
    std::lock_guard<std::mutex> lock(m_sessionsMutex);
    // An unknown token reads the same as no token. login() refuses blank names, so an empty result
    // cannot be a stored player.
    const auto found = m_playerBySession.find(token);
    return found == m_playerBySession.end() ? std::string() : found->second;
}

bool Site::recordLoad(const std::string &pageName, const std::string &pageMs)
{
    if (!isEventName(pageName) || !isMilliseconds(pageMs))
        return false;
    // Counted from the construction of the Site, not from the page's own navigation, which is what
    // pageMs reports.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_started);
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    m_events.push_back({pageName, static_cast<long long>(elapsed.count()), pageMs});
    return true;
}

std::string Site::eventsText() const
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    std::string text;
    // One line for each event: "login 1830 412" with the page's own figure, "play 2500" without
    // it.
    for (const LoadEvent &event : m_events) {
        text += event.page + " " + std::to_string(event.milliseconds);
        if (!event.pageMs.empty())
            text += " " + event.pageMs;
        text += "\n";
    }
    return text;
}

void Site::login(const httplib::Request &request, httplib::Response &response)
{
    const std::string name = request.get_param_value("name");
    const std::string password = request.get_param_value("password");
    if (isBlank(name) || password.empty()) {
        response.set_redirect("/?error=1", 303);
        return;
    }
    // Kept for 30 days, as game sites keep their players logged in: the login
    // outlives the launcher and its updates.
    response.set_header("Set-Cookie",
        std::string(SessionCookie) + "=" + newSession(name)
            + "; Path=/; Max-Age=2592000; HttpOnly");
    // A 303 makes the browser fetch the next page with GET, so that reloading it does not send the
    // form again.
    response.set_redirect("/servers", 303);
}

void Site::servers(const httplib::Request &request, httplib::Response &response)
{
    const std::string player = playerOf(request);
    if (player.empty()) {
        response.set_redirect("/", 303);
        return;
    }
    response.set_content(fillMarker(page("servers.html"), "player", htmlEscape(player)), HtmlType);
}

// A browser that is not logged in still lands on the game's address; the
// launcher must show what the operator says there rather than an error.
void Site::play(const httplib::Request &request, httplib::Response &response)
{
    const bool loggedIn = !playerOf(request).empty();
    response.set_content(page(loggedIn ? "play.html" : "nologin.html"), HtmlType);
}

void Site::setupFile(httplib::Response &response) const
{
    if (m_config.setupFile.empty()) {
        response.status = 404;
        return;
    }
    // Holds up only the thread that answers this request.
    std::this_thread::sleep_for(std::chrono::milliseconds(m_config.setupDelayMs));
    if (!streamFile(m_config.setupFile, response))
        response.status = 404;
}

void Site::updateFile(const httplib::Request &request, httplib::Response &response) const
{
    // The group after "/update/", such as "setup/korvane-setup.bin". The name is checked first, so
    // a refused one never reaches the file system.
    const std::string name = request.matches[1].str();
    if (!isPlainRelativePath(name) || !streamFile(m_config.updateDir + "/" + name, response))
        response.status = 404;
}

void Site::install(httplib::Server &server)
{
    // Every visit must reach the server, or load timings would measure a cache.
    server.set_default_headers({{"Cache-Control", "no-store"}});

    server.Get("/", [this](const httplib::Request &request, httplib::Response &response) {
        const bool failed = request.get_param_value("error") == "1";
        const std::string message
            = failed ? "<p class=\"error\">请输入账号和密码</p>" : std::string();
        response.set_content(fillMarker(page("index.html"), "error", message), HtmlType);
    });
    server.Get("/style\\.css", [this](const httplib::Request &, httplib::Response &response) {
        response.set_content(page("style.css"), "text/css; charset=utf-8");
    });
    server.Post("/login", [this](const httplib::Request &request, httplib::Response &response) {
        login(request, response);
    });
    server.Get("/servers", [this](const httplib::Request &request, httplib::Response &response) {
        servers(request, response);
    });
    server.Get("/news", [this](const httplib::Request &, httplib::Response &response) {
        response.set_content(page("news.html"), HtmlType);
    });
    // One handler for GET and POST. The local name hides the member function, hence this->play
    // inside.
    const auto play = [this](const httplib::Request &request, httplib::Response &response) {
        this->play(request, response);
    };
    server.Get("/play/", play);
    server.Post("/play/", play);

    server.Get("/api/loaded", [this](const httplib::Request &request, httplib::Response &response) {
        if (recordLoad(request.get_param_value("page"), request.get_param_value("page-ms"))) {
            response.status = 204;
        } else {
            response.status = 400;
            response.set_content(
                "page must be 1 to 40 letters, digits, '-' or '_', page-ms digits\n",
                "text/plain; charset=utf-8");
        }
    });
    server.Get("/api/events", [this](const httplib::Request &, httplib::Response &response) {
        response.set_content(eventsText(), "text/plain; charset=utf-8");
    });

    // Decided once, at install: either the folder answers under /update/ or the two fixed routes
    // do.
    if (!m_config.updateDir.empty()) {
        server.Get(
            "/update/(.+)", [this](const httplib::Request &request, httplib::Response &response) {
                updateFile(request, response);
            });
    } else {
        server.Get(
            "/update/version\\.txt", [this](const httplib::Request &, httplib::Response &response) {
                response.set_content(m_versionFile, "text/plain");
            });
        server.Get(SetupRoute,
            [this](const httplib::Request &, httplib::Response &response) { setupFile(response); });
    }

    // Runs for every error status; only unrouted requests get the page, the
    // others keep the body their handler gave.
    server.set_error_handler([this](const httplib::Request &, httplib::Response &response) {
        // A 404 from setupFile or updateFile has an empty body as well, so it also gets this page;
        // the 400 from /api/loaded keeps its text.
        if (response.status == 404 && response.body.empty())
            response.set_content(page("notfound.html"), HtmlType);
    });
}

} // namespace korvane::demo
