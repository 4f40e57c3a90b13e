/*
 * Defines the colour values of the light and dark looks and the arithmetic on them: replacing an
 * alpha, blending two sets and writing a colour for a style sheet. Both sets are built once and
 * shared by constant reference, and the operations return new values. Channels are rounded to
 * whole numbers and held within 0 to 255.
 */
#include "app/theme/app_tokens.h"

#include <cmath>

namespace {

QColor argb(const quint32 value)
{
    // The value reads as alpha, red, green, blue. fromRgba keeps the alpha, where the QColor
    // constructor taking a QRgb would make the colour opaque: 0x1AFFFFFF is white at alpha 26,
    // about 10%.
    return QColor::fromRgba(value);
}

// Alpha is blended like the other channels. The bounds matter when t leaves 0 to 1, as an
// overshooting curve can make it; within it, 10 towards 255 at 0.5 is 132.5 and rounds to 133.
QColor lerpColor(const QColor &a, const QColor &b, const double t)
{
    const auto mix = [t](const int x, const int y) {
        return qBound(0, static_cast<int>(std::lround(x + (y - x) * t)), 255);
    };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

} // namespace

const AppColors &AppColors::light()
{
    // Values are matched to the fields by position, in the header's order: 25 colours, the five
    // chart colours, then the two tint alphas. A field added or moved there must move here and in
    // dark() as well, since neighbours of the same type can swap without a compile error.
    static const AppColors colors{
        argb(0xFFFFFFFF),
        argb(0xFF0A0A0A),
        argb(0xFFFFFFFF),
        argb(0xFF0A0A0A),
        argb(0xFF171717),
        argb(0xFFFAFAFA),
        argb(0xFFF5F5F5),
        argb(0xFF171717),
        argb(0xFFF5F5F5),
        argb(0xFF737373),
        argb(0xFFF5F5F5),
        argb(0xFF171717),
        argb(0xFFE5E5E5),
        argb(0xFFE5E5E5),
        argb(0xFFA1A1A1),
        argb(0xFFE7000B),
        argb(0xFFFAFAFA),
        argb(0xFF008236),
        argb(0xFFFAFAFA),
        argb(0xFFBB4D00),
        argb(0xFFFAFAFA),
        argb(0xFFFAFAFA),
        argb(0xFF0A0A0A),
        argb(0xFFF5F5F5),
        argb(0xFFE5E5E5),
        {argb(0xFF171717), argb(0xFF525252), argb(0xFF737373), argb(0xFFA1A1A1), argb(0xFFD4D4D4)},
        0.12,
        0.1};
    return colors;
}

const AppColors &AppColors::dark()
{
    // The borders and the input colour are translucent white rather than solid greys, so they
    // lighten whatever surface lies beneath. The tint alphas are higher than in the light look:
    // 0.18 * 255 gives 46 against 31 for 0.12.
    static const AppColors colors{
        argb(0xFF0A0A0A),
        argb(0xFFFAFAFA),
        argb(0xFF171717),
        argb(0xFFFAFAFA),
        argb(0xFFE5E5E5),
        argb(0xFF171717),
        argb(0xFF262626),
        argb(0xFFFAFAFA),
        argb(0xFF262626),
        argb(0xFFA1A1A1),
        argb(0xFF262626),
        argb(0xFFFAFAFA),
        argb(0x1AFFFFFF),
        argb(0x26FFFFFF),
        argb(0xFF737373),
        argb(0xFFFF6467),
        argb(0xFF171717),
        argb(0xFF00C950),
        argb(0xFF171717),
        argb(0xFFFFB900),
        argb(0xFF171717),
        argb(0xFF171717),
        argb(0xFFFAFAFA),
        argb(0xFF262626),
        argb(0x1AFFFFFF),
        {argb(0xFFE5E5E5), argb(0xFFA1A1A1), argb(0xFF737373), argb(0xFF525252), argb(0xFF404040)},
        0.18,
        0.2};
    return colors;
}

QColor AppColors::withOpacity(const QColor &color, const double opacity)
{
    QColor copy = color;
    // The old alpha has no influence: the dark border, at alpha 26, becomes 128 with opacity 0.5,
    // not 13.
    copy.setAlpha(qBound(0, static_cast<int>(std::lround(opacity * 255.0)), 255));
    return copy;
}

AppColors AppColors::lerp(const AppColors *other, const double t) const
{
    if (!other)
        return *this;
    // Starting from a copy means that a field without a line below would keep this record's value
    // at any t, so a new token needs its own line here.
    AppColors r = *this;
    const AppColors &o = *other;
    r.background = lerpColor(background, o.background, t);
    r.foreground = lerpColor(foreground, o.foreground, t);
    r.card = lerpColor(card, o.card, t);
    r.cardForeground = lerpColor(cardForeground, o.cardForeground, t);
    r.primary = lerpColor(primary, o.primary, t);
    r.primaryForeground = lerpColor(primaryForeground, o.primaryForeground, t);
    r.secondary = lerpColor(secondary, o.secondary, t);
    r.secondaryForeground = lerpColor(secondaryForeground, o.secondaryForeground, t);
    r.muted = lerpColor(muted, o.muted, t);
    r.mutedForeground = lerpColor(mutedForeground, o.mutedForeground, t);
    r.accent = lerpColor(accent, o.accent, t);
    r.accentForeground = lerpColor(accentForeground, o.accentForeground, t);
    r.border = lerpColor(border, o.border, t);
    r.input = lerpColor(input, o.input, t);
    r.ring = lerpColor(ring, o.ring, t);
    r.destructive = lerpColor(destructive, o.destructive, t);
    r.destructiveForeground = lerpColor(destructiveForeground, o.destructiveForeground, t);
    r.success = lerpColor(success, o.success, t);
    r.successForeground = lerpColor(successForeground, o.successForeground, t);
    r.warning = lerpColor(warning, o.warning, t);
    r.warningForeground = lerpColor(warningForeground, o.warningForeground, t);
    r.sidebar = lerpColor(sidebar, o.sidebar, t);
    r.sidebarForeground = lerpColor(sidebarForeground, o.sidebarForeground, t);
    r.sidebarAccent = lerpColor(sidebarAccent, o.sidebarAccent, t);
    r.sidebarBorder = lerpColor(sidebarBorder, o.sidebarBorder, t);
    for (size_t i = 0; i < chart.size(); ++i)
        r.chart[i] = lerpColor(chart[i], o.chart[i], t);
    // The tint alphas are blended as fractions and not bounded here; withOpacity bounds them when
    // a tint is made.
    r.tintAlpha = tintAlpha + (o.tintAlpha - tintAlpha) * t;
    r.destructiveTintAlpha =
        destructiveTintAlpha + (o.destructiveTintAlpha - destructiveTintAlpha) * t;
    return r;
}

QString cssColor(const QColor &color)
{
    // The alpha is written as QColor holds it, from 0 to 255, not as the 0 to 1 fraction of web
    // style sheets: a tint of opacity 0.12 ends in 31.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}
