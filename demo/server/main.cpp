/*
 * Turns the command line into a SiteConfig, builds the Site from it and serves it on the loopback
 * address until SIGINT or SIGTERM arrives. The order in main matters: the two signals are blocked
 * before the stopper and server threads start, the routes are installed before listening, and the
 * address line is printed only once the port is bound, so a parent process can read the real port
 * from it. The stopper thread turns a signal into server.stop(), and main joins it before
 * returning. The exit status is 2 for unusable arguments, 1 for a site or port that cannot be
 * used, and 0 after a normal stop or --help.
 */
#include "site.h"

#include <httplib.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#ifndef KORVANE_DEMO_PORT
#define KORVANE_DEMO_PORT 8731
#endif
// The # operator does not expand its argument, so KORVANE_MACRO_TEXT expands the macro first and
// passes the result on: the usage text then shows 8731 and not KORVANE_DEMO_PORT.
#define KORVANE_TEXT(x) #x
#define KORVANE_MACRO_TEXT(x) KORVANE_TEXT(x)

namespace {

// The demo site must never be reachable from other machines.
const char *const Host = "127.0.0.1";

struct Options
{
    int port = KORVANE_DEMO_PORT;
    korvane::demo::SiteConfig site;
    // Needed because offerVersion has a default, so its value alone cannot tell whether
    // --offer-version was given.
    bool offerGiven = false;
    bool verbose = false;
    bool help = false;
};

const char *const Usage
    = "usage: korvane-demo-server [--port N] [--offer-version TEXT] [--setup-file PATH]\n"
      "                           [--setup-delay-ms N] [--update-dir DIR] [--site-dir DIR]\n"
      "                           [--verbose]\n"
      "  --port N              port on 127.0.0.1 (default " KORVANE_MACRO_TEXT(
          KORVANE_DEMO_PORT) "; 0 picks a "
                             "free one)\n"
                             "  --offer-version TEXT  version offered in /update/version.txt "
                             "(default 1.0.0)\n"
                             "  --setup-file PATH     installer served at "
                             "/update/setup/korvane-setup.bin\n"
                             "  --setup-delay-ms N    wait N ms before answering with the "
                             "installer\n"
                             "  --update-dir DIR      serve DIR's files under /update/ as they "
                             "are\n"
                             "                        (a release: version.txt and the signed "
                             "setup);\n"
                             "                        not with --offer-version or --setup-file\n"
                             "  --site-dir DIR        pages to serve (default: demo-site beside "
                             "this program)\n"
                             "  --verbose             log every request to standard error\n";

// A plain decimal number of at most the given digits (no sign, no blanks).
bool parseNumber(const std::string &text, std::size_t maxDigits, int &number)
{
    // Checking length and digits first leaves std::stoi nothing to throw on, as long as maxDigits
    // stays at 9 or below: a ten-digit number can exceed int. On refusal number keeps its old
    // value.
    if (text.empty() || text.size() > maxDigits
        || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    number = std::stoi(text);
    return true;
}

bool parsePort(const std::string &text, int &port)
{
    // Five digits reach 99999, so the range needs its own test. 70000 passes parseNumber and is
    // already stored in port when this returns false.
    return parseNumber(text, 5, port) && port <= 65535;
}

// Returns false with a message in error when the arguments are unusable.
bool parseOptions(int argc, char **argv, Options &options, std::string &error)
{
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        std::string value;
        bool hasValue = false;
        // Splits "--port=0" into the flag "--port" and the value "0". Only the first '=' counts,
        // so a value may contain more of them.
        const auto equals = flag.find('=');
        if (flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = flag.substr(equals + 1);
            flag.resize(equals);
            hasValue = true;
        }
        // Uses the value after '=' if there was one, else takes the next argument and moves i past
        // it, so that the loop does not read it as a flag.
        const auto takeValue = [&]() {
            if (hasValue)
                return true;
            if (i + 1 >= argc) {
                error = flag + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };

        if ((flag == "--help" || flag == "-h") && !hasValue) {
            options.help = true;
            return true;
        } else if (flag == "--verbose" && !hasValue) {
            options.verbose = true;
        } else if (flag == "--port") {
            if (!takeValue())
                return false;
            if (!parsePort(value, options.port)) {
                error = "not a port: " + value;
                return false;
            }
        } else if (flag == "--offer-version") {
            if (!takeValue())
                return false;
            options.site.offerVersion = value;
            options.offerGiven = true;
        } else if (flag == "--setup-file") {
            if (!takeValue())
                return false;
            options.site.setupFile = value;
        } else if (flag == "--setup-delay-ms") {
            if (!takeValue())
                return false;
            if (!parseNumber(value, 6, options.site.setupDelayMs)) {
                error = "not a number of milliseconds: " + value;
                return false;
            }
        } else if (flag == "--update-dir") {
            if (!takeValue())
                return false;
            options.site.updateDir = value;
        } else if (flag == "--site-dir") {
            if (!takeValue())
                return false;
            options.site.siteDir = value;
        } else {
            error = "unknown argument: " + std::string(argv[i]);
            return false;
        }
    }
    // Tested after the loop so that the order of the flags makes no difference.
    if (!options.site.updateDir.empty()
        && (options.offerGiven || !options.site.setupFile.empty())) {
        error = "--update-dir serves its own version file: not with --offer-version or "
                "--setup-file";
        return false;
    }
    return true;
}

// The pages are installed beside the program; the working directory is
// whatever the caller happened to be in.
std::string executableDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    std::string exe(path, static_cast<size_t>(length));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::cerr << "korvane-demo-server: " << error << "\n" << Usage;
        return 2;
    }
    if (options.help) {
        std::cout << Usage;
        return 0;
    }
    if (options.site.siteDir.empty())
        options.site.siteDir = executableDirectory() + "/demo-site";

