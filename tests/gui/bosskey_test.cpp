#include "app/Unit6.h"
#include "browser/webbrowser.h"
#include "game/Unit2.h"
#include "support/waiting.h"

#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace {

// The boss key must not leave the game's sound giving the player away.
TEST(BossKey, MutesThePageWhileHiddenAndGivesTheSoundBack)
{
    TForm6 form6;
    TForm2 form2;
    form2.show();
    ASSERT_TRUE(waitUntil([&] { return form2.isVisible(); }));
    ASSERT_FALSE(form2.WebBrowser1->page()->isAudioMuted());

    form2.BossKeyImageHLClick();
    EXPECT_FALSE(form2.isVisible());
    EXPECT_FALSE(form6.isVisible());
    EXPECT_TRUE(form2.WebBrowser1->page()->isAudioMuted());

    form2.RestoreFromTray();
    EXPECT_TRUE(form2.isVisible());
    EXPECT_TRUE(form6.isVisible());
    EXPECT_FALSE(form2.WebBrowser1->page()->isAudioMuted());
}

} // namespace
