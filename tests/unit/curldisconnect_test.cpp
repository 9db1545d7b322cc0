/*
 * Checks that a blocked request of CurlHttpClient can be ended from outside by Disconnect, and
 * otherwise ends by its time-outs. A request runs in the background through BackgroundGet while
 * the test thread watches the server side until the request is known to be stuck, then acts and
 * measures how soon it ends. The stalling routes and the port that leaves connects pending supply
 * the places to be stuck in. The order matters: take the count, start the request, see it blocked,
 * then disconnect.
 */
#include "backgroundget.h"
#include "support/testsite.h"
#include "support/waiting.h"
#include "unansweredport.h"
#include "updater/core/curlhttpclient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>

using namespace korvane::updater;
using namespace std::chrono_literals;

namespace {

// Far longer than any test waits: a request that ends did not end by these.
constexpr HttpLimits NoTimeouts {600, 600};
// Far shorter than the time-outs, and than the second after which a waiting
// request looks at its transfer again anyway.
constexpr auto AtOnce = 500ms;

// Routes whose answer stops at a chosen point until the server is released.
void addStallingRoutes(TestSite &server)
{
    // Holds before anything of the response is set, so the client has sent its request and gets
    // not even a status line.
    server.route("/no-answer", [&](const httplib::Request &, httplib::Response &response) {
        server.holdUntilReleased();
        response.set_content("late", "text/plain");
    });
    // The announced length lets the head go out before the provider is asked for the first byte,
    // and there it holds. Returning false after the release ends the answer without its 1000
    // bytes.
    server.route("/headers-only", [&](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(
            1000, "application/octet-stream", [&](std::size_t, std::size_t, httplib::DataSink &) {
                server.holdUntilReleased();
                return false;
            });
    });
    server.route("/mid-body", [&](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(100000, "application/octet-stream",
            [&](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                // The call at offset 0 sends 1000 of the announced 100000 bytes; the next one
                // comes at offset 1000 and holds, leaving the client with a begun body.
                if (offset == 0)
                    return sink.write(std::string(1000, 'x').data(), 1000);
                server.holdUntilReleased();
                return false;
            });
    });
}

struct BlockedRequest
{
    const char *name;
    // Gives the address to ask and a condition that holds once the request
    // is blocked at the point the case is about.
    std::function<std::pair<std::string, std::function<bool()>>()> arrange;
};

class CurlDisconnect : public ::testing::Test
{
protected:
    CurlDisconnect() { addStallingRoutes(server); }

    std::vector<BlockedRequest> blockedRequests()
    {
        // Returns a function, so that the count is taken when the row runs and not when the table
        // is built. Handlers of earlier rows may still be held, as nothing here releases them
        // between rows; the condition therefore asks for more holders than before, not for at
        // least one.
        const auto atServer = [this](const char *target) {
            return [this, target] {
                const int holdersBefore = server.holding();
                return std::pair {server.url(target).toStdString(),
                    std::function<bool()>(
                        [this, holdersBefore] { return server.holding() > holdersBefore; })};
            };
        };
        return {
            {"waiting for the answer", atServer("/no-answer")},
            {"stalled after the headers", atServer("/headers-only")},
            {"stalled in the body", atServer("/mid-body")},
            {"still connecting",
                [this] {
                    // A request that is still connecting reaches no handler, so its block shows in
                    // the number of pending connects instead.
                    const int waitingBefore = unanswered.pendingConnects();
                    return std::pair {"http://127.0.0.1:" + std::to_string(unanswered.port()) + "/",
                        std::function<bool()>([this, waitingBefore] {
                            return unanswered.pendingConnects() > waitingBefore;
                        })};
                }},
        };
    }

    TestSite server;
    UnansweredPort unanswered;
};

TEST_F(CurlDisconnect, FailsABlockedRequestAtOnceWhereverItWaits)
{
    for (const BlockedRequest &blocked : blockedRequests()) {
        SCOPED_TRACE(blocked.name);
        // Must come before the request starts: a count taken afterwards could include this very
        // request, and the condition would then wait for one more that does not come.
        const auto [url, isBlocked] = blocked.arrange();
        // Declared before the request that uses it, so it is destroyed after it.
        CurlHttpClient client(NoTimeouts);
        BackgroundGet request(client, url);
        // Disconnecting before the request is stuck would test another path, the one of a client
        // disconnected in advance.
        ASSERT_TRUE(waitUntil(isBlocked));
        ASSERT_FALSE(request.waitForEnd(200ms)) << "the request was meant to block";

        // Disconnect is called from a thread that is neither the test's nor the request's. The
        // join lets it return first, so the AtOnce wait measures only how long the request still
        // takes.
        std::thread([&client] { client.Disconnect(); }).join();
        ASSERT_TRUE(request.waitForEnd(AtOnce));
        EXPECT_FALSE(request.error().empty());
    }
}

TEST_F(CurlDisconnect, ADisconnectedClientFailsEveryLaterRequestWithoutAsking)
{
    std::atomic<int> hits = 0;
    TestSite other;
    other.route("/v", [&](const httplib::Request &, httplib::Response &response) {
        ++hits;
        response.set_content("1.0\n", "text/plain");
    });

    CurlHttpClient client(NoTimeouts);
    // There is no transfer to break off yet, so the client has to remember the disconnection for
    // the request that follows.
    client.Disconnect();
    BackgroundGet request(client, other.url("/v").toStdString());
    ASSERT_TRUE(request.waitForEnd(AtOnce));
    EXPECT_FALSE(request.error().empty());
    EXPECT_EQ(hits, 0);

    // Only the disconnected client is meant to fail at once; a fresh one
    // takes what a request takes.
    CurlHttpClient fresh(NoTimeouts);
    BackgroundGet unaffected(fresh, other.url("/v").toStdString());
    ASSERT_TRUE(unaffected.waitForEnd(30s));
    EXPECT_EQ(unaffected.error(), "");
    EXPECT_EQ(unaffected.body(), "1.0\n");
}

TEST_F(CurlDisconnect, TimeOutsEndARequestNobodyEnds)
{
    // Each row sets the limit that is to end it to 1 and the other to 600. An end within the 30
    // seconds waited below therefore points to the short limit.
    const struct
    {
        const char *name;
        HttpLimits timeouts;
        std::string url;
    } cases[] = {
        {"no connection", {1, 600}, "http://127.0.0.1:" + std::to_string(unanswered.port()) + "/"},
        {"nothing after the headers", {600, 1}, server.url("/headers-only").toStdString()},
        {"no answer", {600, 1}, server.url("/no-answer").toStdString()},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        CurlHttpClient client(test.timeouts);
        BackgroundGet request(client, test.url);
        ASSERT_TRUE(request.waitForEnd(30s));
        EXPECT_FALSE(request.error().empty());
    }
}

} // namespace
