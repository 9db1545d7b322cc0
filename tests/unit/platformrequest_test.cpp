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

TEST(PlatformRequest, AWaylandSessionIsToldByItsTypeOrItsDisplay)
{
    struct Case
    {
        const char *sessionType;
        const char *waylandDisplay;
        bool wayland;
    };
    const Case cases[] = {
        {nullptr, nullptr, false}, {"x11", nullptr, false}, {"x11", "", false},
        {"tty", nullptr, false}, {"", "", false}, {"wayland", nullptr, true}, {"wayland", "", true},
        {nullptr, "wayland-0", true},
        {"x11", "wayland-0", true}, // a Wayland display is there all the same
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sessionType ? c.sessionType : "(unset)") + " / "
            + (c.waylandDisplay ? c.waylandDisplay : "(unset)"));
        EXPECT_EQ(korvane::isWaylandSession(c.sessionType, c.waylandDisplay), c.wayland);
    }
}

} // namespace
