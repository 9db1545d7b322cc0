#include "app/application.h"

#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

// ctest reads this exit status as "skipped".
constexpr int skippedExitCode = 77;

int main(int argc, char *argv[])
{
    if (!KORVANE_WITH_X11_GLUE) {
        // What these tests look at is what the X11 glue tells the X server;
        // the do-nothing twins tell it nothing.
        std::fputs("skipped: built without the X11 glue (KORVANE_X11=OFF)\n", stderr);
        return skippedExitCode;
    }
    // Pages, cookies and caches of the tests stay out of the developer's home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + "/state").toUtf8());

    testing::InitGoogleTest(&argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    korvane::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
