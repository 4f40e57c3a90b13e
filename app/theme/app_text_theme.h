#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// One text style of the type scale. Sizes and letter spacing are logical pixels; the line
// height is a multiple of the size.
struct AppTextStyle
{
    QString family;
    int size = 14;
    int weight = 400;
    double letterSpacing = 0;
    double lineHeight = 1.5;
    QColor color;
    bool tabularFigures = false;

    QFont font() const;
    // Pixels from one baseline to the next.
    int lineHeightPx() const;

    AppTextStyle withColor(const QColor &value) const;
    AppTextStyle withWeight(int value) const;
    // Figures of equal width, for amounts and quantities in lists.
    AppTextStyle tabular() const;
    // The mono family, for figures that must line up.
    AppTextStyle mono() const;

    // "font-family: ...; font-size: ...px; ..." for style sheets.
    QString css() const;
};

// The fifteen styles of the type scale.
struct AppTextTheme
{
    static inline const QString kSansFamily = QStringLiteral("Inter");
    static inline const QString kMonoFamily = QStringLiteral("JetBrains Mono");

    AppTextStyle displayLarge;
    AppTextStyle displayMedium;
    AppTextStyle displaySmall;
    AppTextStyle headlineLarge;
    AppTextStyle headlineMedium;
    AppTextStyle headlineSmall;
    AppTextStyle titleLarge;
    AppTextStyle titleMedium;
    AppTextStyle titleSmall;
    AppTextStyle bodyLarge;
    AppTextStyle bodyMedium;
    AppTextStyle bodySmall;
    AppTextStyle labelLarge;
    AppTextStyle labelMedium;
    AppTextStyle labelSmall;

    // All in `foreground` but body small and label small, in `mutedForeground`.
    static AppTextTheme build(const QColor &foreground, const QColor &mutedForeground);
};
