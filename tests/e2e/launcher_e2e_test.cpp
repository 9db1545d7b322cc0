/*
 * Runs the program on a prepared installation and checks its launcher from outside, by window ids,
 * screen pixels, and simulated pointer and key input. The launcher is a pair of windows that must
 * act as one: form1 carries the page and buttons, form3 below it the artwork, while form6 stands
 * for both in the task bar. The fixture writes the artwork and conf.ini, then start() runs the
 * program and records the three ids the tests go on using, so changes to the installation have to
 * come before start(). The table tests repeat the start with faulty settings or a picture missing.
 */
#include "launcher/core/launcherlayout.h"
#include "support/pictures.h"
#include "support/program.h"
#include "support/programwindows.h"
#include "support/waiting.h"
#include "support/xinput.h"
#include "support/xprobe.h"

#include <QImage>
#include <QMouseEvent>
#include <QTcpServer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace korvane::launcher;

const QRect LauncherRect(QPoint(0, 0), LauncherSize);
const QColor ArtworkColour(30, 60, 120);
const QRect TransparentSquare(20, 20, 100, 100);
const QPoint OnArtwork(200, 300);
const QPoint InPage(400, 300);
const QPoint CloseButton = CloseButtonAt + QPoint(14, 15);
const QPoint MinimizeButton = MinimizeButtonAt + QPoint(13, 13);

// Opaque artwork with one fully transparent square.
QByteArray testArtwork()
{
    QImage image(LauncherRect.size(), QImage::Format_ARGB32);
    image.fill(ArtworkColour);
    // QRect's bottom() and right() are the last pixels inside, here 20 + 100 - 1 = 119, so the
    // loops need <= to clear the full 100 by 100 square.
    for (int y = TransparentSquare.top(); y <= TransparentSquare.bottom(); ++y) {
        for (int x = TransparentSquare.left(); x <= TransparentSquare.right(); ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    return pngBytes(image);
}

QRgb buttonPixel(const QString &resource, QPoint at)
{
    return QImage(resource).convertToFormat(QImage::Format_ARGB32).pixel(at);
}

// Compares each colour channel on its own and ignores alpha. Against the artwork's red of 30, a
// reading of 41 still matches and 42 does not.
bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) < 12 && qAbs(qGreen(a) - qGreen(b)) < 12
        && qAbs(qBlue(a) - qBlue(b)) < 12;
}

class Launcher : public testing::Test
{
protected:
    void SetUp() override
    {
        installation.writeFile("Resource/Login.png", testArtwork());
        installation.writeFile("conf.ini", "[URL]\nHomepage=about:blank\n");
    }

    // Returns once the artwork is on the screen: the backdrop has been drawn
    // and shaped, so presses go where its pixels are.
    void start()
    {
        // The installation must be complete by now. A failed wait below leaves only start()
        // itself, so a test that must not go on without windows wraps the call in
        // ASSERT_NO_FATAL_FAILURE.
        program = std::make_unique<ProgramRun>(installation);
        ASSERT_TRUE(waitUntil(
            [&] { return findWindows() && near(x.screenPixel(OnArtwork), ArtworkColour.rgb()); },
            20000))
            << program->output().toStdString();
    }

    // Looks all three ids up afresh on each poll, since the windows appear at different moments.
    // The ids of the last poll stay in the fields for the rest of the test.
    bool findWindows()
    {
        ProgramWindows windows(x, program->pid());
        form1 = windows.launcher();
        form3 = windows.backdrop();
        form6 = windows.mainForm();
        return form1 && form3 && x.isViewable(form6);
    }

    bool pairAt(QPoint topLeft)
    {
        return x.geometry(form1).topLeft() == topLeft && x.geometry(form3).topLeft() == topLeft;
    }

    // Both where the pointer's way took them, within the pixel that the window
    // manager's move may round.
    bool pairMovedTogetherTo(QPoint topLeft)
    {
        // The one pixel of tolerance applies to the target only; the two windows must agree
        // exactly. For a target of (100, 60), both at (101, 60) pass, but one at (101, 60) and the
        // other at (100, 60) fail.
        const QPoint launcher = x.geometry(form1).topLeft();
        return launcher == x.geometry(form3).topLeft() && qAbs(launcher.x() - topLeft.x()) <= 1
            && qAbs(launcher.y() - topLeft.y()) <= 1;
    }

