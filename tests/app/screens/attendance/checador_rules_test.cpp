/*
 * Checks the rules behind the attendance screen without any widget: typing a PIN, naming events,
 * wording failures, reading a credential and preparing the photo. The rules are functions called
 * directly with plain values, so the tests share no state and can run in any order. The photo
 * tests build their pictures in memory: noise() paints them, encoded() writes them in a format,
 * and fromDataUri() unpacks the result so that its size and dimensions can be measured.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include "app/screens/attendance/checador_rules.h"
#include "app/services/api_exception.h"
#include "platform/core/json.h"

using namespace Qt::StringLiterals;

namespace {

// The quality of -1 asks Qt for its default. When Qt cannot write the format the result is empty,
// which the GIF case below relies on to skip itself.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A picture of noise: it compresses badly, so it is large in any format.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed paints the same picture on each run, so the encoded sizes compared with the
    // limit do not vary.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores a pixel in 32 bits, which allows a row to be written as quint32
        // values; the top byte is kept at 0xFF.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return image;
}

QByteArray fromDataUri(const QString &uri, const QString &mime)
{
    const QString prefix = u"data:"_s + mime + u";base64,"_s;
    // A wrong prefix is recorded but does not stop the test. Just the first 40 characters are
    // printed, as the whole data would flood the output.
    EXPECT_TRUE(uri.startsWith(prefix)) << uri.left(40).toStdString();
    return QByteArray::fromBase64(uri.mid(prefix.size()).toLatin1());
}

} // namespace

TEST(ChecadorRules, TheKeypad)
{
    // The functions keep no state: each call takes the PIN so far and returns the next. Three
    // digits are too few to continue, while four, five and six are enough.
    QString pin;
    for (const char *d : {"1", "2", "3"})
        pin = checador::teclear(pin, QString::fromLatin1(d));
    EXPECT_EQ(pin, u"123"_s);
    EXPECT_FALSE(checador::puedeContinuar(pin));
    for (const char *d : {"4", "5", "6"}) {
        pin = checador::teclear(pin, QString::fromLatin1(d));
        EXPECT_TRUE(checador::puedeContinuar(pin)) << pin.toStdString();
    }
    // A seventh digit is ignored; anything but a digit too.
    EXPECT_EQ(checador::teclear(pin, u"7"_s), u"123456"_s);
    EXPECT_EQ(checador::teclear(u"12"_s, u"x"_s), u"12"_s);
    EXPECT_EQ(checador::borrar(u"123"_s), u"12"_s);
    // Deleting from an empty PIN leaves it empty, so the key needs no guard.
    EXPECT_EQ(checador::borrar(QString()), QString());
}

TEST(ChecadorRules, EventLabels)
{
    // An event type without a label of its own, such as "comida", is shown by its raw name.
    const std::pair<const char *, const char *> cases[] = {
        {"entrada", "Registrar entrada"},
        {"salida", "Registrar salida"},
        {"inicio_descanso", "Iniciar descanso"},
        {"fin_descanso", "Terminar descanso"},
        {"comida", "comida"},
    };
    for (const auto &[tipo, label] : cases)
        EXPECT_EQ(checador::etiquetaDeEvento(QString::fromUtf8(tipo)), QString::fromUtf8(label));
}

TEST(ChecadorRules, WhatAFailureShows)
{
    // The generic parameter keeps the concrete type of the failure inside the exception pointer,
    // so textoDeFalla can tell an ApiException from other errors.
    const auto shown = [](auto failure) {
        return checador::textoDeFalla(std::make_exception_ptr(failure));
    };
    // Answers from the server, whether a refused request or a server error, keep their own
    // message. Lack of connection and a timeout share one fixed text instead.
    EXPECT_EQ(shown(ApiException(u"PIN no reconocido."_s, TipoError::solicitud, 404)),
              u"PIN no reconocido."_s);
    EXPECT_EQ(shown(ApiException(u"Error del servidor (500)"_s, TipoError::servidor, 500)),
              u"Error del servidor (500)"_s);
    EXPECT_EQ(shown(ApiException(u"Sin conexión a internet"_s, TipoError::sinConexion)),
              checador::kSinConexion);
    EXPECT_EQ(shown(ApiException(u"El servidor no respondió a tiempo"_s, TipoError::red)),
              checador::kSinConexion);
    // A login that expired or changed says so: signing in again is what helps, not the network.
    EXPECT_EQ(shown(ApiException(u"Sesión expirada. Por favor inicia sesión nuevamente."_s,
                                 TipoError::sesionExpirada)),
              u"Sesión expirada. Por favor inicia sesión nuevamente."_s);
    EXPECT_EQ(
        shown(ApiException(u"La sesión cambió durante la solicitud."_s, TipoError::solicitud)),
        u"La sesión cambió durante la solicitud."_s);
    // A failure that is no ApiException gets a general text, so its technical message does not
    // reach the user.
    EXPECT_EQ(shown(JsonTypeError("bad")), checador::kNoSeRegistro);
}

TEST(ChecadorRules, ReadingACredential)
{
    // A credential is exactly twelve ASCII digits once the spaces and line breaks around them are
    // trimmed. Eleven or thirteen digits, a space inside or a link that ends in twelve digits are
    // refused as a whole; no digits are picked out of a longer text.
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"123456789012", u"123456789012"_s},
        {"  123456789012\n", u"123456789012"_s},
        {"12345678901", std::nullopt},
        {"1234567890123", std::nullopt},
        {"12345678901A", std::nullopt},
        {"1234 5678901", std::nullopt},
        {"https://ejemplo.mx/123456789012", std::nullopt},
        {"", std::nullopt},
        // Digits of another script are not a credential.
        {"١٢٣٤٥٦٧٨٩٠١٢", std::nullopt},
    };
    for (const auto &[text, code] : cases)
        EXPECT_EQ(checador::credencial(QString::fromUtf8(text)), code) << text;
}

TEST(ChecadorRules, MediaTypes)
{
    // Takes ints because values such as 0xFF do not fit a signed char without a narrowing error in
    // braces; the cast is made here once.
    const auto bytes = [](std::initializer_list<int> values) {
        QByteArray out;
        for (int v : values)
            out.append(static_cast<char>(v));
        return out;
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<QString> mime;
    };
    // The RIFF samples state their length because they contain zero bytes, at which a plain C
    // string would end. RIFF alone is not enough: the mark at offset 8 must read WEBP, so WAVE is
    // refused, and so is the sample of 11 bytes that ends after WEB. A JPEG needs its first three
    // bytes.
    const Case cases[] = {
        {"jpeg", bytes({0xFF, 0xD8, 0xFF}), u"image/jpeg"_s},
        {"two bytes of jpeg", bytes({0xFF, 0xD8}), std::nullopt},
        {"png", bytes({0x89, 0x50, 0x4E, 0x47, 0x0D}), u"image/png"_s},
        {"webp", QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), u"image/webp"_s},
        {"riff but wave", QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16), std::nullopt},
        {"short riff", QByteArray("RIFF\x10\x00\x00\x00WEB", 11), std::nullopt},
        {"gif", QByteArray("GIF89a"), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checador::_mimeDe(c.bytes), c.mime) << c.name;
}

// A known picture within the limit goes as it is; anything else is sent as a JPEG that fits.
TEST(ChecadorRules, ThePhotoFitsItsLimit)
{
    const QByteArray small = encoded(noise(64, 48), "JPG", 90);
    // The padding below is the limit minus this size, so the picture has to be smaller than the
    // limit.
    ASSERT_LT(small.size(), checador::kFotoMax);
    // Exactly at the limit: trailing bytes after the end of the picture, sent unchanged.
    QByteArray atLimit = small + QByteArray(checador::kFotoMax - small.size(), '\0');
    EXPECT_EQ(checador::fotoDataUri(atLimit),
              u"data:image/jpeg;base64,"_s + QString::fromLatin1(atLimit.toBase64()));
    // One byte more: decoded and encoded again.
    const QByteArray over = atLimit + QByteArray(1, '\0');
    const QByteArray again = fromDataUri(checador::fotoDataUri(over), u"image/jpeg"_s);
    EXPECT_LE(again.size(), checador::kFotoMax);
    // The extra byte forces a new encoding, but this small picture then fits without scaling, so
    // its dimensions stay.
    EXPECT_EQ(QImage::fromData(again).size(), QSize(64, 48));

    // A full-size frame, far over the limit: scaled down until it fits.
    const QByteArray frame = encoded(noise(1600, 1200), "PNG");
    // Starting at more than four times the limit makes sure the scaling is really exercised.
    ASSERT_GT(frame.size(), 4 * checador::kFotoMax);
    const QByteArray fitted = fromDataUri(checador::fotoDataUri(frame), u"image/jpeg"_s);
    EXPECT_LE(fitted.size(), checador::kFotoMax);
    const QImage shown = QImage::fromData(fitted);
    ASSERT_FALSE(shown.isNull());
    EXPECT_LT(shown.width(), 1600);
    // Scaling keeps the 4:3 shape; the tolerance covers the rounding of width and height to whole
    // pixels.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 4.0 / 3.0, 0.01);

    // A GIF of any size is re-encoded.
    const QByteArray gif = encoded(noise(32, 32), "GIF");
    // Qt may have no writer for GIF, in which case there is nothing to send and the check is
    // skipped.
    if (!gif.isEmpty()) {
        EXPECT_TRUE(checador::fotoDataUri(gif).startsWith(u"data:image/jpeg;base64,"_s));
    }
    // This picture is tiny, so it is its type and not its size that has it converted to JPEG.
    const QByteArray bmp = encoded(noise(32, 32), "BMP");
    EXPECT_TRUE(checador::fotoDataUri(bmp).startsWith(u"data:image/jpeg;base64,"_s));

    // What cannot be decoded: a failure, and no photo at all from the safe form.
    EXPECT_THROW(checador::fotoDataUri(QByteArray("not a picture")), std::runtime_error);
    // The safe form gives no value where the other throws, and treats empty bytes and an absent
    // photo alike, so a caller can go on without a picture.
    EXPECT_EQ(checador::fotoDataUriSegura(QByteArray("not a picture")), std::nullopt);
    EXPECT_EQ(checador::fotoDataUriSegura(QByteArray()), std::nullopt);
    EXPECT_EQ(checador::fotoDataUriSegura(std::nullopt), std::nullopt);
    // With a usable photo the safe form gives the same result as the throwing one: the bytes
    // unchanged.
    EXPECT_EQ(checador::fotoDataUriSegura(small),
              u"data:image/jpeg;base64,"_s + QString::fromLatin1(small.toBase64()));
}
