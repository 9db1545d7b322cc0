#include "support/playersession.h"
#include "support/waiting.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

const QString GamePage = QStringLiteral("<!doctype html><html><body>the game</body></html>");

// Each way a page can start a navigation, drawn as a big block at the top
// left of its document where a click finds it, or as a script that needs none.
QString navigation(const QString &kind, const QString &target)
{
    const QString block = QStringLiteral(
        "style=\"position:absolute; left:0; top:0; width:150px; height:60px; display:block\"");
    if (kind == "link")
        return QStringLiteral("<a %1 href=\"%2\">go</a>").arg(block, target);
    if (kind == "post") {
        return QStringLiteral("<form method=\"post\" action=\"%2\">"
                              "<input type=\"hidden\" name=\"secret\" value=\"42\">"
                              "<button %1>go</button></form>")
            .arg(block, target);
    }
    if (kind == "script while loading")
        return QStringLiteral("<script>location.href = '%1';</script>").arg(target);
    return QStringLiteral("<script>addEventListener('load', function () {"
                          " setTimeout(function () { location.href = '%1'; }, 300); });</script>")
        .arg(target);
}

QString document(const QString &body, bool reportsReady)
{
    return QStringLiteral("<!doctype html><html><body style=\"margin:0\">%1%2</body></html>")
        .arg(body,
            reportsReady ? "<script>addEventListener('load', function () { fetch('/ready'); });"
                           "</script>"
                         : "");
}

class LauncherPage : public testing::Test, protected PlayerSession
{
};

// Every navigation that the launcher page starts, in its own document or in a
// frame, by a click or by a script, is examined: one to the entry address
// enters the game with a plain GET of it and leaves the launcher where it
// was. A server's redirect is the server's, not the page's, and is followed.
TEST_F(LauncherPage, EveryNavigationThePageStartsIsExaminedForTheEntry)
{
    const struct
    {
        const char *name;
        const char *kind;
        bool inFrame;
        QPoint click; // in the launcher's page; none for a script
        bool viaRedirect = false;
    } cases[] = {
        {"link in the page", "link", false, {40, 20}},
        {"form posted in the page", "post", false, {40, 20}},
        {"script in the page", "script", false, {}},
        {"link in a frame", "link", true, {50, 100}},
        {"form posted in a frame", "post", true, {50, 100}},
        {"script in a frame", "script", true, {}},
        {"script in a frame while it loads", "script while loading", true, {}},
        {"server redirect after a link", "link", false, {40, 20}, true},
    };
    site.page("/play/", GamePage);
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const QString name = QString::fromLatin1(test.name).replace(' ', '-');
        const QString entry = "/play/?via=" + name;
        QString target = entry;
        if (test.viaRedirect) {
            target = "/bounce/" + name;
            TestSite::Answer bounce;
            bounce.status = 302;
            bounce.headers.insert("Location", site.url(entry));
            site.answer(target, bounce);
        }
        const QString home = "/home/" + name;
        if (test.inFrame) {
            site.page("/frame/" + name, document(navigation(test.kind, target), false));
            site.page(home,
                document("<iframe src=\"/frame/" + name
                        + "\" style=\"position:absolute; left:10px; top:80px; width:200px;"
                          " height:100px; border:0\"></iframe>",
                    true));
        } else {
            site.page(home, document(navigation(test.kind, target), true));
        }

        // A script may enter before the launcher is seen.
        StartOptions options;
        options.launcherStays = !test.click.isNull();
        start(home, "/ready", options);
        if (!test.click.isNull()) {
            EXPECT_TRUE(clickInPageUntil(
                test.click, [&] { return gameWindow() || site.count("GET", entry) > 0; }));
        }
        if (test.viaRedirect) {
            EXPECT_TRUE(waitUntil([&] { return site.count("GET", entry) == 1; }));
            EXPECT_NE(form1(), 0u) << "the launcher stays";
            EXPECT_EQ(gameWindow(), 0u);
        } else {
            EXPECT_TRUE(waitUntil([&] { return gameShownOverWorkArea(); })) << describe();
            EXPECT_TRUE(waitUntil([&] { return site.count("GET", entry) == 1; }))
                << "asked " << site.count("GET", entry) << " times";
            EXPECT_EQ(site.count("POST", entry), 0) << "the game loads a plain address";
        }
        program.reset();
    }
}

// The page's own scripts may change its body at any time; each frame that
// finishes loading puts the launcher's styling back.
TEST_F(LauncherPage, AFrameFinishingRestylesTheBody)
{
    site.page("/frame", document("a frame", false));
    site.page("/home", QStringLiteral(R"(<!doctype html><html><body>
<script>
  var framed = false;
  addEventListener('load', function () {
    fetch('/ready');
    setTimeout(function () {
      var style = document.body.style;
      style.width = '900px'; style.height = '700px';
      style.overflow = 'scroll'; style.border = '5px solid red';
      var frame = document.createElement('iframe');
      frame.onload = function () { framed = true; };
      frame.src = '/frame';
      document.body.appendChild(frame);
    }, 800);
  });
  setInterval(function () {
    var style = document.body.style;
    fetch('/report?framed=' + framed + '&width=' + style.width + '&height=' + style.height +
          '&overflow=' + style.overflow + '&border=' + style.borderStyle);
  }, 150);
</script></body></html>)"));
    start("/home", "/ready");
    const auto report
        = [&](const char *key) { return QUrlQuery(site.lastQuery("/report")).queryItemValue(key); };
    ASSERT_TRUE(waitUntil([&] { return report("framed") == "true"; }));
    // Reports sent after the frame's load event carry what it left.
    ASSERT_TRUE(waitUntil([&] { return report("width") != "900px"; }, 3000))
        << "still " << site.lastQuery("/report").toStdString();
    EXPECT_EQ(report("width"), "560px");
    EXPECT_EQ(report("height"), "340px");
    EXPECT_EQ(report("overflow"), "hidden");
    EXPECT_EQ(report("border"), "none");
}

} // namespace
