#pragma once

#include <array>

#include <QColor>
#include <QString>

// The named colour tokens of one look. Views take every colour from here, never literals, so
// that a change of look repaints the whole interface.
struct AppColors
{
    QColor background;
    QColor foreground;
    QColor card;
    QColor cardForeground;
    QColor primary;
    QColor primaryForeground;
    QColor secondary;
    QColor secondaryForeground;
    QColor muted;
    QColor mutedForeground;
    QColor accent;
    QColor accentForeground;
    QColor border;
    QColor input;
    QColor ring;
    QColor destructive;
    QColor destructiveForeground;
    QColor success;
    QColor successForeground;
    QColor warning;
    QColor warningForeground;
    QColor sidebar;
    QColor sidebarForeground;
    QColor sidebarAccent;
    QColor sidebarBorder;
    std::array<QColor, 5> chart;
    double tintAlpha = 0.12;
    double destructiveTintAlpha = 0.1;

    static const AppColors &light();
    static const AppColors &dark();

    // The colour with its alpha replaced (not multiplied) by `opacity`.
    static QColor withOpacity(const QColor &color, double opacity);

    QColor destructiveTint() const { return withOpacity(destructive, destructiveTintAlpha); }
    QColor warningTint() const { return withOpacity(warning, tintAlpha); }
    QColor successTint() const { return withOpacity(success, tintAlpha); }

    // Every token from this record towards `other` at `t`; a null `other` answers this record.
    AppColors lerp(const AppColors *other, double t) const;

    bool operator==(const AppColors &) const = default;
};

// "rgba(r, g, b, a)" for style sheets.
QString cssColor(const QColor &color);
