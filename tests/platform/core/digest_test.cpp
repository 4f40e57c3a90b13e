/*
 * Checks hashes, keyed hashes, Base64 texts and random values against fixed expectations. The hash
 * and Base64 tests compare with constant results, so a change of encoding or letter case shows at
 * once. Random output has no expected value, so there only length, shape and difference between
 * calls are tested.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "platform/core/digest.h"

namespace {

TEST(Digest, Sha256AndHmacMatchKnownVectors)
{
    EXPECT_EQ(digest::sha256Hex("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(digest::sha256("").toHex(),
              QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // RFC 4231, test case 2
    EXPECT_EQ(digest::hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

TEST(Digest, Base64WritesBothAlphabetsWithPadding)
{
    // In groups of six bits, fb ff reads 62, 63 and 60. The two alphabets differ just at 62 and
    // 63, so these two bytes exercise both differing characters.
    const QByteArray bytes = QByteArray::fromHex("fbff");
    EXPECT_EQ(digest::base64(bytes), QStringLiteral("+/8="));
    EXPECT_EQ(digest::base64Url(bytes), QStringLiteral("-_8="));
    EXPECT_EQ(digest::base64Url("a"), QStringLiteral("YQ=="));
    EXPECT_EQ(digest::fromBase64(QStringLiteral("-_8=")), bytes);
    EXPECT_EQ(digest::fromBase64(QStringLiteral("+/8=")), bytes);
    // Decoding accepts text without its padding, although both encoders write it.
    EXPECT_EQ(digest::fromBase64(QStringLiteral("YQ")), QByteArray("a"));
}

TEST(Digest, RandomBytesAndUuidsAreFreshEachTime)
{
    EXPECT_EQ(digest::secureRandomBytes(32).size(), 32);
    EXPECT_NE(digest::secureRandomBytes(32), digest::secureRandomBytes(32));
    EXPECT_TRUE(digest::secureRandomBytes(0).isEmpty());

    // The fixed 4 is the UUID version, and [89ab] holds the two variant bits 10.
    static const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString uuid = digest::uuidV4();
        EXPECT_TRUE(shape.match(uuid).hasMatch()) << uuid.toStdString();
        seen.insert(uuid);
    }
    // The set drops duplicates, so a single repeated UUID would leave fewer than 200.
    EXPECT_EQ(seen.size(), 200);
}

} // namespace
