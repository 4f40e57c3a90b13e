/*
 * Checks, on real files in a temporary folder, which image texts a thumbnail draws as a picture
 * and which make it fall back to its placeholder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "app/widgets/pos/product_picture.h"
#include "app/widgets/pos/product_thumbnail.h"

using namespace Qt::StringLiterals;

namespace {

class ProductPictureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        images = root.filePath(u"images"_s);
        QDir().mkpath(images);
        setProductImagesFolder(images);
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(images + u"/leche.png"_s);
        // A readable picture beside the images folder, not in it.
        picture.save(root.filePath(u"fuera.png"_s));
        // Inside the folder but no picture: reading it fails.
        QDir().mkpath(images + u"/carpeta.png"_s);
        // Named like a picture but holding plain text, so it opens and then fails to decode.
        QFile broken(images + u"/roto.png"_s);
        broken.open(QIODevice::WriteOnly);
        broken.write("no es una imagen");
    }
    // The folder is set outside the fixture, so it is put back before the temporary directory
    // goes.
    void TearDown() override { setProductImagesFolder(QString()); }

    QTemporaryDir root;
    QString images;
};

TEST_F(ProductPictureTest, TheThumbnailShowsThePictureOrThePlaceholder)
{
    ProductThumbnail thumbnail(30);
    thumbnail.resize(80, 80);
    thumbnail.setImage(u"leche.png"_s);
    EXPECT_FALSE(thumbnail.showsPlaceholder());
    // The thumbnail still holds leche.png when the first text arrives, so the placeholder must
    // also replace a picture already shown. grab() renders it, which runs the painting too.
    for (const QString &text :
         {u"🛒"_s, u"roto.png"_s, u"carpeta.png"_s, root.filePath(u"fuera.png"_s), QString()}) {
        thumbnail.setImage(text);
        EXPECT_TRUE(thumbnail.showsPlaceholder()) << text.toStdString();
        EXPECT_FALSE(thumbnail.grab().isNull());
    }
}

} // namespace
