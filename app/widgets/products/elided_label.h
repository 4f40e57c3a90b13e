#pragma once

#include <QWidget>

#include "app/theme/app_text_theme.h"
#include "app/theme/app_tokens.h"

// One line of text in a style of the type scale, cut with an ellipsis when it does not fit;
// follows a change of look by itself.
class ElidedLabel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    using Style = AppTextStyle AppTextTheme::*;
    using Token = QColor AppColors::*;

    ElidedLabel(const QString &text, Style style, Token color = nullptr, int weight = 0,
                QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColorToken(Token color);
    void setMono(bool mono);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppTextStyle style() const;

    QString m_text;
    Style m_style;
    Token m_color;
    int m_weight;
    bool m_mono = false;
};
