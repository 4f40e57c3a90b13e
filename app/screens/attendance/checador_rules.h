#pragma once

#include <exception>
#include <optional>

#include <QByteArray>
#include <QString>

// The kiosk's rules that hold without a screen: the PIN keypad, the clock events' labels, the
// text a failure shows, the credential's pattern and the photo sent with a record.
namespace checador {

inline constexpr int kPinMax = 6;
inline constexpr int kPinMin = 4;
// The digits of an employee credential.
inline constexpr int kCredencialDigitos = 12;
// The most a photo may weigh when it is sent.
inline constexpr qsizetype kFotoMax = 204'800;

inline const QString kSinSucursal = QStringLiteral("Elige una sucursal antes de usar el checador.");
inline const QString kSinConexion =
    QStringLiteral("Sin conexión: el checador necesita internet para registrar la hora oficial.");
inline const QString kNoSeRegistro = QStringLiteral("No se pudo registrar. Intenta de nuevo.");
// Digits and Enter typed at the kiosk that are neither a PIN nor a credential.
inline const QString kCredencialInvalida =
    QStringLiteral("La credencial no es válida: debe tener 12 dígitos.");

// The PIN after typing `digito`; unchanged once it holds 6 digits.
QString teclear(const QString &pin, const QString &digito);
// The PIN without its last digit.
QString borrar(const QString &pin);
bool puedeContinuar(const QString &pin);

// A clock event's button label; an unknown one reads as itself.
QString etiquetaDeEvento(const QString &tipo);

// What the keypad shows for a failed call (the exception being handled).
QString textoDeFalla(std::exception_ptr failure);

// The trimmed text when it is a credential (exactly 12 decimal digits); none otherwise.
std::optional<QString> credencial(const QString &leido);

// "image/jpeg", "image/png" or "image/webp" from the first bytes; none for anything else.
std::optional<QString> _mimeDe(const QByteArray &bytes);
// The photo as a data URI: a known type within the limit goes as it is; anything else is
// decoded and sent as JPEG, scaled down until it fits the limit. Throws std::runtime_error
// with "No se pudo codificar la foto." when the picture cannot be decoded or encoded.
QString fotoDataUri(const QByteArray &bytes);
// The same, never failing: none without a picture or when it cannot be encoded.
std::optional<QString> fotoDataUriSegura(const std::optional<QByteArray> &bytes);

} // namespace checador
