#include "app/core/inifile.h"
#include "launcher/core/gameentry.h"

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
        QString url;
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
            QStringLiteral("http://s.example/进入游戏?s=1"), true, true},
        {"no game window yet", "[URL]\nEnterGame=/play/\n", "http://s.example/play/", false, false},
        {"no game window, empty text", "[URL]\nEnterGame=\n", "http://s.example/", false, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const QString text = entryText(IniFile::fromBytes(test.conf));
        EXPECT_EQ(entersGame(test.url, text, test.gameWindowExists), test.enters)
            << "entry text '" << text.toStdString() << "'";
    }
}

} // namespace
