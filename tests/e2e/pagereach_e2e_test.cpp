// What the launcher's and the game's pages can reach outside the launcher: the
// desktop's handlers for addresses, through a stand-in xdg-open first in PATH
// that records each address it is given, and new windows.
#include "launcher/core/launcherlayout.h"
#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two blocks a real click finds: the first is a link into a new window, or
// runs the row's script on the page's first press only, however often the
// player clicks; the second is a link into a new window whose address comes
// back through the stand-in, so that once it has, anything the first did
// before it would have come back too.
QString launcherPage(const QString &link, const QString &action, const QString &onLoad)
{
    return QStringLiteral(R"(<!doctype html><html><body style="margin:0">
<a id="act" href="%3" target="%4" style="position:absolute; left:0; top:0; width:150px;
   height:60px; display:block; background:#ccc">act</a>
<a href="/marker" target="_blank" style="position:absolute; left:0; top:100px; width:150px;
   height:60px; display:block; background:#aaa">marker</a>
<script>
  var acted = false;
  document.getElementById('act').addEventListener('click', function (event) {
    fetch('/clicked');
    if (%5) return;
    event.preventDefault();
    if (acted) return;
    acted = true;
    %1
  });
  addEventListener('load', function () {
    %2
    fetch('/ready');
  });
</script></body></html>)")
        .arg(action, onLoad, link.isEmpty() ? QStringLiteral("#") : link,
            link.isEmpty() ? QStringLiteral("_self") : QStringLiteral("_blank"),
            link.isEmpty() ? QStringLiteral("false") : QStringLiteral("true"));
}

// The game page: a link into a new window at its top left, whose first click
// also sends the page to an smb share.
const QString GamePage = QStringLiteral(R"(<!doctype html><html><body style="margin:0">
<a id="marker" href="/marker" target="_blank" style="position:absolute; left:0; top:0;
   width:150px; height:60px; display:block; background:#aaa">marker</a>
<script>
  var tried = false;
  document.getElementById('marker').addEventListener('click', function () {
    if (tried) return;
    tried = true;
    location.href = 'smb://127.0.0.1/game-share';
  });
  addEventListener('load', function () { fetch('/gameready'); });
</script></body></html>)");

struct Reach
{
    const char *name;
    // The act block's link into a new window, or the script run on its first
    // click; and the script run on load.
    const char *link;
    const char *onClick;
    const char *onLoad;
    // Paths of the site that the stand-in is given besides the marker, in order.
    QStringList outside;
    bool entersGame = false;
    // After the click, the player presses a key in the page until it reports
    // the press to /keyed.
    bool pressesAKey = false;
};

void PrintTo(const Reach &row, std::ostream *os)
{
    *os << row.name;
}

class WhatAPageCanReach : public testing::TestWithParam<Reach>, protected PlayerSession
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bin.isValid());
        record = bin.filePath("opened");
        QFile standIn(bin.filePath("xdg-open"));
        ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
        standIn.write(
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\n").arg(record).toUtf8());
        standIn.close();
        standIn.setPermissions(standIn.permissions() | QFileDevice::ExeOwner);
        for (const QString path :
            {"/ready", "/clicked", "/keyed", "/gameready", "/marker", "/elsewhere"})
            site.page(path, "");
        site.page("/play/", GamePage);
    }

    void startWith(const QString &homePage)
    {
        site.page("/home", homePage);
        StartOptions options;
        options.adjustEnvironment = [this](QProcessEnvironment &environment) {
            environment.insert(
                "PATH", bin.path() + ":" + environment.value("PATH", "/usr/bin:/bin"));
        };
        ASSERT_NO_FATAL_FAILURE(start("/home", "/ready", options));
    }

    // Every address the stand-in was given.
    QStringList opened()
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // What the stand-in was given besides the marker, one a line, once the
    // marker came; the player clicks the marker link at the screen point
    // until it does.
    std::string openedBesidesTheMarker(QPoint marker)
    {
        const QString markerUrl = site.url("/marker");
        const bool came = xinput::clickUntil(
            marker, [&] { return opened().contains(markerUrl); }, 1, 3000);
        EXPECT_TRUE(came) << "the marker never went outside: " << describe();
        QStringList besides = opened();
        besides.removeAll(markerUrl);
        return besides.join('\n').toStdString();
    }

    QTemporaryDir bin;
    QString record;
};

