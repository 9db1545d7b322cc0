#include "picturefile.h"

#include "error.h"

#include <QFileInfo>
#include <QImageReader>

namespace korvane {

QImage loadPngPicture(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        throw Error(QStringLiteral("无法打开图片文件 %1：文件不存在。").arg(path));
    if (!file.isFile() || !file.isReadable())
        throw Error(QStringLiteral("无法打开图片文件 %1：文件无法读取。").arg(path));

    QImageReader reader(path, "png");
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.canRead() || !reader.read(&image))
        throw Error(QStringLiteral("无法打开图片文件 %1：不是有效的 PNG 图片。").arg(path));
    return image;
}

} // namespace korvane
