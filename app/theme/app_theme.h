#pragma once

#include <QPalette>
#include <QString>

#include "app/theme/app_text_theme.h"
#include "app/theme/app_tokens.h"

class QWidget;

// One look: its colour tokens, its type scale and the palette and style sheet that give the
// standard widgets the component styles.
class AppTheme final
{
public:
    static const AppTheme &light();
    static const AppTheme &dark();
    static const AppTheme &forDark(bool dark) { return dark ? AppTheme::dark() : light(); }

    // The look the application shows; dark until the root applies the stored mode.
    static const AppTheme &current();
    // Makes `theme` the current look of the whole application (palette, font, style sheet).
    // Nothing happens when it already is.
    static void apply(const AppTheme &theme);

    bool isDark() const { return m_dark; }
    const AppColors &colors() const { return m_colors; }
    const AppTextTheme &text() const { return m_text; }
    QPalette palette() const;
    QString styleSheet() const;

    // Page transitions of pushed pages.
    static constexpr int kPushTransitionMs = 400;

private:
    AppTheme(const AppColors &colors, bool dark);

    bool m_dark;
    AppColors m_colors;
    AppTextTheme m_text;
};

// What a view reads of the current look.
namespace AppThemeContext {
const AppColors &colors(const QWidget *widget);
const AppTextTheme &text(const QWidget *widget);
// The window is narrower than 600 logical pixels.
bool isCompact(const QWidget *widget);
constexpr int kCompactWidth = 600;
} // namespace AppThemeContext

namespace AppButtonStyles {
// The filled button of destructive confirmations: `destructiveTint` with `destructive` text.
QString destructive(const QWidget *widget);
} // namespace AppButtonStyles
