#include "browser/gamekeyfilter.h"
#include "browser/webbrowser.h"
#include "support/testsite.h"
#include "support/waiting.h"
#include "support/xinput.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QShortcut>
#include <QTcpServer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A game page: it reports the keys it sees and whether its focus ever left,
// and takes every key unless it is told to let them through.
const char *const GamePage = R"(<!DOCTYPE html>
<html><body style="margin:0">
<canvas id="game" tabindex="0" style="display:block;width:100%;height:100vh;background:#123"></canvas>
<script>
window.keys = [];
window.pressed = false;
window.focusLeft = false;
var letThrough = location.hash === "#let-through";
window.addEventListener("keydown", function (event) {
  if (["Control", "Shift", "Alt", "Meta"].indexOf(event.key) >= 0) return;
  keys.push((event.ctrlKey ? "Ctrl+" : "") + event.key);
  if (!letThrough) event.preventDefault();
}, true);
window.addEventListener("mousedown", function () { pressed = true; }, true);
window.addEventListener("blur", function () { focusLeft = true; }, true);
</script>
</body></html>)";

// A window holding the game pane and, beside it, a field that is no part of
// the pane.
class GamePaneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        site.page("/game", GamePage);
        auto *layout = new QHBoxLayout(&window);
        pane = new korvane::WebBrowser(&window);
        field = new QLineEdit(&window);
        layout->addWidget(pane, 1);
        layout->addWidget(field);
        window.resize(700, 400);
        window.move(40, 40);
        filter = std::make_unique<korvane::GameKeyFilter>(pane);
    }

    void showPage(const QString &target = "/game")
    {
        bool loaded = false;
        QObject::connect(
            pane->page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
        pane->Navigate(site.url(target));
        window.show();
        ASSERT_TRUE(waitUntil([&] { return loaded && window.isActiveWindow(); }));
        // Chromium drops input until its first frame is up: press until the
        // page reports the press.
        const QPoint inPage = pane->mapToGlobal(QPoint(100, 100));
        ASSERT_TRUE(waitUntil(
            [&] {
                xinput::click(inPage);
                return waitUntil([&] { return evaluate("pressed").toBool(); }, 500);
            },
            20000));
        ASSERT_TRUE(waitUntil([&] { return pageHasFocus(); }));
        evaluate("focusLeft = false");
    }

    QVariant evaluate(const QString &script)
    {
        QVariant result;
        bool done = false;
        pane->page()->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return result;
    }

    QStringList pageKeys()
    {
        QStringList keys;
        const QJsonArray array
            = QJsonDocument::fromJson(evaluate("JSON.stringify(keys)").toString().toUtf8()).array();
        for (const QJsonValue &value : array)
            keys.append(value.toString());
        return keys;
    }

    // Types the key and waits until the page has seen one more key.
    QString typeIntoPage(const QString &key)
    {
        const int before = pageKeys().size();
        xinput::key(key);
        QStringList keys;
        if (!waitUntil([&] { return (keys = pageKeys()).size() > before; }))
            return QString();
        return keys.last();
    }

    bool pageHasFocus()
    {
        return evaluate("document.hasFocus() && document.activeElement.id === 'game'").toBool()
            && pane->isAncestorOf(QApplication::focusWidget());
    }

    std::unique_ptr<QShortcut> windowShortcut(const QKeySequence &sequence, int &activations)
    {
        auto shortcut = std::make_unique<QShortcut>(sequence, &window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut.get(), &QShortcut::activated, [&activations] { ++activations; });
        return shortcut;
    }

    TestSite site;
    QWidget window;
    korvane::WebBrowser *pane = nullptr;
    QLineEdit *field = nullptr;
    std::unique_ptr<korvane::GameKeyFilter> filter;
};

struct OfferedKey
{
    const char *typed; // as xdotool names it
    QKeySequence shortcut;
    const char *seenByPage; // as the page names it
};

