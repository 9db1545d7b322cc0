#include "platform/core/platformrequest.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformRequest, OnlyAForeignPlatformIsReported)
{
    struct Case
    {
        const char *requested;
        bool reported;
    };
    const Case cases[] = {
        {nullptr, false},
        {"", false},
        {"xcb", false},
        {"xcb:nograb", false},
        {"wayland", true},
        {"wayland-egl", true},
        {"wayland;xcb", true}, // Qt would try Wayland first
        {"xcb;wayland", true},
        {"offscreen", true},
        {"xcbx", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested ? c.requested : "(unset)");
        const std::string notice = korvane::foreignPlatformNotice(c.requested);
        EXPECT_EQ(!notice.empty(), c.reported);
        if (c.reported) {
            EXPECT_NE(
                notice.find(std::string("QT_QPA_PLATFORM=") + c.requested), std::string::npos);
            EXPECT_NE(notice.find("X11"), std::string::npos);
            EXPECT_EQ(notice.find('\n'), std::string::npos) << "one line";
        }
    }
}

TEST(PlatformRequest, MissingDisplayMessageSaysWhatIsNeededAndWhy)
{
    const std::string unset = korvane::missingX11DisplayMessage(nullptr);
    EXPECT_NE(
        unset.find("needs an X11 display (XWayland in a Wayland session)"), std::string::npos);
    EXPECT_NE(unset.find("DISPLAY is not set"), std::string::npos);
    EXPECT_EQ(korvane::missingX11DisplayMessage(""), unset);
    const std::string dead = korvane::missingX11DisplayMessage(":97");
    EXPECT_NE(dead.find("cannot open the X display \":97\""), std::string::npos);
}

} // namespace