    bool launcherAboveBackdrop()
    {
        const int above = x.stackingIndex(form1);
        const int below = x.stackingIndex(form3);
        // A negative index counts as not stacked. Without those checks a backdrop at -1 would pass
        // as lying below the launcher.
        return above >= 0 && below >= 0 && above > below;
    }

    bool pairViewable() { return x.isViewable(form1) && x.isViewable(form3); }

    // Members are destroyed in reverse order, so the program's run ends before the installation it
    // was given goes away.
    Installation installation;
    XProbe x;
    std::unique_ptr<ProgramRun> program;
    xcb_window_t form1 = 0, form3 = 0, form6 = 0;
};

TEST_F(Launcher, StartsAtTheTopLeftCornerAboveItsBackdropWithoutTaskBarEntries)
{
    start();
    EXPECT_EQ(x.geometry(form1), LauncherRect);
    EXPECT_EQ(x.geometry(form3), LauncherRect);
    EXPECT_TRUE(waitUntil([&] { return launcherAboveBackdrop(); }));
    // Comparing the whole list also catches an extra entry for either launcher window, not just a
    // missing one for form6.
    EXPECT_EQ(x.taskBarEntriesOf(program->pid()), QList<xcb_window_t> {form6});
}

TEST_F(Launcher, PressesGoWhereThePixelsAre)
{
    // A window of someone else's under the launcher's transparent corner.
    QWidget beneath;
    int pressesBeneath = 0;
    struct Witness : QObject
    {
        int *count;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::MouseButtonPress)
                ++*count;
            // False lets the event travel on to the widget; the filter only counts.
            return false;
        }
    } witness;
    witness.count = &pressesBeneath;
    beneath.installEventFilter(&witness);
    beneath.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    beneath.setGeometry(0, 0, 300, 300);
    // Shown before the launcher starts, so that the launcher comes up over it and the press has to
    // pass through the hole to arrive here.
    beneath.show();
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(beneath.winId()); }));

    start();
    ASSERT_TRUE(waitUntil([&] { return launcherAboveBackdrop(); }));
    EXPECT_EQ(xinput::windowUnderPointer(InPage), form1);
    EXPECT_EQ(xinput::windowUnderPointer(CloseButton - QPoint(0, 8)), form1);
    EXPECT_EQ(xinput::windowUnderPointer(MinimizeButton), form1);
    EXPECT_EQ(xinput::windowUnderPointer(OnArtwork), form3);

    xinput::click(TransparentSquare.center());
    EXPECT_TRUE(waitUntil([&] { return pressesBeneath == 1; }));
    EXPECT_EQ(xinput::windowUnderPointer(TransparentSquare.center()), beneath.winId());
}

TEST_F(Launcher, DraggingThePictureMovesBothWindows)
{
    start();
    const QPoint way(100, 60);
    xinput::drag(OnArtwork, OnArtwork + way);
    // The drag runs from (200, 300) to (300, 360), which should take both windows from (0, 0) to
    // (100, 60).
    ASSERT_TRUE(waitUntil([&] { return pairMovedTogetherTo(LauncherRect.topLeft() + way); }))
        << "launcher at " << x.geometry(form1).x() << "," << x.geometry(form1).y()
        << ", backdrop at " << x.geometry(form3).x() << "," << x.geometry(form3).y();
    EXPECT_TRUE(waitUntil([&] { return launcherAboveBackdrop(); }));
}

