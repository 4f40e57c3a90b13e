#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/theme/app_theme.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/material_icons.h"
#include "tests/app/widgets/common/icon_test_helpers.h"

namespace {

// The most common non-transparent colour of an icon drawn at 24 px, and its alpha.
QColor iconInk(const QIcon &icon, const QIcon::Mode mode = QIcon::Normal)
{
    const QImage image =
        icon.pixmap(QSize(24, 24), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 0)
                ++counts[pixel];
        }
    }
    QRgb best = 0;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return QColor::fromRgba(best);
}

} // namespace

TEST(AppIcons, EveryKitIconIsAGlyphOfTheFont)
{
    ASSERT_TRUE(MaterialIcons::load()) << MaterialIcons::missingFontMessage().toStdString();
    // The names run from 0 without gaps; the table's switch covers every one (a new name
    // without a glyph does not compile), and the first empty answer is past the last name.
    int names = 0;
    for (int i = 0;; ++i) {
        const QString glyph = AppIcons::glyphName(static_cast<AppIconName>(i));
        if (glyph.isEmpty())
            break;
        ++names;
        const GlyphCheck check = checkIconGlyph(glyph);
        EXPECT_TRUE(check.resolves()) << glyph.toStdString() << ": " << check.glyphs << " glyphs, "
                                      << check.inkedPixels << " inked pixels";
    }
    EXPECT_GT(names, static_cast<int>(AppIconName::visibilityOff));
    // The check itself tells a missing name apart.
    EXPECT_FALSE(checkIconGlyph(QStringLiteral("no_such_glyph")).resolves());
}

TEST(AppIcons, TakeTheColourOfTheLookCurrentWhenPainted)
{
    const QIcon icon = AppIcons::icon(AppIconName::check);
    const QIcon muted = AppIcons::icon(AppIconName::check, &AppColors::mutedForeground);
    const QIcon fixed = AppIcons::icon(AppIconName::check, QColor(Qt::red));
    for (const bool dark : {false, true}) {
        AppTheme::apply(AppTheme::forDark(dark));
        const AppColors &k = AppTheme::current().colors();
        EXPECT_EQ(iconInk(icon).rgb(), k.foreground.rgb()) << dark;
        EXPECT_EQ(iconInk(muted).rgb(), k.mutedForeground.rgb()) << dark;
        EXPECT_EQ(iconInk(icon, QIcon::Selected).rgb(), k.accentForeground.rgb()) << dark;
        EXPECT_EQ(iconInk(fixed).rgb(), QColor(Qt::red).rgb()) << dark;
        EXPECT_NEAR(iconInk(icon, QIcon::Disabled).alphaF(), 0.5, 0.02) << dark;
        // An action's icon redrawn for a filled button keeps its glyph.
        EXPECT_EQ(MaterialIcons::glyphOf(AppIcons::tinted(icon, &AppColors::primaryForeground)),
                  QStringLiteral("check"));
        EXPECT_EQ(iconInk(AppIcons::tinted(icon, &AppColors::primaryForeground)).rgb(),
                  k.primaryForeground.rgb());
    }
    AppTheme::apply(AppTheme::light());
}

TEST(AppIcons, AreDrawnFromTheFontAtTheSizeAsked)
{
    // A 96 px icon has about four times the solid strokes of a 24 px one in each direction, not
    // a blurred enlargement of a small picture.
    const QIcon icon = AppIcons::icon(AppIconName::add, QColor(Qt::black));
    const auto solidPixels = [&icon](const int side) {
        const QImage image = icon.pixmap(QSize(side, side)).toImage();
        int solid = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                solid += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
        }
        return solid;
    };
    EXPECT_GT(solidPixels(96), solidPixels(24) * 12);
}

TEST(MaterialIconsFont, IsFoundInTheSystemFontFolderOrNamesItsPackage)
{
    EXPECT_FALSE(MaterialIcons::findFontFile(
                     QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
                     .isEmpty());
    QTemporaryDir empty;
    EXPECT_TRUE(MaterialIcons::findFontFile({empty.path()}).isEmpty());
    const QString message = MaterialIcons::missingFontMessage();
    EXPECT_TRUE(message.contains(QStringLiteral("fonts-material-design-icons-iconfont")));
    EXPECT_TRUE(message.contains(QStringLiteral("MaterialIcons-Regular.ttf")));
}
