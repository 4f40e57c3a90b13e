/*
 * Wraps Qt's hashing, base64 and system random generator in plain functions; uuidV4() draws its
 * bytes from secureRandomBytes().
 */
#include "platform/core/digest.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace digest {

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(sha256(data).toHex());
}

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    // Qt takes the message before the key, the reverse of this function's order.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QString base64(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

QString base64Url(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding));
}

QByteArray fromBase64(const QString &text)
{
    QByteArray normalized = text.toLatin1();
    // The two characters peculiar to the URL alphabet are mapped back first, so that one decoder
    // reads both.
    normalized.replace('-', '+').replace('_', '/');
    return QByteArray::fromBase64(normalized);
}

QByteArray secureRandomBytes(const int count)
{
    // A negative count gives an empty array. The bytes start uninitialized, so the loop must write
    // each of them.
    QByteArray bytes(count < 0 ? 0 : count, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes;
}

QString uuidV4()
{
    QByteArray bytes = secureRandomBytes(16);
    // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 become binary
    // 10: 0xff turns into 0x4f here and 0xbf there.
    bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0f) | 0x40);
    bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3f) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) +
           QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

} // namespace digest
