#include "base/error.h"
#include "base/picturefile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PngPicture, LoadsAPngWithItsAlpha)
{
    QTemporaryDir dir;
    QImage image(10, 8, QImage::Format_ARGB32);
    image.fill(qRgba(1, 2, 3, 40));
    ASSERT_TRUE(image.save(dir.filePath("p.png"), "PNG"));
    const QImage loaded = korvane::loadPngPicture(dir.filePath("p.png"));
    EXPECT_EQ(loaded.size(), QSize(10, 8));
    EXPECT_EQ(qAlpha(loaded.pixel(3, 3)), 40);
}

TEST(PngPicture, BadFilesRaiseAnErrorNamingTheFileAndTheFault)
{
    QTemporaryDir dir;
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(dir.filePath("real.jpg"), "JPG");
    QFile png(dir.filePath("real.png"));
    image.save(&png, "PNG");
    write("text.png", "not a picture at all");
    {
        QFile whole(dir.filePath("real.png"));
        whole.open(QIODevice::ReadOnly);
        write("cut.png", whole.readAll().left(40));
    }
    QDir(dir.path()).mkdir("folder.png");

    struct Case
    {
        QString file;
        QString fault;
    };
    const Case cases[] = {
        {"absent.png", "文件不存在"},
        {"folder.png", "文件无法读取"},
        {"text.png", "不是有效的 PNG 图片"},
        {"real.jpg", "不是有效的 PNG 图片"},
        {"cut.png", "不是有效的 PNG 图片"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString path = dir.filePath(c.file);
        try {
            korvane::loadPngPicture(path);
            ADD_FAILURE() << "no error raised";
        } catch (const korvane::Error &error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_TRUE(message.contains(path)) << error.what();
            EXPECT_TRUE(message.contains(c.fault)) << error.what();
        }
    }
}

} // namespace
