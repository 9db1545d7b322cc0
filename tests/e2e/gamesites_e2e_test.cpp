// Who may fill the game window: the operator's own pages on 127.0.0.1, and
// another site's frame in them (an ad, a widget, a login service) served from
// localhost, with and without GameSites in conf.ini.
#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

const QString Operator = QStringLiteral("127.0.0.1");
const QString OtherSite = QStringLiteral("localhost");

// The page an entry leads to: it tells where it was loaded, in a window's own
// document or in a frame, and when it is left.
const QString GamePage = QStringLiteral(R"(<!doctype html><html><body>the game
<script>
  var via = new URLSearchParams(location.search).get('via');
  fetch('/where?via=' + via + '&in=' + (top === self ? 'top' : 'frame'));
  addEventListener('pagehide', function () { navigator.sendBeacon('/gone?via=' + via); });
</script></body></html>)");

const QString Block = QStringLiteral(
    "style=\"position:absolute; left:0; top:0; width:150px; height:60px; display:block\"");

// Where a row's navigation starts: the launcher page itself, or a frame in it
// from the operator's site or the other one.
enum class From { Page, OperatorFrame, OtherSiteFrame };

enum class Outcome {
    Enters,
    // Goes on in its frame, as in any browser; the game window stays closed.
    StaysInFrame,
    // Cancelled in the launcher page; the game window stays closed.
    Refused,
};

struct Navigation
{
    const char *name;
    // Unset: no GameSites in conf.ini.
    std::optional<QString> gameSites;
    From from;
    // link, post, script (after load), top link (into the whole page),
    // bounce (a script to an address that the server redirects), data frame.
    const char *kind;
    // The host the entry address is on.
    QString host;
    Outcome outcome;
};

void PrintTo(const Navigation &row, std::ostream *os)
{
    *os << row.name;
}

class WhoMayEnter : public testing::TestWithParam<Navigation>, protected PlayerSession
{
protected:
    QString on(const QString &host, const QString &target) const
    {
        return site.url(target).replace(Operator, host);
    }

    // The document the row's navigation starts from.
    QString starting(const Navigation &row, const QString &entry)
    {
        const QString kind = QString::fromLatin1(row.kind);
        if (kind == "link")
            return QStringLiteral("<a %1 href=\"%2\">go</a>").arg(Block, entry);
        if (kind == "top link")
            return QStringLiteral("<a %1 href=\"%2\" target=\"_top\">go</a>").arg(Block, entry);
        if (kind == "post") {
            return QStringLiteral("<form method=\"post\" action=\"%2\"><input type=\"hidden\" "
                                  "name=\"secret\" value=\"42\"><button %1>go</button></form>")
                .arg(Block, entry);
        }
        QString target = entry;
        if (kind == "bounce") {
            TestSite::Answer bounce;
            bounce.status = 302;
            bounce.headers.insert("Location", entry);
            site.answer("/login-done", bounce);
            target = on(OtherSite, "/login-done");
        }
        if (kind == "data frame") {
            // Its own document tells the site it loaded; the entry text is in
            // its address's fragment.
            const QString inside
                = QStringLiteral("<script>fetch('%1', {mode: 'no-cors'})<\\/script>")
                      .arg(site.url("/where?via=" + QString(row.name) + "&in=frame"));
            return QStringLiteral("<script>var frame = document.createElement('iframe');"
                                  " frame.src = 'data:text/html,' + encodeURIComponent(\"%1\") +"
                                  " '#/play/'; document.body.appendChild(frame);</script>")
                .arg(inside);
        }
        return QStringLiteral("<script>addEventListener('load', function () { setTimeout("
                              "function () { location.href = '%1'; }, 300); });</script>")
            .arg(target);
    }

    QString where(const QString &via) const
    {
        for (const TestSite::Request &request : site.requests()) {
            const QUrlQuery query(request.target.section('?', 1));
            if (request.target.startsWith("/where?") && query.queryItemValue("via") == via)
                return query.queryItemValue("in");
        }
        return {};
    }

