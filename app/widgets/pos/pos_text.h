#pragma once

#include <QWidget>

#include "app/theme/app_text_theme.h"
#include "app/theme/app_tokens.h"

// One line of text in a style of the type scale, cut with an ellipsis when it does not fit.
// Painted directly, so that recycled catalogue cells change their texts cheaply.
class PosText final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosText)

public:
    using Style = AppTextStyle AppTextTheme::*;
    using Token = QColor AppColors::*;

    PosText(Style style, Token color, Qt::Alignment alignment = Qt::AlignLeft,
            QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void setWeight(int weight);
    void setTabular(bool tabular);
    void setColor(Token color);
    // The text as drawn in the present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont font() const;
    // The width of the text in `font`, measured once per text and font: a layout asks for the
    // size hint several times, and the paint asks whether the text fits.
    int advance(const QFont &font) const;

    QString m_text;
    Style m_style;
    Token m_color;
    Qt::Alignment m_alignment;
    int m_weight = 0;
    bool m_tabular = false;
    mutable QFont m_measuredFont;
    mutable int m_advance = -1; // of m_text in m_measuredFont; -1 when not measured
};