TEST_F(GamePaneTest, OfferedKeysReachThePageAheadOfWindowShortcuts)
{
    const OfferedKey keys[] = {
        {"Tab", QKeySequence(Qt::Key_Tab), "Tab"},
        {"Return", QKeySequence(Qt::Key_Return), "Enter"},
        {"BackSpace", QKeySequence(Qt::Key_Backspace), "Backspace"},
        {"Delete", QKeySequence(Qt::Key_Delete), "Delete"},
        {"Left", QKeySequence(Qt::Key_Left), "ArrowLeft"},
        {"Right", QKeySequence(Qt::Key_Right), "ArrowRight"},
        {"Up", QKeySequence(Qt::Key_Up), "ArrowUp"},
        {"Down", QKeySequence(Qt::Key_Down), "ArrowDown"},
        {"ctrl+s", QKeySequence(Qt::CTRL | Qt::Key_S), "Ctrl+s"},
        {"ctrl+z", QKeySequence(Qt::CTRL | Qt::Key_Z), "Ctrl+z"},
        {"ctrl+F5", QKeySequence(Qt::CTRL | Qt::Key_F5), "Ctrl+F5"},
        {"ctrl+KP_Left", QKeySequence(Qt::CTRL | Qt::Key_Left), "Ctrl+ArrowLeft"},
    };
    showPage();
    for (const OfferedKey &key : keys) {
        SCOPED_TRACE(key.typed);
        int activations = 0;
        const auto shortcut = windowShortcut(key.shortcut, activations);
        EXPECT_EQ(typeIntoPage(key.typed), key.seenByPage);
        EXPECT_EQ(activations, 0);
        EXPECT_TRUE(pageHasFocus());
        EXPECT_FALSE(evaluate("focusLeft").toBool());
    }
}

TEST_F(GamePaneTest, TabWithoutAShortcutStaysInThePage)
{
    showPage();
    for (const char *key : {"Tab", "shift+Tab", "Tab"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(typeIntoPage(key), "Tab");
        EXPECT_TRUE(pageHasFocus());
    }
    EXPECT_FALSE(evaluate("focusLeft").toBool());
}

// Counts the key presses the view hands back to its parent for a key the
// page did not use.
class HandedBackKeys : public QObject
{
public:
    int count = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && !event->spontaneous())
            ++count;
        return false;
    }
};

TEST_F(GamePaneTest, AnOfferedKeyThePageLeavesUnusedSkipsTheShortcutToo)
{
    showPage("/game#let-through");
    int activations = 0;
    const auto shortcut = windowShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), activations);
    HandedBackKeys handedBack;
    window.installEventFilter(&handedBack);

    EXPECT_EQ(typeIntoPage("ctrl+s"), "Ctrl+s");
    ASSERT_TRUE(waitUntil([&] { return handedBack.count > 0; }));
    EXPECT_EQ(activations, 0);
}

struct PassedKey
{
    const char *typed;
    QKeySequence shortcut;
};

TEST_F(GamePaneTest, KeysThatAreNotOfferedGoToTheirShortcuts)
{
    const PassedKey keys[] = {
        {"F6", QKeySequence(Qt::Key_F6)},
        {"F5", QKeySequence(Qt::Key_F5)},
        {"q", QKeySequence(Qt::Key_Q)},
        {"KP_Left", QKeySequence(Qt::Key_Left)},
    };
    showPage();
    for (const PassedKey &key : keys) {
        SCOPED_TRACE(key.typed);
        int activations = 0;
        const auto shortcut = windowShortcut(key.shortcut, activations);
        xinput::key(key.typed);
        EXPECT_TRUE(waitUntil([&] { return activations == 1; }));
    }
    // Nothing is dropped: without a shortcut the page gets them.
    EXPECT_EQ(typeIntoPage("q"), "q");
    EXPECT_EQ(typeIntoPage("KP_Left"), "ArrowLeft");
}

TEST_F(GamePaneTest, KeysOutsideThePaneAreLeftAlone)
{
    showPage();
    int activations = 0;
    const auto shortcut = windowShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), activations);
    xinput::click(field->mapToGlobal(field->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    const int pageKeysBefore = pageKeys().size();

    xinput::key("ctrl+s");
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }));
    xinput::key("x");
    EXPECT_TRUE(waitUntil([&] { return field->text() == "x"; }));
    EXPECT_EQ(pageKeys().size(), pageKeysBefore);
}

TEST_F(GamePaneTest, WhileThePaneLoadsNoKeyIsOffered)
{
    // A server that takes the connection and never answers keeps the load going.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    int activations = 0;
    const auto shortcut = windowShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), activations);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    pane->Navigate(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    ASSERT_TRUE(waitUntil([&] { return pane->Busy(); }));
    pane->setFocus();
    ASSERT_TRUE(waitUntil([&] { return pane->isAncestorOf(QApplication::focusWidget()); }));

    xinput::key("ctrl+s");
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }));
    EXPECT_TRUE(pane->Busy());
    pane->stop();
}

} // namespace