    bool logged(const QString &part)
    {
        const QStringList lines = installation.logLines();
        return std::any_of(
            lines.begin(), lines.end(), [&](const QString &line) { return line.contains(part); });
    }
};

QString document(const QString &body)
{
    return QStringLiteral("<!doctype html><html><body style=\"margin:0\">%1</body></html>")
        .arg(body);
}

// The entry text is the operator's handover, and stays so for the operator's
// own pages, frames among them, and for a login service's frame that sends
// the player to the operator's entry address. With GameSites set, another
// site's frame navigating to an address with the entry text on its own site
// stays in its frame, and the whole page sent there by it is refused. No
// address outside the web reaches the game window, list or not.
TEST_P(WhoMayEnter, TheGameWindowTakesOnlyTheGameSites)
{
    const Navigation &row = GetParam();
    const QString via = QString::fromLatin1(row.name);
    const QString entry = on(row.host, "/play/?via=" + via);
    site.page("/play/", GamePage);
    const QString startingDocument = document(starting(row, entry));
    if (row.from == From::Page) {
        site.page("/home", startingDocument + "<script>fetch('/ready');</script>");
    } else {
        site.page("/frame", startingDocument);
        const QString frame
            = row.from == From::OtherSiteFrame ? on(OtherSite, "/frame") : site.url("/frame");
        site.page("/home",
            document(QStringLiteral("<iframe src=\"%1\" style=\"position:absolute; left:10px;"
                                    " top:80px; width:200px; height:100px; border:0\"></iframe>"
                                    "<script>fetch('/ready');</script>")
                         .arg(frame)));
    }
    StartOptions options;
    options.gameSites = row.gameSites;
    options.launcherStays = row.outcome != Outcome::Enters;
    ASSERT_NO_FATAL_FAILURE(start("/home", "/ready", options));
    const QString kind = QString::fromLatin1(row.kind);
    if (kind == "link" || kind == "top link" || kind == "post") {
        const QPoint click = row.from == From::Page ? QPoint(40, 20) : QPoint(50, 100);
        EXPECT_TRUE(clickInPageUntil(click, [&] {
            return gameWindow() || !where(via).isEmpty() || logged("game entry refused: ");
        })) << describe();
    }

    switch (row.outcome) {
    case Outcome::Enters:
        ASSERT_TRUE(waitUntil([&] { return where(via) == "top"; })) << describe();
        EXPECT_TRUE(waitUntil([&] { return gameShownOverWorkArea(); })) << describe();
        EXPECT_EQ(site.count("POST", "/play/?via=" + via), 0) << "the game loads a plain address";
        break;
    case Outcome::StaysInFrame:
        ASSERT_TRUE(waitUntil([&] { return where(via) == "frame"; })) << describe();
        EXPECT_EQ(gameWindow(), 0u) << describe();
        EXPECT_NE(form1(), 0u) << "the launcher stays";
        break;
    case Outcome::Refused:
        ASSERT_TRUE(waitUntil([&] {
            return logged(QStringLiteral("game entry refused: %1 is not on a game site")
                              .arg(on(row.host, "/play/")));
        })) << installation.logLines().join('\n').toStdString();
        EXPECT_EQ(gameWindow(), 0u) << describe();
        EXPECT_NE(form1(), 0u) << "the launcher stays";
        EXPECT_EQ(site.requestsTo("/play/"), 0) << "nobody loaded the address";
        break;
    }
}

const QString Listed = QStringLiteral("game.invalid");