TEST_F(Launcher, CloseButtonHighlightsUnderThePointer)
{
    start();
    const QPoint inFill(14, 25); // inside the button's ellipse, off its glyph
    const QPoint onScreen = CloseButtonAt + inFill;
    const QRgb plain = buttonPixel(":/launcher/CloseButton.png", inFill);
    const QRgb highlighted = buttonPixel(":/launcher/CloseButtonHL.png", inFill);
    // If the two pictures looked alike at this point, the waits below would pass without the
    // button ever changing.
    ASSERT_FALSE(near(plain, highlighted));

    // The plain look has to be seen first, or the highlight found later could not be put down to
    // the pointer's arrival.
    ASSERT_TRUE(waitUntil([&] { return near(x.screenPixel(onScreen), plain); }))
        << std::hex << "screen " << x.screenPixel(onScreen) << " plain " << plain << " highlighted "
        << highlighted << std::dec << " launcher at " << x.geometry(form1).x() << ","
        << x.geometry(form1).y();
    xinput::moveTo(onScreen);
    EXPECT_TRUE(waitUntil([&] { return near(x.screenPixel(onScreen), highlighted); }));
    // Away over the artwork, then off the launcher, as a hand moves.
    xinput::moveTo(onScreen + QPoint(0, 40));
    xinput::moveTo({600, 700});
    EXPECT_TRUE(waitUntil([&] { return near(x.screenPixel(onScreen), plain); }));
}

TEST_F(Launcher, ClosePromptCancelKeepsTheLauncherAndOkEndsTheProgram)
{
    start();
    // Presses the close button and returns the prompt's id, or 0 if none appeared. A lambda that
    // returns a value cannot use ASSERT, so the callers check for 0 themselves.
    auto prompt = [&] {
        xcb_window_t box = 0;
        xinput::click(CloseButton);
        EXPECT_TRUE(waitUntil(
            [&] { return (box = x.viewableWindow(program->pid(), QStringLiteral("退出确认"))); }));
        return box;
    };

    const xcb_window_t first = prompt();
    ASSERT_NE(first, 0u);
    xinput::key("Escape");
    // The prompt is found by its title, so the first one must be gone before the next search,
    // which could otherwise return it again.
    ASSERT_TRUE(waitUntil([&] { return !x.isViewable(first); }));
    EXPECT_TRUE(pairViewable());
    EXPECT_EQ(x.geometry(form1), LauncherRect);

    const xcb_window_t second = prompt();
    ASSERT_NE(second, 0u);
    xinput::key("Return");
    ASSERT_TRUE(program->waitForExit());
    EXPECT_EQ(program->exitCode(), 0);
}

TEST_F(Launcher, MinimiseAndRestoreFromTheTaskBarBringTheSamePairBack)
{
    start();
    ASSERT_TRUE(waitUntil([&] { return launcherAboveBackdrop(); }));
    xinput::click(MinimizeButton);
    ASSERT_TRUE(waitUntil([&] { return !x.isViewable(form1) && !x.isViewable(form3); }));

    x.requestActivate(form6);
    // The ids still date from start(), so this passes only if the very same windows return, not
    // newly created ones.
    ASSERT_TRUE(waitUntil([&] { return pairViewable(); }));
    EXPECT_TRUE(pairAt(LauncherRect.topLeft()));
    EXPECT_TRUE(waitUntil([&] { return launcherAboveBackdrop(); }));
}

// The page is composited onto the screen, whichever way the machine's
// graphics let the engine draw it.
TEST_F(Launcher, ThePageShowsInItsPane)
{
    // Replaces the blank page that SetUp configured. The page's green of 200 is far from the
    // artwork's 60, so bare artwork cannot pass for the page.
    installation.writeFile("conf.ini",
        "[URL]\nHomepage=data:text/html,<body style=\"background:rgb(10,200,30)\"></body>\n");
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(waitUntil([&] { return near(x.screenPixel(InPage), qRgb(10, 200, 30)); }))
        << std::hex << x.screenPixel(InPage);
}

// A port on this machine where nothing listens: a connection is refused.
int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    // Listening without a port number lets the system pick a free one. It is read before the
    // server is destroyed on return, which closes the port again.
    return server.serverPort();
}

// What a player's installation may hold besides a good conf.ini: the
// launcher still comes up and still ends cleanly.
struct FaultyInstallation
{
    const char *name;
    // Called in the test body rather than when the table is built, so a port from closedPort() is
    // picked just before the program starts. An empty array that is not null would still write an
    // empty file.
    std::function<QByteArray()> confIni; // a null array: no conf.ini at all
};

