/*
 * Builds the type scale and turns a style into what Qt can use: a QFont for painted text or a
 * declaration list for style sheets. Styles are plain values, so the modifying methods return
 * changed copies and can be chained without touching the shared theme. Neither output carries the
 * line height, which callers get separately in pixels.
 */
#include "app/theme/app_text_theme.h"

#include <cmath>

#include "app/theme/app_tokens.h"

namespace {

AppTextStyle style(const int size, const int weight, const double spacing, const double height,
                   const QColor &color)
{
    AppTextStyle s;
    s.family = AppTextTheme::kSansFamily;
    s.size = size;
    s.weight = weight;
    s.letterSpacing = spacing;
    s.lineHeight = height;
    s.color = color;
    return s;
}

} // namespace

// The colour, line height and tabular flag have no place in the QFont, so code that paints with it
// has to read them from the style.
QFont AppTextStyle::font() const
{
    QFont f(family);
    // A pixel size, unlike a point size, does not change with the screen's font DPI, which keeps
    // text in step with the pixel measures of the style sheet.
    f.setPixelSize(size);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    if (family == AppTextTheme::kMonoFamily)
        f.setStyleHint(QFont::Monospace);
    return f;
}

int AppTextStyle::lineHeightPx() const
{
    // Rounded to the nearest pixel: 14 at 1.5 gives 21, and 18 at 1.35 is 24.3, giving 24.
    return static_cast<int>(std::lround(size * lineHeight));
}

AppTextStyle AppTextStyle::withColor(const QColor &value) const
{
    AppTextStyle copy = *this;
    copy.color = value;
    return copy;
}

AppTextStyle AppTextStyle::withWeight(const int value) const
{
    AppTextStyle copy = *this;
    copy.weight = value;
    return copy;
}

AppTextStyle AppTextStyle::tabular() const
{
    // Qt 6.4 cannot switch on the "tnum" feature of a font: tabular figures come from the mono
    // family's digits, which all have one width.
    AppTextStyle copy = *this;
    // Only the flag changes; the family stays, so font() and css() give the same result as before.
    copy.tabularFigures = true;
    return copy;
}

AppTextStyle AppTextStyle::mono() const
{
    AppTextStyle copy = *this;
    copy.family = AppTextTheme::kMonoFamily;
    return copy;
}

// The text includes a colour, so when it is appended to a rule it overrides a colour set earlier
// in that rule. Numbers are written with a decimal point whatever the user's locale, as style
// sheets require.
QString AppTextStyle::css() const
{
    return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3; "
                          "letter-spacing: %4px; color: %5;")
        .arg(family)
        .arg(size)
        .arg(weight)
        .arg(letterSpacing)
        .arg(cssColor(color));
}

AppTextTheme AppTextTheme::build(const QColor &fg, const QColor &mutedFg)
{
    AppTextTheme t;
    // From 24 pixels up the spacing is -0.025 of the size, as in 36 * -0.025 = -0.9; it eases off
    // at 20 and 18 and is 0 from 16 down.
    t.displayLarge = style(36, 600, -0.9, 1.1, fg);
    t.displayMedium = style(30, 600, -0.75, 1.15, fg);
    t.displaySmall = style(24, 600, -0.6, 1.2, fg);
    t.headlineLarge = style(28, 600, -0.7, 1.2, fg);
    t.headlineMedium = style(24, 600, -0.6, 1.25, fg);
    t.headlineSmall = style(20, 600, -0.4, 1.3, fg);
    t.titleLarge = style(18, 600, -0.3, 1.35, fg);
    t.titleMedium = style(16, 600, 0, 1.4, fg);
    t.titleSmall = style(14, 500, 0, 1.4, fg);
    t.bodyLarge = style(16, 400, 0, 1.5, fg);
    t.bodyMedium = style(14, 400, 0, 1.5, fg);
    t.bodySmall = style(12, 400, 0, 1.4, mutedFg);
    t.labelLarge = style(14, 500, 0, 1.2, fg);
    t.labelMedium = style(12, 500, 0, 1.2, fg);
    t.labelSmall = style(11, 500, 0, 1.2, mutedFg);
    return t;
}
