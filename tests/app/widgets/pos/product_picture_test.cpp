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
        picture.save(root.filePath(u"fuera.png"_s));
        QFile::link(root.filePath(u"fuera.png"_s), images + u"/enlace.png"_s);
        QFile broken(images + u"/roto.png"_s);
        broken.open(QIODevice::WriteOnly);
        broken.write("no es una imagen");
    }
    void TearDown() override { setProductImagesFolder(QString()); }

    QTemporaryDir root;
    QString images;
};

using Kind = ProductPictureSource::Kind;

TEST_F(ProductPictureTest, OneRuleForEmojiAddressesAndFiles)
{
    const QString inside = QDir(images).canonicalPath() + u"/leche.png"_s;
    struct Case
    {
        QString text;
        Kind kind;
        QString location;
    };
    const Case cases[] = {
        {QString(), Kind::none, {}},
        {u"   "_s, Kind::none, {}},
        {u"🥛"_s, Kind::none, {}},
        {u"leche 🥛.png"_s, Kind::none, {}},
        // Trimmed first; the scheme is compared as written.
        {u"  https://cdn.tienda.mx/leche.png  "_s, Kind::address,
         u"https://cdn.tienda.mx/leche.png"_s},
        {u"HTTPS://cdn.tienda.mx/leche.png"_s, Kind::none, {}},
        // Plain http is not loaded.
        {u"http://cdn.tienda.mx/leche.png"_s, Kind::none, {}},
        {images + u"/leche.png"_s, Kind::file, inside},
        {u"leche.png"_s, Kind::file, inside},
        // Anything that leads out of the images folder shows the placeholder.
        {root.filePath(u"fuera.png"_s), Kind::none, {}},
        {images + u"/../fuera.png"_s, Kind::none, {}},
        {u"../fuera.png"_s, Kind::none, {}},
        {images + u"/enlace.png"_s, Kind::none, {}},
        {u"/etc/passwd"_s, Kind::none, {}},
        {images + u"/no-existe.png"_s, Kind::none, {}},
    };
    for (const Case &c : cases) {
        const ProductPictureSource source = ProductPictureSource::of(c.text);
        EXPECT_EQ(source.kind, c.kind) << c.text.toStdString();
        EXPECT_EQ(source.location, c.location) << c.text.toStdString();
    }
}

TEST_F(ProductPictureTest, TheThumbnailShowsThePictureOrThePlaceholder)
{
    ProductThumbnail thumbnail(30);
    thumbnail.resize(80, 80);
    thumbnail.setImage(u"leche.png"_s);
    EXPECT_FALSE(thumbnail.showsPlaceholder());
    for (const QString &text :
         {u"🛒"_s, u"roto.png"_s, root.filePath(u"fuera.png"_s), QString()}) {
        thumbnail.setImage(text);
        EXPECT_TRUE(thumbnail.showsPlaceholder()) << text.toStdString();
        EXPECT_FALSE(thumbnail.grab().isNull());
    }
}

} // namespace