// A page gets to the player's browser only through a new window asked for on
// a click or key press, once per press, and only with a web address; no page
// gets to the desktop's other handlers. A new window whose address holds the
// entry text enters the game instead.
TEST_P(WhatAPageCanReach, OnlyClickedWebAddressesOpenOutside)
{
    const Reach &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWith(launcherPage(row.link, row.onClick, row.onLoad)));
    if (*row.link || *row.onClick) {
        ASSERT_TRUE(clickInPageUntil({40, 20}, [&] { return site.requestsTo("/clicked") > 0; }))
            << describe();
    }
    if (row.pressesAKey) {
        ASSERT_TRUE(waitUntil([&] {
            xinput::key("x");
            return waitUntil([&] { return site.requestsTo("/keyed") > 0; }, 1000);
        })) << describe();
    }
    QStringList outside;
    for (const QString &path : row.outside)
        outside << site.url(path);
    const std::string expected = outside.join('\n').toStdString();

    if (!row.entersGame) {
        EXPECT_EQ(
            openedBesidesTheMarker(QPoint(40, 120) + korvane::launcher::BrowserPane.topLeft()),
            expected);
        EXPECT_NE(form1(), 0u) << "the launcher stays";
        EXPECT_EQ(gameWindow(), 0u);
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return gameShownOverWorkArea(); })) << describe();
    ASSERT_TRUE(waitUntil([&] { return site.requestsTo("/gameready") == 1; }));
    EXPECT_EQ(site.requestsTo("/play/"), 1) << "only the game window asked for it";
    // The game page's own new window still opens outside, and the game page
    // reaches no share either.
    const QPoint gamePage = x.workArea().topLeft() + QPoint(0, 30);
    EXPECT_EQ(openedBesidesTheMarker(gamePage + QPoint(40, 20)), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, WhatAPageCanReach,
    testing::Values(
        Reach {"CustomSchemeAfterAClick", "", "location.href = 'korvane-test:open-me';", "", {}},
        Reach {"SmbShareAfterAClick", "", "location.href = 'smb://127.0.0.1/share';", "", {}},
        Reach {"TwentyWindowsOnLoad", "", "",
            "for (var i = 0; i < 20; ++i) window.open('/elsewhere?n=' + i);", {}},
        Reach {"ThreeWindowsOnOneClick", "",
            "for (var i = 0; i < 3; ++i) window.open('/elsewhere?n=' + i);", "",
            {"/elsewhere?n=0"}},
        Reach {"ClickedLinkIntoANewWindow", "/elsewhere", "", "", {"/elsewhere"}},
        // The click's window spends the click; the key press is one of its own.
        Reach {"OneWindowOnAClickAndOneOnAKeyPress", "", "window.open('/elsewhere?n=click');",
            "addEventListener('keydown', function () { window.open('/elsewhere?n=key');"
            " fetch('/keyed'); }, {once: true});",
            {"/elsewhere?n=click", "/elsewhere?n=key"}, false, true},
        Reach {"ClickedLinkIntoANewWindowToSmb", "smb://127.0.0.1/share", "", "", {}},
        Reach {"NewWindowToACustomScheme", "", "window.open('korvane-test:open-me');", "", {}},
        Reach {"NewWindowToALocalFile", "", "window.open('file:///etc/hostname');", "", {}},
        Reach {"EmptyNewWindowSentOnToSmb", "",
            "var w = window.open(); w.location.href = 'smb://127.0.0.1/share';", "", {}},
        Reach {"EmptyNewWindowSentOnToTheWeb", "",
            "var w = window.open(); w.location.href = '/elsewhere';", "", {"/elsewhere"}},
        Reach {
            "ClickedLinkIntoANewWindowThatEntersTheGame", "/play/?via=window", "", "", {}, true}),
    [](const testing::TestParamInfo<Reach> &row) { return std::string(row.param.name); });

} // namespace
