#include "browser/core/pageaddresses.h"

#include <gtest/gtest.h>

using korvane::committedWithoutAsking;
using korvane::opensOutside;
using korvane::pageMayReach;

namespace {

// Where a page may go, what may open in the player's own browser, and which
// documents the engine commits without a navigation request.
TEST(PageAddresses, EachSchemeIsReachableOpenedOutsideOrCommittedUnasked)
{
    const struct
    {
        const char *url;
        bool reachable;
        bool outside;
        bool unasked;
    } cases[] = {
        {"http://s.example/play/", true, true, false},
        {"https://s.example/play/", true, true, false},
        {"HTTPS://s.example/", true, true, false},
        {"about:blank", true, false, true},
        {"about:srcdoc", true, false, true},
        {"data:text/html,<p>hi</p>", true, false, false},
        {"blob:http://s.example/0b1c2d3e", true, false, false},
        {"smb://127.0.0.1/share", false, false, false},
        {"korvane-test:anything", false, false, false},
        {"file:///etc/passwd", false, false, false},
        {"mailto:someone@s.example", false, false, false},
        {"ftp://s.example/file", false, false, false},
        {"javascript:alert(1)", false, false, false},
        {"chrome://settings", false, false, false},
        {"view-source:http://s.example/", false, false, false},
        {"qrc:/launcher/CloseButton.png", false, false, false},
        {"http:no-host", true, false, false},
        {"", false, false, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.url);
        const QUrl url = QUrl::fromEncoded(test.url);
        EXPECT_EQ(pageMayReach(url), test.reachable);
        EXPECT_EQ(opensOutside(url), test.outside);
        EXPECT_EQ(committedWithoutAsking(url), test.unasked);
    }
}

} // namespace
