#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "app/widgets/common/user_avatar.h"

namespace {

using namespace Qt::StringLiterals;

TEST(UserAvatar, InitialsColoursPresetsAndPhotoAddresses)
{
    const struct
    {
        QString name;
        QString initials;
    } names[] = {{u"ana beltrán ruiz"_s, u"AB"_s},
                 {u"   "_s, u"?"_s},
                 {u"Luis"_s, u"L"_s},
                 {u"  maría\t  de la luz "_s, u"MD"_s}};
    for (const auto &n : names)
        EXPECT_EQ(avatarInitials(n.name), n.initials) << qPrintable(n.name);

    // "A" is code unit 65: index 5, blue.
    EXPECT_EQ(_colorIndex(u"A"_s), 5);
    EXPECT_EQ(avatarColor(5), QColor(0x3B, 0x82, 0xF6));
    EXPECT_EQ(_colorIndex(u" A"_s), (32 + 65) % 12); // untrimmed

    const struct
    {
        QString value;
        std::optional<int> preset;
    } presets[] = {{u"color:7"_s, 7},   {u"color:07"_s, 7},   {u"color:11"_s, 11},
                   {u"color:12"_s, {}}, {u"color:123"_s, {}}, {u"color:x"_s, {}},
                   {u"Color:1"_s, {}},  {u" color:1"_s, {}},  {QString(), {}}};
    for (const auto &p : presets)
        EXPECT_EQ(avatarPresetIndex(p.value), p.preset) << qPrintable(p.value);

    const QString api = u"https://api.velmora.mx"_s;
    EXPECT_EQ(UserAvatar::photoAddress(u"http://otro.host/media/a/b.png?x=1"_s, api),
              u"https://api.velmora.mx/media/a/b.png"_s);
    EXPECT_EQ(UserAvatar::photoAddress(u"https://cdn.mx/fotos/b.png"_s, api),
              u"https://cdn.mx/fotos/b.png"_s);
}

TEST(UserAvatar, FallsBackToInitialsWhenAPictureCannotBeShown)
{
    // No preset pictures are bundled, and a broken embedded picture shows the initials too.
    UserAvatar preset(u"Ana"_s, u"color:3"_s, 32);
    EXPECT_TRUE(preset.showsInitials());
    UserAvatar broken(u"Ana"_s, u"data:image/png;base64,AAAA"_s, 32);
    EXPECT_TRUE(broken.showsInitials());
    QImage dot(2, 2, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    UserAvatar embedded(u"Ana"_s, u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64()),
                        32);
    EXPECT_FALSE(embedded.showsInitials());
}

} // namespace