INSTANTIATE_TEST_SUITE_P(Table, WhoMayEnter,
    testing::Values(Navigation {"ListOtherSiteFrameToItsOwnSite", Listed, From::OtherSiteFrame,
                        "script", OtherSite, Outcome::StaysInFrame},
        Navigation {"ListOtherSiteFrameClickSendsThePage", Listed, From::OtherSiteFrame, "top link",
            OtherSite, Outcome::Refused},
        Navigation {"ListOperatorFrameScript", Listed, From::OperatorFrame, "script", Operator,
            Outcome::Enters},
        Navigation {"ListOperatorFrameClick", Listed, From::OperatorFrame, "link", Operator,
            Outcome::Enters},
        Navigation {"ListPageLink", Listed, From::Page, "link", Operator, Outcome::Enters},
        Navigation {"ListPagePost", Listed, From::Page, "post", Operator, Outcome::Enters},
        Navigation {"ListLoginFrameRedirectsToTheOperator", Listed, From::OtherSiteFrame, "bounce",
            Operator, Outcome::Enters},
        Navigation {"ListedSecondSite", QStringLiteral("game.invalid; localhost"),
            From::OtherSiteFrame, "script", OtherSite, Outcome::Enters},
        Navigation {
            "ListDataFrame", Listed, From::Page, "data frame", Operator, Outcome::StaysInFrame},
        Navigation {"NoListOtherSiteFrameToItsOwnSite", std::nullopt, From::OtherSiteFrame,
            "script", OtherSite, Outcome::Enters},
        Navigation {"NoListDataFrame", std::nullopt, From::Page, "data frame", Operator,
            Outcome::StaysInFrame}),
    [](const testing::TestParamInfo<Navigation> &row) { return std::string(row.param.name); });

class WhileInTheGame : public testing::TestWithParam<bool>, protected PlayerSession
{
};

// An ad put into the hidden launcher page while the player is in the game,
// here a frame and then the page itself going to the operator's entry address,
// leaves the game where it is. Back at server selection, entering works again.
TEST_P(WhileInTheGame, TheHiddenLauncherPageCannotReplaceTheGame)
{
    site.page("/home", plainLauncherPage() + QStringLiteral(R"(<script>
  var done = {};
  setInterval(function () {
    fetch('/ad').then(function (r) { return r.text(); }).then(function (ad) {
      if (!ad || done[ad]) return;
      done[ad] = true;
      if (ad === 'frame') {
        var frame = document.createElement('iframe');
        frame.src = '/play/?via=ad-frame';
        document.body.appendChild(frame);
      } else {
        location.href = '/play/?via=ad-page';
      }
    });
  }, 200);
</script>)"));
    site.page("/ad", "");
    site.page("/play/", reportingGamePage());
    StartOptions options;
    if (GetParam())
        options.gameSites = QStringLiteral("game.invalid");
    ASSERT_NO_FATAL_FAILURE(start("/home", "/loaded", options));
    ASSERT_NO_FATAL_FAILURE(enterPlainGame());
    ASSERT_TRUE(waitUntil([&] { return site.requestsTo("/gamesize") > 0; }));
    const int gameLoads = site.count("GET", "/play/");

    const auto refusals = [&] {
        const QStringList lines = installation.logLines();
        return std::count_if(lines.begin(), lines.end(), [](const QString &line) {
            return line.contains("came from the hidden launcher page");
        });
    };
    site.page("/ad", "frame");
    ASSERT_TRUE(waitUntil([&] { return refusals() == 1; }, 20000))
        << installation.logLines().join('\n').toStdString();
    site.page("/ad", "page");
    ASSERT_TRUE(waitUntil([&] { return refusals() == 2; }, 20000))
        << installation.logLines().join('\n').toStdString();
    EXPECT_TRUE(gameShownOverWorkArea()) << describe();
    EXPECT_EQ(site.count("GET", "/play/"), gameLoads) << "the game was not loaded again";
    EXPECT_EQ(site.requestsTo("/play/"), gameLoads) << "no ad's address was loaded anywhere";

    xinput::click(stripButton(&korvane::game::StripLayout::xuanfuLeft, 59));
    xcb_window_t prompt = 0;
    ASSERT_TRUE(waitUntil([&] { return (prompt = titledWindow(QStringLiteral("选服确认"))); }));
    xinput::key("Return");
    ASSERT_TRUE(waitUntil([&] { return form1() && !gameWindow(); })) << describe();
    ASSERT_NO_FATAL_FAILURE(enterPlainGame());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutGameSites, WhileInTheGame, testing::Bool(),
    [](const testing::TestParamInfo<bool> &row) {
        return row.param ? std::string("GameSites") : std::string("NoGameSites");
    });

} // namespace
