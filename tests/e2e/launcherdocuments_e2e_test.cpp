#include "launcher/core/launcherlayout.h"
#include "support/pictures.h"
#include "support/playersession.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// The launcher page: blue, with a link over the whole pane to the document.
const QString HomePage = QStringLiteral(R"(<!doctype html><html>
<body style="margin:0; background:#0000ff">
<a href="/document" style="position:fixed; left:0; top:0; width:100%; height:100%"></a>
<script>addEventListener('load', function () { fetch('/loaded'); });</script>
</body></html>)");

QByteArray redPicture()
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::red);
    return pngBytes(image);
}

struct Document
{
    const char *name;
    std::function<QByteArray()> body;
    const char *contentType;
    QRgb shown; // what the pane shows of it in its middle
};

void PrintTo(const Document &row, std::ostream *os)
{
    *os << row.name;
}

class NonHtmlDocument : public testing::TestWithParam<Document>, protected PlayerSession
{
};

// A document that is not HTML is left as the browser shows it, and the
// navigation after it is still examined: going back to the launcher page,
// whose address holds the entry text, enters the game. The program's own
// load of that address at start was not the page's, and entered nothing.
TEST_P(NonHtmlDocument, IsShownAsItIsAndTheNextNavigationIsExamined)
{
    const Document &row = GetParam();
    site.page("/home", HomePage);
    TestSite::Answer document;
    document.body = row.body();
    document.contentType = QString::fromLatin1(row.contentType);
    site.answer("/document", document);
    StartOptions options;
    options.enterGame = QStringLiteral("room=entry");
    ASSERT_NO_FATAL_FAILURE(start("/home?room=entry", "/loaded", options));
    EXPECT_EQ(gameWindow(), 0u);

    const QPoint middle = korvane::launcher::BrowserPane.center();
    const auto showing = [&](QRgb colour) {
        const QRgb seen = x.screenPixel(middle);
        return qAbs(qRed(seen) - qRed(colour)) + qAbs(qGreen(seen) - qGreen(colour))
            + qAbs(qBlue(seen) - qBlue(colour))
            < 30;
    };
    ASSERT_TRUE(clickInPageUntil(middle - korvane::launcher::BrowserPane.topLeft(),
        [&] { return waitUntil([&] { return showing(row.shown); }, 2000); }))
        << "the document never showed: " << describe();
    EXPECT_EQ(site.count("GET", "/document"), 1);
    EXPECT_NE(form1(), 0u) << "the launcher stays";

    // The mouse's back button.
    EXPECT_TRUE(xinput::clickUntil(
        middle, [&] { return gameWindow() && !form1(); }, 8, 2000))
        << "going back did not enter the game: " << describe();
}

INSTANTIATE_TEST_SUITE_P(Table, NonHtmlDocument,
    testing::Values(Document {"Picture", redPicture, "image/png", qRgb(255, 0, 0)},
        Document {"TextFile", [] { return QByteArray("notes for the player\n"); },
            "text/plain; charset=utf-8", qRgb(255, 255, 255)}),
    [](const testing::TestParamInfo<Document> &row) { return std::string(row.param.name); });

} // namespace
