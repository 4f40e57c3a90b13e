#pragma once

#include <QByteArray>
#include <QString>

namespace digest {

QString sha256Hex(const QByteArray &data); // lower-case hex
QByteArray sha256(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &message);
QString base64(const QByteArray &data);
QString base64Url(const QByteArray &data);  // with padding, as the runtime writes it
QByteArray fromBase64(const QString &text); // accepts both alphabets
QByteArray secureRandomBytes(int count);
QString uuidV4(); // random UUID version 4, lower case

} // namespace digest
