#pragma once

#include "launcher/core/gameentry.h"
#include "ui/formreference.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace korvane {
class Picture;
}
class QUrl;
namespace korvane {
class WebBrowser;
}

// The launcher: a colour-keyed window in which only the operator's page and
// the close and minimise buttons are seen and take input; the backdrop behind
// it shows the artwork.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    TForm1();

    // Shows the form, or raises it when it is already shown.
    void showAndRaise();

    korvane::Picture *Image1;
    korvane::WebBrowser *WebBrowser1;
    korvane::Picture *CloseButtonImage;
    korvane::Picture *CloseButtonImageHL;
    korvane::Picture *MinimizeButtonImage;
    korvane::Picture *MinimizeButtonImageHL;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void CloseButtonImageClick();
    void MinimizeButtonImageClick();
    void FormPaint();
    void WebBrowser1BeforeNavigate2(
        const QUrl &url, korvane::launcher::NavigationPlace place, bool &cancel);
    void WebBrowser1DocumentComplete();
    void paintButtonBackgrounds(QPainter &painter);
    void applyShape();

    korvane::FormReference<TForm1> m_reference;
    QString m_homepage;
    std::optional<korvane::launcher::EntryRule> m_entryRule;
    // From an entry until the launcher shows again for server selection.
    bool m_inGame = false;
    // Drawn from the launcher picture once; every paint shows it again.
    QImage m_backdrop;
    QRegion m_backdropPixels;
};

extern TForm1 *Form1;
