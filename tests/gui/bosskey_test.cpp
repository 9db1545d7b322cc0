#include "browser/webbrowser.h"
#include "game/Unit2.h"
#include "mainform/Unit6.h"
#include "support/waiting.h"
#include "support/xinput.h"
#include "ui/picture.h"

#include <QWebEnginePage>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The boss key must not leave the game's sound giving the player away.
TEST(BossKey, MutesThePageWhileHiddenAndGivesTheSoundBack)
{
    TForm6 form6;
    TForm2 form2;
    form6.adoptWindow(&form2);
    form2.show();
    ASSERT_TRUE(waitUntil([&] { return form2.isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return form2.windowHandle()->isExposed(); }));
    ASSERT_FALSE(form2.WebBrowser1->page()->isAudioMuted());

    // The strip's button as the player uses it: the pointer over the plain
    // picture brings up its highlighted twin, which takes the click.
    const QPoint button = form2.BossKeyImage->mapToGlobal(form2.BossKeyImage->rect().center());
    xinput::moveTo(button);
    ASSERT_TRUE(waitUntil([&] { return form2.BossKeyImageHL->isVisible(); }));
    xinput::click(button);
    ASSERT_TRUE(waitUntil([&] { return !form2.isVisible(); }));
    EXPECT_FALSE(form2.isVisible());
    EXPECT_FALSE(form6.isVisible());
    EXPECT_TRUE(form2.WebBrowser1->page()->isAudioMuted());

    // F10 while the game is hidden brings it back.
    xinput::key(QStringLiteral("F10"));
    ASSERT_TRUE(waitUntil([&] { return form2.isVisible(); }));
    EXPECT_TRUE(form2.isVisible());
    EXPECT_TRUE(form6.isVisible());
    EXPECT_FALSE(form2.WebBrowser1->page()->isAudioMuted());
}

} // namespace
