#include "browser/webbrowser.h"
#include "support/testsite.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QVBoxLayout>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace {

// A page whose every click opens a window that nothing ever sends anywhere.
const char *const OpenerPage = R"(<!DOCTYPE html>
<html><body style="margin:0">
<button id="open" style="position:fixed; left:0; top:0; width:100%; height:100%">open</button>
<script>
document.getElementById('open').addEventListener('click', function () {
  window.open('');
  fetch('/opened');
});
</script>
</body></html>)";

// The pages that stand in for windows opened empty, held by the pane's page
// until they learn where they would go.
class WindowsOpenedEmpty : public testing::Test
{
protected:
    void SetUp() override
    {
        site.page("/opener", OpenerPage);
        site.page("/next", "<!DOCTYPE html><html><body>next</body></html>");
        auto *layout = new QVBoxLayout(&window);
        pane = new korvane::WebBrowser(&window);
        layout->addWidget(pane);
        window.resize(400, 300);
        window.move(40, 40);
        pane->OnNewWindow = [this](const QUrl &url) { sentTo.append(url); };
        bool loaded = false;
        QObject::connect(
            pane->page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
        pane->Navigate(site.url("/opener"));
        window.show();
        ASSERT_TRUE(waitUntil([&] { return loaded; }));
        // Chromium drops input until its first frame is up.
        const QPoint inPage = pane->mapToGlobal(QPoint(100, 100));
        ASSERT_TRUE(waitUntil(
            [&] {
                xinput::click(inPage);
                return waitUntil([&] { return site.requestsTo("/opened") > 0; }, 500);
            },
            20000));
        ASSERT_TRUE(waitUntil([&] { return standIns() > 0; }));
    }

    qsizetype standIns() const
    {
        return pane->page()->findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly).size();
    }

    TestSite site;
    QWidget window;
    korvane::WebBrowser *pane = nullptr;
    QList<QUrl> sentTo;
};

TEST_F(WindowsOpenedEmpty, GoWhenTheirOpenerHasMovedToAnotherDocument)
{
    pane->page()->runJavaScript(QStringLiteral("location.href = '/next'"));
    EXPECT_TRUE(waitUntil([&] { return standIns() == 0; }))
        << standIns() << " stand-ins left after the opener moved";
    EXPECT_TRUE(sentTo.isEmpty());
}

// The pane gives a window ten seconds to be sent somewhere; the test waits for
// its stand-in to go with room to spare.
TEST_F(WindowsOpenedEmpty, GoAfterAWhileWhenNothingSendsThem)
{
    EXPECT_TRUE(waitUntil([&] { return standIns() == 0; }, 30000))
        << standIns() << " stand-ins left";
    EXPECT_EQ(pane->page()->url(), QUrl(site.url("/opener"))) << "the opener stayed";
    EXPECT_TRUE(sentTo.isEmpty());
}

} // namespace
