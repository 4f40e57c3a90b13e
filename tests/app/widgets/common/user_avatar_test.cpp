/*
 * Checks how a stored avatar value becomes a picture. The text functions come first: initials and
 * colour from the name, then the preset index and kind from the value, then the address a photo is
 * fetched from. The last tests build real widgets and read back their pixels, so the choice of
 * kind and the drawing are checked separately.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "app/widgets/common/user_avatar.h"
#include "app/widgets/common/user_avatar_presets.h"

namespace {

// Encodes a one-colour picture in memory, so no image file is needed. PNG loses nothing and the
// fill is a single colour, which is why the drawn pixel can later be compared exactly.
QString pngDataUrl(const QColor &color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

TEST(UserAvatar, InitialsAndTheirColour)
{
    // The first letters of the first two words, in capitals: "ana beltrán ruiz" gives AB and drops
    // the third word. Tabs and repeated spaces count as one separator, and a blank or null name
    // gives "?".
    const struct
    {
        QString name;
        QString initials;
    } names[] = {
        {QStringLiteral("ana beltrán ruiz"), QStringLiteral("AB")},
        {QStringLiteral("   "), QStringLiteral("?")},
        {QString(), QStringLiteral("?")},
        {QStringLiteral("Lupita"), QStringLiteral("L")},
        {QStringLiteral("  josé\t  pérez "), QStringLiteral("JP")},
    };
    for (const auto &n : names)
        EXPECT_EQ(avatarInitials(n.name), n.initials) << qPrintable(n.name);

    // "A" is 65: 65 mod 12 = 5, blue. The sum is over the untrimmed name.
    EXPECT_EQ(_colorIndex(QStringLiteral("A")), 5);
    EXPECT_EQ(avatarColor(_colorIndex(QStringLiteral("A"))), QColor(0x3B, 0x82, 0xF6));
    // The leading space counts: 32 + 65 = 97, and 97 mod 12 = 1, while "A" alone gives 5.
    EXPECT_EQ(_colorIndex(QStringLiteral(" A")), (32 + 65) % 12);
    // The two ends of the palette, whose indexes run from 0 to 11 to match the mod 12 above.
    EXPECT_EQ(avatarColor(0), QColor(0xF9, 0x73, 0x16));
    EXPECT_EQ(avatarColor(11), QColor(0x78, 0x71, 0x6C));
}

TEST(UserAvatar, WhatEachValueShows)
{
    const QString png = pngDataUrl(Qt::red);
    // A preset needs a whole number from 0 to 11 after "color:". A leading zero is accepted
    // ("color:07" is 7), but 12, a letter or a trailing space gives no preset, and the kind falls
    // back to initials.
    const struct
    {
        QString value;
        std::optional<int> preset;
        AvatarKind kind;
    } values[] = {
        {QStringLiteral("color:7"), 7, AvatarKind::preset},
        {QStringLiteral("color:07"), 7, AvatarKind::preset},
        {QStringLiteral("color:0"), 0, AvatarKind::preset},
        {QStringLiteral("color:11"), 11, AvatarKind::preset},
        {QStringLiteral("color:12"), std::nullopt, AvatarKind::initials},
        {QStringLiteral("color:100"), std::nullopt, AvatarKind::initials},
        {QStringLiteral("color:x"), std::nullopt, AvatarKind::initials},
        {QStringLiteral("color:7 "), std::nullopt, AvatarKind::initials},
        {QStringLiteral(""), std::nullopt, AvatarKind::initials},
        {png, std::nullopt, AvatarKind::embedded},
        {QStringLiteral("https://cdn.example.mx/a/b.png"), std::nullopt, AvatarKind::photo},
        {QStringLiteral("http://otro.host/media/avatars/1.png"), std::nullopt, AvatarKind::photo},
        // Nothing but the server's media and encrypted addresses is fetched, and never a file.
        {QStringLiteral("http://otro.host/fotos/1.png"), std::nullopt, AvatarKind::initials},
        {QStringLiteral("http://otro.host/media/../etc/passwd"), std::nullopt,
         AvatarKind::initials},
        {QStringLiteral("file:///etc/passwd"), std::nullopt, AvatarKind::initials},
        {QStringLiteral("/home/ana/foto.png"), std::nullopt, AvatarKind::initials},
        {QStringLiteral("C:\\fotos\\ana.jpg"), std::nullopt, AvatarKind::initials},
    };
    for (const auto &v : values) {
        // The embedded picture is a long value, so only its first 40 characters go into a failure
        // message.
        EXPECT_EQ(avatarPresetIndex(v.value), v.preset) << qPrintable(v.value.left(40));
        EXPECT_EQ(avatarKindOf(v.value), v.kind) << qPrintable(v.value.left(40));
    }
    EXPECT_EQ(avatarPresetName(7), QStringLiteral("tiger"));
    EXPECT_EQ(avatarPresetName(0), QStringLiteral("cat"));
    EXPECT_EQ(avatarPresetName(11), QStringLiteral("capybara"));
    EXPECT_TRUE(avatarPresetName(12).isEmpty());
}

TEST(UserAvatar, PhotosOfTheMediaFolderComeFromTheApi)
{
    const QString api = QStringLiteral("http://127.0.0.1:8765");
    // The host and the query are dropped and the path from /media/ on is joined to the API's
    // address, whatever server the stored value names.
    EXPECT_EQ(UserAvatar::photoAddress(QStringLiteral("https://x.example/media/a/b.png?s=1"), api),
              api + QStringLiteral("/media/a/b.png"));
    EXPECT_EQ(UserAvatar::photoAddress(QStringLiteral("http://otro/media/a.png"), api),
              api + QStringLiteral("/media/a.png"));
    // Outside the media folder an https address is used as it stands; the same path over plain
    // http, below, gives an empty address.
    EXPECT_EQ(UserAvatar::photoAddress(QStringLiteral("https://cdn.mx/fotos/b.png"), api),
              QStringLiteral("https://cdn.mx/fotos/b.png"));
    EXPECT_TRUE(
        UserAvatar::photoAddress(QStringLiteral("http://cdn.mx/fotos/b.png"), api).isEmpty());
    EXPECT_TRUE(UserAvatar::photoAddress(QStringLiteral("color:3"), api).isEmpty());
}

TEST(UserAvatar, DrawsPresetsPicturesAndFallsBackToInitials)
{
    UserAvatar tiger(QStringLiteral("Ana"), QStringLiteral("color:7"), 44);
    EXPECT_EQ(tiger.shownKind(), AvatarKind::preset);

    UserAvatar embedded(QStringLiteral("Ana"), pngDataUrl(Qt::red), 32);
    EXPECT_EQ(embedded.shownKind(), AvatarKind::embedded);
    // The picture covers the circle: its centre is the picture's colour.
    EXPECT_EQ(embedded.grab().toImage().pixelColor(16, 16), QColor(Qt::red));

    // It has the form of an embedded picture but does not load as one, so the kind shown depends
    // on the decoded result and not on the prefix alone.
    UserAvatar broken(QStringLiteral("Ana"), QStringLiteral("data:image/png;base64,AAAA"), 32);
    EXPECT_TRUE(broken.showsInitials());
    UserAvatar file(QStringLiteral("Ana"), QStringLiteral("/etc/passwd"), 32);
    EXPECT_TRUE(file.showsInitials());
    // The initials on the name's colour, inside the circle only.
    const QImage drawn = file.grab().toImage();
    const QColor colour = avatarColor(_colorIndex(QStringLiteral("Ana")));
    // In a 32 pixel avatar the centre is (16, 16) and the radius 16. The point (6, 16) is 10
    // pixels from the centre, inside the circle and beside the letter; (1, 1) is about 21 away,
    // outside it.
    EXPECT_EQ(drawn.pixelColor(6, 16), colour);
    EXPECT_NE(drawn.pixelColor(1, 1), colour);

    // Changing the value swaps what is drawn; nothing is kept from before.
    embedded.setPerson(QStringLiteral("Ana"), QStringLiteral("color:2"));
    EXPECT_EQ(embedded.shownKind(), AvatarKind::preset);
    embedded.setPerson(QStringLiteral("Ana"), std::nullopt);
    EXPECT_TRUE(embedded.showsInitials());
}

TEST(UserAvatar, EveryPresetIsDrawnInsideItsCircle)
{
    for (int i = 0; i < AvatarPresets::kCount; ++i) {
        const QImage picture = AvatarPresets::picture(i, 44, 1.0);
        ASSERT_EQ(picture.size(), QSize(44, 44));
        // The corner lies outside the circle and must be fully transparent, while the centre must
        // be fully opaque.
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << i;
        EXPECT_EQ(picture.pixelColor(22, 22).alpha(), 255) << i;
    }
    // Two presets are two pictures.
    EXPECT_NE(AvatarPresets::picture(0, 44, 1.0), AvatarPresets::picture(7, 44, 1.0));
}

} // namespace
