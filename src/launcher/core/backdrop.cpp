#include "backdrop.h"

#include <QPainter>
#include <QVector>

namespace korvane::launcher {

QImage buildBackdrop(const QImage &picture)
{
    QImage backdrop(LauncherSize, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(Qt::transparent);
    QPainter painter(&backdrop);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, picture);
    return backdrop;
}

QRegion backdropRegion(const QRect &browser, const QRect &minimizeButton, const QRect &closeButton)
{
    QRegion region(QRect(QPoint(0, 0), LauncherSize));
    region = region.xored(QRegion(browser));
    region = region.xored(QRegion(minimizeButton, QRegion::Ellipse));
    region = region.xored(QRegion(closeButton, QRegion::Ellipse));
    return region;
}

QRegion visiblePixels(const QImage &image, const QPoint &offset)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Built as y-x bands: each row's runs, with equal neighbouring rows merged,
    // which is what QRegion::setRects expects and keeps the region small.
    QVector<QRect> rects;
    QVector<QRect> previousRow;
    int bandStart = 0;
    auto closeBand = [&](int rowEnd) {
        for (const QRect &run : std::as_const(previousRow))
            rects.append(
                QRect(run.left(), bandStart, run.width(), rowEnd - bandStart).translated(offset));
    };
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        QVector<QRect> row;
        for (int x = 0; x < argb.width();) {
            if (qAlpha(line[x]) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < argb.width() && qAlpha(line[x]) != 0)
                ++x;
            row.append(QRect(start, 0, x - start, 1));
        }
        if (row != previousRow) {
            closeBand(y);
            previousRow = row;
            bandStart = y;
        }
    }
    closeBand(argb.height());
    QRegion region;
    region.setRects(rects.constData(), rects.size());
    return region;
}

} // namespace korvane::launcher
