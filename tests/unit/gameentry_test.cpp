#include "base/inifile.h"
#include "launcher/core/gameentry.h"

#include <QUrl>

#include <gtest/gtest.h>

using korvane::IniFile;
using korvane::launcher::entersGame;
using korvane::launcher::entryText;

namespace {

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
        const QString text = entryText(IniFile::fromBytes(test.conf));
        EXPECT_EQ(entersGame(QUrl::fromEncoded(test.url), text, test.gameWindowExists), test.enters)
            << "entry text '" << text.toStdString() << "'";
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
        EXPECT_EQ(entersGame(QUrl::fromEncoded(test.url), test.enterText, true), test.enters)
            << test.url.toStdString();
    }
}

} // namespace