// GoogleTest finds this by the row's namespace and prints the name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const FaultyInstallation &row, std::ostream *os)
{
    *os << row.name;
}

// Launcher is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FaultyInstallations : public Launcher, public testing::WithParamInterface<FaultyInstallation>
{
};

TEST_P(FaultyInstallations, StillShowTheLauncherAndEndCleanly)
{
    const QByteArray confIni = GetParam().confIni();
    if (confIni.isNull())
        installation.removeFile("conf.ini");
    else
        installation.writeFile("conf.ini", confIni);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(pairViewable());

    // Closing the main form ends the program without the prompt that the close button raises.
    x.requestClose(form6);
    ASSERT_TRUE(program->waitForExit()) << program->output().toStdString();
    EXPECT_FALSE(program->crashed());
    EXPECT_EQ(program->exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, FaultyInstallations,
    testing::Values(FaultyInstallation {"NoConfIni", [] { return QByteArray(); }},
        FaultyInstallation {"BinaryGarbage",
            [] {
                QByteArray bytes;
                // 7919 is odd, so each run of 256 bytes holds every byte value once, zeros and
                // line breaks included, starting 0, 239, 222. The bytes are the same on each run,
                // so a failure can be repeated.
                for (int i = 0; i < 4096; ++i)
                    bytes.append(static_cast<char>((i * 7919) % 256));
                return bytes;
            }},
        FaultyInstallation {"UnreachableHomePage",
            [] {
                return QStringLiteral("[URL]\nHomepage=http://127.0.0.1:%1/\n")
                    .arg(closedPort())
                    .toUtf8();
            }},
        FaultyInstallation {"DeadUpdateServer",
            [] {
                // The home page is blank here, so the update server is the only address that
                // refuses the connection.
                return QStringLiteral("[URL]\nHomepage=about:blank\n"
                                      "VersionFile=version.txt\n"
                                      "UpdaterServer=http://127.0.0.1:%1\n"
                                      "[Version]\nCurrent=1.0.0\n")
                    .arg(closedPort())
                    .toUtf8();
            }}),
    [](const testing::TestParamInfo<FaultyInstallation> &row) { return row.param.name; });

// Does not build on Launcher, whose SetUp would write Login.png and whose start() waits for
// windows that must not appear here.
class MissingPicture : public testing::TestWithParam<const char *>
{
};

// Either picture beside the program missing: one error box that names the
// file, which the support log keeps; after it, exit code 1 and no window left.
TEST_P(MissingPicture, GivesOneErrorBoxAndExitCodeOneWithNoWindowLeft)
{
    const QString picture = QString::fromLatin1(GetParam());
    Installation installation;
    installation.removeFile(picture);
    ProgramRun program(installation);
    XProbe x;

    xcb_window_t box = 0;
    ASSERT_TRUE(
        waitUntil([&] { return (box = x.viewableWindow(program.pid(), "Korvane")); }, 20000));
    EXPECT_EQ(x.viewableWindows(program.pid()), QList<xcb_window_t> {box})
        << "only the error box is on the screen";
    const QString boxText = QStringLiteral("error box: 无法打开图片文件 %1：文件不存在。")
                                .arg(installation.filePath(picture));
    EXPECT_TRUE(waitUntil([&] { return installation.logLines().join('\n').contains(boxText); }))
        << installation.logLines().join('\n').toStdString();
    xinput::key("Return");
    ASSERT_TRUE(program.waitForExit());
    EXPECT_FALSE(program.crashed());
    EXPECT_EQ(program.exitCode(), 1);
    // Counted after the program has ended, so a second box raised on the way out would be noticed
    // too.
    EXPECT_EQ(installation.logLines().filter("error box: ").size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, MissingPicture,
    testing::Values("Resource/Login.png", "Resource/Title.png"),
    [](const testing::TestParamInfo<const char *> &row) {
        // Test names may not contain slashes or dots: "Resource/Login.png" becomes "Login.png",
        // then "Login".
        return QString::fromLatin1(row.param).section('/', 1).section('.', 0, 0).toStdString();
    });

} // namespace
