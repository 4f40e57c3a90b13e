#pragma once

#include <QColor>
#include <QString>

struct AppColors;

enum class AppBadgeVariant { outline, secondary, success, warning, destructive };

// "AppBadgeVariant.outline" …
QString appBadgeVariantText(AppBadgeVariant variant);

// The colours of one tone: fill, text and icon, border (transparent when it has none).
struct AppBadgeTone
{
    QColor background;
    QColor foreground;
    QColor border;

    static AppBadgeTone of(AppBadgeVariant variant, const AppColors &colors);
};
