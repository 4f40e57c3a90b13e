/*
 * Checks how a logo becomes an ESC/POS raster command and how the logo file is kept in step with
 * its address. The raster tests feed images made in memory and read the resulting bytes back. The
 * sync tests run against a local fake server and compare four things that must agree: the file in
 * the folder, the stored address, the stored path and the current path. The current path is static
 * state of TicketLogo, so the fixture reloads it around each test.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include "app/services/ticket_logo.h"
#include "printing_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

namespace {

// Encodes the image in memory: the buffer writes into bytes, and it has to be open for writing
// before the image is saved to it.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

struct RasterHeader
{
    int bytesPerRow = 0;
    int rows = 0;
};

// Reads the two little-endian sizes of a raster header, so the raster must hold at least 8 bytes.
// The cast to unsigned matters: a size byte such as 0xC0 (192 rows) would otherwise come out
// negative where char is signed.
RasterHeader headerOf(const QByteArray &raster)
{
    const auto at = [&raster](int i) { return static_cast<unsigned char>(raster[i]); };
    return {at(4) | (at(5) << 8), at(6) | (at(7) << 8)};
}

// Each test gets new preferences, a new folder and its own server, so the counts of requests and
// the lists of files start from nothing.
class TicketLogoSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.setAuthRequired(false);
        // Without this, a path set by an earlier test in the same process could still be the
        // current one.
        runTask(TicketLogo::load(*prefs)); // no stored path: no current path
    }
    void TearDown() override { runTask(TicketLogo::load(*prefs)); }

    QString url(const QString &path) const { return server.baseUrl() + path; }
    void serve(const QString &path, QByteArray body, QByteArray type = "image/png",
               int status = 200)
    {
        // The values are captured by copy because the handler runs on later requests, after
        // serve() has returned.
        server.route("GET", path, [body, type, status](const FakeRequest &) {
            return FakeResponse::raw(status, body, type);
        });
    }
    void sync(const std::optional<QString> &address)
    {
        runTask(TicketLogo::sync(*prefs, network, address, folder.path()));
    }

    FakeVendorServer server;
    QNetworkAccessManager network;
    TempPreferences prefs;
    QTemporaryDir folder;
    const QByteArray png = pngOf(filled(8, 8, Qt::black));
};

} // namespace

TEST(TicketLogoRaster, WidthIsLimitedByThePaperAndNeverEnlarged)
{
    struct Case
    {
        int imageWidth;
        int imageHeight;
        int paper;
        int dots;
        int rows;
    };
    // An 80 mm logo is limited to 384 dots and a 58 mm one to 256, with the height scaled alike:
    // 600x300 becomes 384x192. With 301 rows, 301 x 0.64 = 192.64 is rounded to 193, and paper of
    // 59 already counts as wide. Smaller images keep their size, but the width is filled up to
    // whole bytes: 300 dots need 38 bytes, which is 304 dots, and 100 need 13, which is 104.
    for (const Case &c :
         {Case{600, 300, 80, 384, 192}, Case{600, 300, 58, 256, 128}, Case{600, 301, 59, 384, 193},
          Case{300, 50, 80, 304, 50}, Case{100, 100, 58, 104, 100}}) {
        const QByteArray raster =
            TicketLogo::escPosRaster(filled(c.imageWidth, c.imageHeight, Qt::black), c.paper);
        // The length is given because the prefix ends in a zero byte, which would otherwise be
        // taken for the end of the string.
        ASSERT_TRUE(raster.startsWith(QByteArray("\x1d\x76\x30\x00", 4)));
        const RasterHeader header = headerOf(raster);
        EXPECT_EQ(header.bytesPerRow * 8, c.dots) << c.imageWidth << " on " << c.paper;
        EXPECT_EQ(header.rows, c.rows) << c.imageWidth << " on " << c.paper;
        // 8 header bytes, the rows, and a closing line feed: 600x300 on 80 gives 8 + 48 x 192 + 1
        // = 9225 bytes.
        EXPECT_EQ(raster.size(), 8 + header.bytesPerRow * header.rows + 1);
        EXPECT_TRUE(raster.endsWith('\n'));
    }
    // A 300-dot logo takes 38 bytes per row.
    EXPECT_EQ(headerOf(TicketLogo::escPosRaster(filled(300, 1, Qt::black), 80)).bytesPerRow, 38);
}

TEST(TicketLogoRaster, DotsFollowLuminanceAndAlphaMostSignificantBitFirst)
{
    // Ten pixels take two bytes, so the test covers both the bit order and the unused bits of the
    // last byte. For the half-transparent pixels, black over white paper leaves grey 155 at alpha
    // 100 and grey 55 at alpha 200, one on each side of the threshold.
    QImage image(10, 1, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setPixelColor(0, 0, QColor(0, 0, 0));       // black
    image.setPixelColor(1, 0, QColor(0, 0, 0, 0));    // transparent black: white
    image.setPixelColor(2, 0, QColor(128, 128, 128)); // just above half: white
    image.setPixelColor(3, 0, QColor(127, 127, 127)); // just below half: black
    image.setPixelColor(4, 0, QColor(0, 0, 255));     // blue is dark: black
    image.setPixelColor(5, 0, QColor(255, 255, 0));   // yellow is light: white
    image.setPixelColor(6, 0, QColor(0, 0, 0, 100));  // faint black: white
    image.setPixelColor(9, 0, QColor(0, 0, 0, 200));  // strong black: black
    const QByteArray raster = TicketLogo::escPosRaster(image, 80);
    ASSERT_EQ(raster.size(), 8 + 2 + 1);
    // Pixel 0 is the highest bit. Pixels 0, 3 and 4 are black, which gives 10011000; pixel 9 is
    // the second bit of the next byte, and the six bits after it stay 0.
    EXPECT_EQ(static_cast<unsigned char>(raster[8]), 0b10011000);
    EXPECT_EQ(static_cast<unsigned char>(raster[9]), 0b01000000);

    // The same threshold has to hold for an image format without colour or alpha: 127 prints, 128
    // does not.
    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.setPixel(0, 0, qRgb(127, 127, 127));
    grey.setPixel(1, 0, qRgb(128, 128, 128));
    EXPECT_EQ(static_cast<unsigned char>(TicketLogo::escPosRaster(grey, 80)[8]), 0b10000000);
}

// A file that is no image, an empty path and a missing file all give empty bytes and no exception,
// so a ticket can be built without its logo.
TEST(TicketLogoRaster, UnusableFilesGiveNoLogo)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("logo.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    EXPECT_TRUE(runTask(TicketLogo::escPos(text, 80)).isEmpty());
    EXPECT_TRUE(runTask(TicketLogo::escPos(QString(), 80)).isEmpty());
    EXPECT_TRUE(
        runTask(TicketLogo::escPos(dir.filePath(QStringLiteral("none.png")), 80)).isEmpty());
}

// A second sync with the same address sends no request as long as the file is there. The first
// call pads the address with spaces, and the trimmed form is what gets stored, which is why the
// second call matches it.
TEST_F(TicketLogoSync, DownloadsOnceAndAgainOnlyWhenTheFileIsLost)
{
    serve(QStringLiteral("/media/logo.png"), png);
    const QString address = url(QStringLiteral("/media/logo.png"));
    sync(QStringLiteral("  ") + address + QStringLiteral(" "));
    sync(address);
    EXPECT_EQ(server.count("GET", QStringLiteral("/media/logo.png")), 1);
    const QString path = QDir(folder.path()).filePath(QStringLiteral("ticket_logo.png"));
    EXPECT_EQ(TicketLogo::currentPath(), path);
    EXPECT_EQ(prefs.preferences->getString(TicketLogo::kUrlKey), address);
    EXPECT_EQ(prefs.preferences->getString(TicketLogo::kPathKey), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
    // Closed before the file is removed, since Windows may refuse to delete an open file.
    file.close();

    // The file was deleted behind the application's back: load forgets it, sync fetches again.
    QFile::remove(path);
    runTask(TicketLogo::load(*prefs));
    EXPECT_FALSE(TicketLogo::currentPath().has_value());
    sync(address);
    EXPECT_EQ(server.count("GET", QStringLiteral("/media/logo.png")), 2);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(TicketLogoSync, TheFileNameNeverComesFromTheAddress)
{
    // The address hides path separators as %2F and %5C; decoded and used as a name, they would
    // lead out of the folder.
    const QString escaping = QStringLiteral("/media/..%2F..%2Fevil/..%5Cescape.png");
    // The fallback answers whatever path arrives. The body is a PNG declared as JPEG, so the
    // expected .jpg shows that the extension follows the declared type and not the content or the
    // address.
    server.setFallback(
        [this](const FakeRequest &) { return FakeResponse::raw(200, png, "image/jpeg"); });
    sync(url(escaping));
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    EXPECT_EQ(files, QStringList{QStringLiteral("ticket_logo.jpg")});
    EXPECT_EQ(TicketLogo::currentPath(),
              QDir(folder.path()).filePath(QStringLiteral("ticket_logo.jpg")));

    // Another address of the same type writes over the same file; another type replaces it.
    sync(url(QStringLiteral("/otro/logo.jpg")));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"ticket_logo.jpg"});
    // The parameter after the semicolon must not keep the type from being recognised. The list
    // that follows holds one file, so the .jpg of the former type has been removed.
    server.setFallback([this](const FakeRequest &) {
        return FakeResponse::raw(200, png, "image/png; charset=binary");
    });
    sync(url(QStringLiteral("/tercero")));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"ticket_logo.png"});

    EXPECT_EQ(TicketLogo::extensionFor("image/webp"), QStringLiteral(".webp"));
    // A type without an extension of its own gets .img.
    EXPECT_EQ(TicketLogo::extensionFor("text/html"), QStringLiteral(".img"));
}

TEST_F(TicketLogoSync, AnEmptyAddressRemovesTheLogo)
{
    sync(QString()); // nothing kept: nothing happens
    EXPECT_FALSE(prefs.preferences->containsKey(TicketLogo::kUrlKey));

    serve(QStringLiteral("/logo.png"), png);
    sync(url(QStringLiteral("/logo.png")));
    const QString path = *TicketLogo::currentPath();
    // Removal has to take the file, the stored path and the current path together; a path left
    // behind would point to a file that is gone.
    sync(std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(prefs.preferences->getString(TicketLogo::kUrlKey), QString());
    EXPECT_FALSE(prefs.preferences->containsKey(TicketLogo::kPathKey));
    EXPECT_FALSE(TicketLogo::currentPath().has_value());
}

TEST_F(TicketLogoSync, AnswersWithoutAnImageChangeNothing)
{
    serve(QStringLiteral("/logo.png"), png);
    sync(url(QStringLiteral("/logo.png")));
    const QString kept = *TicketLogo::currentPath();

    // The 304 and 404 answers carry a valid image, so only their status can rule them out;
    // "/empty" has status 200, so there it is the missing body that counts.
    serve(QStringLiteral("/204"), QByteArray(), "image/png", 204);
    serve(QStringLiteral("/304"), png, "image/png", 304);
    serve(QStringLiteral("/404"), png, "image/png", 404);
    serve(QStringLiteral("/empty"), QByteArray());
    for (const char *path : {"/204", "/304", "/404", "/empty"}) {
        sync(url(QString::fromLatin1(path)));
        EXPECT_EQ(TicketLogo::currentPath(), kept) << path;
        // The stored address stays the old one too. Were the new one kept, a later sync could take
        // it for already downloaded and never fetch its logo.
        EXPECT_EQ(prefs.preferences->getString(TicketLogo::kUrlKey),
                  url(QStringLiteral("/logo.png")))
            << path;
        EXPECT_TRUE(QFile::exists(kept)) << path;
    }

    // A failed request or an address that is not http(s) fails before anything changes.
    EXPECT_THROW(runTask(TicketLogo::sync(*prefs, network, QStringLiteral("file:///etc/passwd"),
                                          folder.path())),
                 std::exception);
    // The answer comes after 3000 ms while the sync below waits 200 ms, so the request fails by
    // timeout.
    server.route("GET", QStringLiteral("/slow"), [this](const FakeRequest &) {
        return FakeResponse::raw(200, png, "image/png").after(std::chrono::milliseconds(3000));
    });
    EXPECT_THROW(runTask(TicketLogo::sync(*prefs, network, url(QStringLiteral("/slow")),
                                          folder.path(), std::chrono::milliseconds(200))),
                 std::exception);
    EXPECT_EQ(TicketLogo::currentPath(), kept);
    EXPECT_EQ(prefs.preferences->getString(TicketLogo::kPathKey), kept);
}
