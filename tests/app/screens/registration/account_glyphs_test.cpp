/*
 * Gathers the icon names of the account screens, some written out here and the rest taken from
 * four catalogues, and measures each one in the icon font. A name passes when its advance is no
 * wider than a single glyph may be.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QStringList>

#include "app/screens/initial_setup/setup_catalog.h"
#include "app/screens/registration/account_glyphs.h"
#include "app/screens/registration/scene_widgets.h"
#include "app/screens/settings/sections/web_admin_section.h"

namespace {

// A name the icon font does not know is drawn as its letters: each icon of the account screens
// must be one glyph.
TEST(AccountGlyphs, EveryIconNameIsAGlyphOfTheFont)
{
    QStringList names = {u"business"_qs,      u"mail_outline"_qs,  u"lock_outline"_qs,
                         u"lock_reset"_qs,    u"visibility"_qs,    u"visibility_off"_qs,
                         u"check"_qs,         u"remove"_qs,        u"check_circle"_qs,
                         u"error"_qs,         u"sync"_qs,          u"auto_awesome"_qs,
                         u"open_in_new"_qs,   u"photo_library"_qs, u"arrow_back"_qs,
                         u"arrow_forward"_qs, u"skip_next"_qs,     u"rocket_launch"_qs,
                         u"storefront"_qs};
    for (const QString &glyph : _Modulos::glyphs())
        names.append(glyph);
    for (const WebAdminSection::Link &link : WebAdminSection::links())
        names.append(link.icon);
    for (const _SetupPaymentMethodOption &option : _SetupPaymentMethodOption::all())
        names.append(option.icon);
    for (const EnterpriseBusinessType &type : EnterpriseBusinessType::all())
        names.append(type.icon);

    const QFont font = AccountGlyphs::font(24);
    // Qt substitutes another family when the font is missing, and widths measured in a substitute
    // would say nothing about the icons, so the test stops here.
    ASSERT_EQ(QFontInfo(font).family(), u"Material Icons"_qs);
    const QFontMetrics metrics(font);
    // The limit of 36 is one and a half times the requested size of 24; a name spelled out in
    // letters runs wider.
    for (const QString &name : names)
        EXPECT_LE(metrics.horizontalAdvance(name), 36) << qPrintable(name);
}

} // namespace
