/*
 * Checks how the text kept for a product picture is sorted into a web address, a file inside the
 * images folder or nothing to load, and how a picked file is copied into that folder. The images
 * folder is a process-wide setting that both functions read, so the fixture points it at a
 * temporary folder before each test and empties it afterwards. Expected file locations are
 * canonical paths, with links resolved.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "app/utils/product_picture_source.h"

using namespace Qt::StringLiterals;

namespace {

class ProductPictureSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        images = root.filePath(u"product_images"_s);
        QDir().mkpath(images);
        setProductImagesFolder(images);
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(images + u"/leche.png"_s);
        picture.save(root.filePath(u"fuera.png"_s));
        // The link lies inside the images folder but its target lies outside, so a check that only
        // compared the start of the path would accept it.
        QFile::link(root.filePath(u"fuera.png"_s), images + u"/enlace.png"_s);
    }
    // The temporary folder is deleted with the fixture, so the setting must not keep pointing at
    // it.
    void TearDown() override { setProductImagesFolder(QString()); }

    QTemporaryDir root;
    QString images;
};

using Kind = ProductPictureSource::Kind;

TEST_F(ProductPictureSourceTest, OneRuleForEmojiAddressesAndFiles)
{
    // The temporary folder may itself be reached through a link, in which case the plain path
    // would differ from the resolved one.
    const QString inside = QDir(images).canonicalPath() + u"/leche.png"_s;
    struct Case
    {
        QString text;
        Kind kind;
        // Empty whenever the kind is none.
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
        // Plain http, other schemes and network shares are not loaded.
        {u"http://cdn.tienda.mx/leche.png"_s, Kind::none, {}},
        {u"ftp://cdn.tienda.mx/leche.png"_s, Kind::none, {}},
        {u"//servidor/fotos/leche.png"_s, Kind::none, {}},
        {u"\\\\servidor\\fotos\\leche.png"_s, Kind::none, {}},
        {images + u"/leche.png"_s, Kind::file, inside},
        {u"leche.png"_s, Kind::file, inside},
        // Anything that leads out of the images folder shows the placeholder.
        {root.filePath(u"fuera.png"_s), Kind::none, {}},
        {images + u"/../fuera.png"_s, Kind::none, {}},
        {u"../fuera.png"_s, Kind::none, {}},
        {images + u"/enlace.png"_s, Kind::none, {}},
        {u"/etc/passwd"_s, Kind::none, {}},
        {u"C:\\fotos\\leche.png"_s, Kind::none, {}},
        {images + u"/no-existe.png"_s, Kind::none, {}},
        {images, Kind::none, {}},
    };
    for (const Case &c : cases) {
        const ProductPictureSource source = ProductPictureSource::of(c.text);
        EXPECT_EQ(source.kind, c.kind) << c.text.toStdString();
        EXPECT_EQ(source.location, c.location) << c.text.toStdString();
    }
    // Against another folder, the same file is outside.
    EXPECT_EQ(ProductPictureSource::of(images + u"/leche.png"_s, root.filePath(u"otra"_s)).kind,
              Kind::none);
    // Without an images folder a bare file name has nothing to be resolved against.
    EXPECT_EQ(ProductPictureSource::of(u"leche.png"_s, QString()).kind, Kind::none);
}

TEST_F(ProductPictureSourceTest, APickedFileIsCopiedIntoThePrivateFolder)
{
    // The folder does not exist yet: the first copy makes it.
    const QString folder = root.filePath(u"nuevas/product_images"_s);
    setProductImagesFolder(folder);
    const QString copy = importPickedProductPicture(root.filePath(u"fuera.png"_s));
    EXPECT_TRUE(copy.startsWith(folder + u'/'));
    EXPECT_TRUE(copy.endsWith(u".png"_s));
    // Reading the copy back as a 40 by 20 picture shows that the content arrived, not just a file
    // with the right name.
    EXPECT_EQ(QImage(copy).size(), QSize(40, 20));
    EXPECT_EQ(ProductPictureSource::of(copy).kind, Kind::file);
#ifdef Q_OS_UNIX
    // Nothing for the group or others; the copy is not executable.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The owner's execute bit is checked for the copy only, since a folder needs that bit to be
    // entered.
    EXPECT_EQ(QFileInfo(copy).permissions() & (others | QFileDevice::ExeUser), 0);
    EXPECT_EQ(QFileInfo(folder).permissions() & others, 0);
#endif
    // Each pick is a new file; the extension is kept in lower case and cleaned.
    QFile::copy(root.filePath(u"fuera.png"_s), root.filePath(u"Foto.J$PG"_s));
    // The extension J$PG is lowered to j$pg and loses the dollar sign, which leaves jpg.
    const QString second = importPickedProductPicture(root.filePath(u"Foto.J$PG"_s));
    EXPECT_NE(second, copy);
    EXPECT_TRUE(second.endsWith(u".jpg"_s)) << second.toStdString();

    // A missing file and a folder in place of a file are both reported by an exception, so the
    // caller never gets the path of a copy that was not made.
    EXPECT_THROW(importPickedProductPicture(root.filePath(u"no-existe.png"_s)), std::runtime_error);
    EXPECT_THROW(importPickedProductPicture(images), std::runtime_error);
}

} // namespace
