#pragma once

#include <QPushButton>
#include <QToolButton>

#include "app/theme/app_tokens.h"
#include "app/widgets/common/app_icons.h"

// The button forms of the look's style sheet: filled (default), outlined, text, destructive.
enum class KitButtonVariant { filled, outlined, text, destructive };

QPushButton *kitButton(const QString &text, KitButtonVariant variant = KitButtonVariant::filled,
                       QWidget *parent = nullptr);
// An icon-only button (a flat tool button) with `tooltip` as its accessible name too.
QToolButton *kitIconButton(AppIconName icon, int iconSize, const QString &tooltip,
                           QColor AppColors::*color = &AppColors::foreground,
                           QWidget *parent = nullptr);
