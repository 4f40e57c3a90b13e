#include <gtest/gtest.h>

#include "app/routes/app_router.h"
#include "app/routes/app_routes.h"
#include "app/routes/module_icons.h"
#include "app/widgets/common/material_icons.h"
#include "tests/app/widgets/common/icon_test_helpers.h"

TEST(ModuleIcons, EveryModuleOfTheRouteTableShowsAGlyphOfTheFont)
{
    ASSERT_TRUE(MaterialIcons::load()) << MaterialIcons::missingFontMessage().toStdString();
    for (const RouteEntry &entry : AppRouter::routes()) {
        const QString glyph = moduleGlyphName(AppRoutes::iconFor(entry.name));
        const GlyphCheck check = checkIconGlyph(glyph);
        EXPECT_TRUE(check.resolves()) << entry.name.toStdString() << " -> " << glyph.toStdString();
        EXPECT_EQ(MaterialIcons::glyphOf(moduleIcon(AppRoutes::iconFor(entry.name))), glyph);
    }
    // Every meaning, also those no route uses today (the table's switch covers each one; the
    // first empty answer is past the last).
    for (int i = 0;; ++i) {
        const QString glyph = moduleGlyphName(static_cast<ModuleIcon>(i));
        if (glyph.isEmpty())
            break;
        EXPECT_TRUE(checkIconGlyph(glyph).resolves()) << glyph.toStdString();
    }
}
