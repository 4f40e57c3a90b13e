/*
 * Holds the kiosk's decisions as free functions, so that the keypad screen and the scanner page
 * apply the same checks. teclear() and borrar() return a new PIN and leave their argument alone,
 * textoDeFalla() turns a caught exception into text, and credencial() decides what counts as a
 * code. For a photo, fotoDataUriSegura() wraps fotoDataUri(), which asks _mimeDe() whether the
 * bytes can go as they are or must be encoded again.
 */
#include "app/screens/attendance/checador_rules.h"

#include <stdexcept>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include "app/services/api_exception.h"

using namespace Qt::StringLiterals;

namespace checador {

QString teclear(const QString &pin, const QString &digito)
{
    if (pin.size() >= kPinMax || digito.size() != 1 || !digito.front().isDigit())
        return pin;
    return pin + digito;
}

QString borrar(const QString &pin)
{
    return pin.isEmpty() ? pin : pin.chopped(1);
}

bool puedeContinuar(const QString &pin)
{
    return pin.size() >= kPinMin;
}

QString etiquetaDeEvento(const QString &tipo)
{
    if (tipo == u"entrada"_s)
        return u"Registrar entrada"_s;
    if (tipo == u"salida"_s)
        return u"Registrar salida"_s;
    if (tipo == u"inicio_descanso"_s)
        return u"Iniciar descanso"_s;
    if (tipo == u"fin_descanso"_s)
        return u"Terminar descanso"_s;
    return tipo;
}

QString textoDeFalla(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        // An exception with a status code shows its own message. Without one, only the two types
        // below keep theirs; the others read as a missing connection.
        if (e.statusCode())
            return e.mensaje();
        // A login that expired or changed is not a missing connection: say what it is.
        if (e.tipo() == TipoError::sesionExpirada || e.tipo() == TipoError::solicitud)
            return e.mensaje();
        return kSinConexion;
    } catch (...) {
        return kNoSeRegistro;
    }
}

std::optional<QString> credencial(const QString &leido)
{
    static const QRegularExpression pattern(u"^\\d{12}$"_s);
    const QString text = leido.trimmed();
    // \d would take other scripts' digits too: a credential is ASCII.
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return text;
}

std::optional<QString> _mimeDe(const QByteArray &bytes)
{
    // char may be signed, and 0xFF would then read as -1 and match nothing. The size is tested
    // before each use because at() must stay inside the array.
    const auto at = [&](const int i) { return static_cast<unsigned char>(bytes.at(i)); };
    if (bytes.size() >= 3 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF)
        return u"image/jpeg"_s;
    if (bytes.size() >= 4 && at(0) == 0x89 && at(1) == 0x50 && at(2) == 0x4E && at(3) == 0x47)
        return u"image/png"_s;
    if (bytes.size() >= 12 && bytes.left(4) == "RIFF" && bytes.mid(8, 4) == "WEBP")
        return u"image/webp"_s;
    return std::nullopt;
}

namespace {

QString dataUri(const QString &mime, const QByteArray &bytes)
{
    return u"data:"_s + mime + u";base64,"_s + QString::fromLatin1(bytes.toBase64());
}

QByteArray jpeg(const QImage &image, const int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", quality))
        return {};
    return out;
}

} // namespace

QString fotoDataUri(const QByteArray &bytes)
{
    const std::optional<QString> mime = _mimeDe(bytes);
    // The limit counts the raw bytes, before base64 adds a third: 204,800 bytes become 273,068
    // characters.
    if (mime && bytes.size() <= kFotoMax)
        return dataUri(*mime, bytes);
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        throw std::runtime_error("No se pudo codificar la foto.");
    image = image.convertToFormat(QImage::Format_RGB888);
    // Smaller and smaller until it fits; a face stays recognisable long before 64 px.
    QByteArray out = jpeg(image, 85);
    // Each round takes both sides to three quarters: 1600 x 1200 becomes 1200 x 900, then 900 x
    // 675. An empty result means the encoder failed and ends the loop, as does a side of 64 or
    // less, so the size is tested once more afterwards.
    while (!out.isEmpty() && out.size() > kFotoMax && image.width() > 64 && image.height() > 64) {
        image = image.scaled(image.width() * 3 / 4, image.height() * 3 / 4, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
        out = jpeg(image, 80);
    }
    if (out.isEmpty() || out.size() > kFotoMax)
        throw std::runtime_error("No se pudo codificar la foto.");
    return dataUri(u"image/jpeg"_s, out);
}

std::optional<QString> fotoDataUriSegura(const std::optional<QByteArray> &bytes)
{
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    try {
        return fotoDataUri(*bytes);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace checador
