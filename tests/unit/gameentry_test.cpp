#include "base/inifile.h"
#include "launcher/core/gameentry.h"

#include <QUrl>

#include <gtest/gtest.h>

using korvane::IniFile;
using korvane::launcher::EntryDecision;
using korvane::launcher::EntryRule;
using korvane::launcher::GameSites;
using korvane::launcher::LauncherState;
using korvane::launcher::NavigationPlace;
using korvane::launcher::siteOfHost;

namespace {

const LauncherState ChoosingAServer {true, false};

bool enters(const EntryRule &rule, const QByteArray &url, LauncherState state = ChoosingAServer)
{
    return rule.decide(QUrl::fromEncoded(url), NavigationPlace::Page, state)
        == EntryDecision::Enter;
}

// The entry text as conf.ini gives it, and the navigations it takes into the
// game.
TEST(GameEntry, TheEntryTextFromTheSettingsDecidesEachNavigation)
{
    const struct
    {
        const char *name;
        QByteArray conf;
        QByteArray url; // as the engine gives it: percent-encoded
        bool gameWindowExists;
        bool enters;
    } cases[] = {
        {"missing key: blank, the empty page enters", "[URL]\nHomepage=h\n", "about:blank", true,
            true},
        {"missing key: blank anywhere in the address", "", "http://s.example/?p=blanket", true,
            true},
        {"missing key: an address without it stays", "[URL]\n", "http://s.example/play", true,
            false},
        {"empty value: every address enters", "[URL]\nEnterGame=\n", "http://s.example/login", true,
            true},
        {"empty value: even the empty page", "[URL]\nEnterGame=\n", "about:blank", true, true},
        {"found in a query parameter", "[URL]\nEnterGame=/play/\n",
            "http://s.example/go?to=/play/1", true, true},
        {"found at the end", "[URL]\nEnterGame=/play/\n", "http://s.example/play/", true, true},
        {"letter case differs", "[URL]\nEnterGame=/play/\n", "http://s.example/PLAY/", true, false},
        {"only part of the text", "[URL]\nEnterGame=/play/\n", "http://s.example/play", true,
            false},
        {"Chinese entry text", "[URL]\nEnterGame=进入游戏\n",
            "http://s.example/%E8%BF%9B%E5%85%A5%E6%B8%B8%E6%88%8F?s=1", true, true},
        {"no game window yet", "[URL]\nEnterGame=/play/\n", "http://s.example/play/", false, false},
        {"no game window, empty text", "[URL]\nEnterGame=\n", "http://s.example/", false, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const EntryRule rule = EntryRule::fromSettings(IniFile::fromBytes(test.conf));
        EXPECT_EQ(enters(rule, test.url, {test.gameWindowExists, false}), test.enters)
            << "entry text '" << rule.enterText().toStdString() << "'";
    }
}

// The engine gives addresses percent-encoded; an operator may write the entry
// text either way, with the escapes or with what they stand for.
TEST(GameEntry, TheEntryTextIsFoundEncodedOrDecoded)
{
    const struct
    {
        const char *name;
        QString enterText;
        QByteArray url;
        bool enters;
    } cases[] = {
        {"escape written as escape", "a%20b", "http://s.example/a%20b", true},
        {"escape written as a blank", "a b", "http://s.example/a%20b", true},
        {"blank in the query", "server one", "http://s.example/go?to=server%20one", true},
        {"Chinese written as escapes", "%E8%BF%9B%E5%85%A5", "http://s.example/%E8%BF%9B%E5%85%A5/",
            true},
        {"Chinese written as characters", QStringLiteral("进入"),
            "http://s.example/%E8%BF%9B%E5%85%A5/", true},
        {"a plus is no blank", "a b", "http://s.example/?q=a+b", false},
        {"escapes in the other letter case", "%e8%bf%9b", "http://s.example/%E8%BF%9B", false},
        {"a blank that is not there", "a b", "http://s.example/ab", false},
        {"escaped slash written as a slash", "play/1", "http://s.example/go?to=play%2F1", true},
        {"a percent sign written as an escape", "100%25", "http://s.example/?x=100%25", true},
        {"a percent sign written as itself", "100%", "http://s.example/?x=100%25", true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(enters(EntryRule(test.enterText, GameSites({}, {})), test.url), test.enters)
            << test.url.toStdString();
    }
}

// What reaches the game window: only web addresses, and with GameSites only
// those on the home page's site or a listed one. A frame's navigation off
// those sites stays in its frame; the page's own or a new window's is
// refused. Once in the game, the hidden launcher page enters nothing.
TEST(GameEntry, OnlyWebAddressesOnTheGameSitesReachTheGameWindow)
{
    const QByteArray open = "[URL]\nHomepage=http://127.0.0.1:8080/home\nEnterGame=/play/\n";
    const QByteArray listed = open + "GameSites=game-servers.example.com; 203.0.113.7 ;com;\n";
    const QByteArray subdomain
        = "[URL]\nHomepage=https://login.operator.co.uk/\nEnterGame=/play/\nGameSites=x.test\n";
    const auto CarryOn = EntryDecision::CarryOn;
    const auto Enter = EntryDecision::Enter;
    const auto OffSite = EntryDecision::RefuseOffSite;
    const auto InGame = EntryDecision::RefuseWhileInGame;
    const auto Page = NavigationPlace::Page;
    const auto Frame = NavigationPlace::Frame;
    const auto NewWindow = NavigationPlace::NewWindow;
    const struct
    {
        const char *name;
        QByteArray conf;
        QByteArray url;
        NavigationPlace place;
        EntryDecision expected;
        LauncherState state = ChoosingAServer;
    } cases[] = {
        {"no list: any web site", open, "http://localhost:9/evil?c=/play/", Frame, Enter},
        {"no list: https", open, "https://elsewhere.example/play/", Page, Enter},
        {"no list: a data frame", open, "data:text/html,hi#/play/", Frame, CarryOn},
        {"no list: data as the page", open, "data:text/html,hi#/play/", Page, OffSite},
        {"no list: blob", open, "blob:http://127.0.0.1:8080/9a1b#/play/", NewWindow, OffSite},
        {"no list: javascript", open, "javascript:'/play/'", Page, OffSite},
        {"no list: file", open, "file:///tmp/play/x.html", Frame, CarryOn},
        {"no list: the empty page", "[URL]\nHomepage=http://h/\n", "about:blank", Frame, Enter},
        {"list: the home page's own host", listed, "http://127.0.0.1:9000/play/", Frame, Enter},
        {"list: a listed domain's host", listed, "https://s1.game-servers.example.com/play/", Page,
            Enter},
        {"list: a listed address", listed, "http://203.0.113.7/play/", NewWindow, Enter},
        {"list: another host is no address", listed, "http://localhost:8080/play/", Page, OffSite},
        {"list: its frame stays", listed, "http://localhost:8080/play/", Frame, CarryOn},
        {"list: a look-alike suffix", listed, "http://evilgame-servers.example.com/play/", Page,
            OffSite},
        {"list: a public suffix lets nothing in", listed, "http://anything.com/play/", Page,
            OffSite},
        {"list: the empty page stays out", listed, "about:blank#/play/", Frame, CarryOn},
        {"list: no entry text, no business", listed, "http://localhost:8080/ad", Page, CarryOn},
        {"home page's registrable domain", subdomain, "https://s3.operator.co.uk/play/", Page,
            Enter},
        {"a sibling under the public suffix", subdomain, "https://other.co.uk/play/", Page,
            OffSite},
        {"in the game: its page", open, "http://127.0.0.1:8080/play/", Page, InGame, {true, true}},
        {"in the game: a frame", listed, "http://127.0.0.1:8080/play/", Frame, InGame,
            {true, true}},
        {"no game window yet", listed, "http://127.0.0.1:8080/play/", Page, CarryOn,
            {false, false}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const EntryRule rule = EntryRule::fromSettings(IniFile::fromBytes(test.conf));
        EXPECT_EQ(rule.decide(QUrl::fromEncoded(test.url), test.place, test.state), test.expected)
            << test.url.toStdString();
    }
}

// A site is written as the operator likes; it means one host spelling.
TEST(GameEntry, GameSitesAreReadInOneSpelling)
{
    const GameSites sites(QStringLiteral("http://[::1]:8080/"),
        QStringLiteral(" Game.Example.ORG. ;https://cdn.example.net/x;例子.测试;com;;8.8.8.8"));
    EXPECT_TRUE(sites.restricted());
    EXPECT_EQ(sites.sites(),
        QStringList(
            {"::1", "game.example.org", "cdn.example.net", "xn--fsqu00a.xn--0zwm56d", "8.8.8.8"}));
    EXPECT_EQ(sites.ignored(), QStringList({"com"}));
    EXPECT_TRUE(sites.allows(QUrl("http://[0:0::1]:9/")));
    EXPECT_TRUE(sites.allows(QUrl("http://WWW.game.example.org/")));
    EXPECT_TRUE(sites.allows(QUrl(QStringLiteral("http://a.例子.测试/"))));
    EXPECT_FALSE(sites.allows(QUrl("http://8.8.8.8.example.org/")));
    EXPECT_FALSE(sites.allows(QUrl("ftp://game.example.org/")));

    const GameSites onlySemicolons(QStringLiteral("http://h.example/"), QStringLiteral(" ; ;"));
    EXPECT_FALSE(onlySemicolons.restricted()) << "nothing listed is no list";
    const GameSites onlySuffixes(QStringLiteral("http://h.example/"), QStringLiteral("co.uk"));
    EXPECT_TRUE(onlySuffixes.restricted()) << "an operator who lists means to restrict";
    EXPECT_EQ(onlySuffixes.sites(), QStringList({"h.example"}));
}

TEST(GameEntry, TheSiteOfAHostIsItsRegistrableDomain)
{
    const struct
    {
        QString host;
        QString site;
    } cases[] = {
        {"a.b.example.com", "example.com"},
        {"www.example.co.uk", "example.co.uk"},
        {"example.co.uk", "example.co.uk"},
        {"localhost", "localhost"},
        {"127.0.0.1", "127.0.0.1"},
        {"user.github.io", "user.github.io"},
        {"", ""},
    };
    for (const auto &test : cases)
        EXPECT_EQ(siteOfHost(test.host), test.site) << test.host.toStdString();
}

} // namespace
