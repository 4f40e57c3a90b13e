#pragma once

#include <QWidget>

#include "app/theme/app_tokens.h"

// One glyph of the Material Icons font, named by its ligature ("storefront"), at a fixed size in
// a colour token of the current look.
class PosIconView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosIconView)

public:
    PosIconView(const QString &glyph, int size, QColor AppColors::*color,
                QWidget *parent = nullptr);

    QString glyph() const { return m_glyph; }
    void setGlyph(const QString &glyph);
    void setColor(QColor AppColors::*color);
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_glyph;
    int m_size;
    QColor AppColors::*m_color;
};