    // Declared before the server, so it is destroyed after it and the handlers' pointer stays
    // valid. Held by pointer so that it can be built inside the try and used beyond it.
    std::unique_ptr<korvane::demo::Site> site;
    try {
        site = std::make_unique<korvane::demo::Site>(options.site);
    } catch (const std::exception &e) {
        std::cerr << "korvane-demo-server: " << e.what() << "\n";
        return 1;
    }

    // Signals are taken by one thread with sigwait, where it is safe to stop
    // the server; blocking them first makes every server thread inherit that.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    // A stopping server waits for idle kept-alive connections to time out, and
    // browsers keep them open: a short timeout makes SIGTERM end it promptly.
    server.set_keep_alive_timeout(1);
    site->install(server);
    if (options.verbose) {
        server.set_logger([](const httplib::Request &request, const httplib::Response &response) {
            std::cerr << request.method << " " << request.target << " -> " << response.status
                      << std::endl;
        });
    }

    // After the bind, port holds the real port or, on failure, nothing above zero; options.port
    // stays as asked for the error message.
    int port = options.port;
    if (port == 0)
        port = server.bind_to_any_port(Host);
    else if (!server.bind_to_port(Host, port))
        port = -1;
    if (port <= 0) {
        std::cerr << "korvane-demo-server: cannot listen on " << Host << ":" << options.port
                  << "\n";
        return 1;
    }

    // Lets the stopper leave its loop when listening ended by itself, as is_running() would then
    // stay false.
    std::atomic<bool> listenEnded {false};
    std::thread stopper([&]() {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // A signal may come between binding and the start of the accept loop,
        // when stop() would do nothing; wait for the loop to be there.
        while (!listenEnded) {
            if (server.is_running()) {
                server.stop();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    // std::endl flushes; a parent reading through a pipe would otherwise wait for a line still in
    // the buffer.
    std::cout << "korvane-demo-server listening on http://" << Host << ":" << port << "/"
              << std::endl;
    const bool listened = server.listen_after_bind();

    // The flag goes up before the signal, so a stopper woken by it sees that listening has ended.
    // If a real signal ended the server, the stopper is already past sigwait and this one stays
    // blocked.
    listenEnded = true;
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return listened ? 0 : 1;
}
