#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

#include "app/theme/app_tokens.h"

class QPainter;
class QRectF;

// Icons of the account screens drawn by name from Google's Material Icons font (its ligatures:
// "storefront", "rocket_launch"), so they stay sharp and take the colour of the current look.
namespace AccountGlyphs {

// The icon font at `pixelSize` (the system's font when the icon font is not installed).
QFont font(int pixelSize);
// Draws `glyph` centred in `box` in `color`.
void paint(QPainter &painter, const QString &glyph, const QRectF &box, const QColor &color);
// An icon painted in the token `token` of the look current when it is painted; disabled: at
// half opacity.
QIcon icon(const QString &glyph, QColor AppColors::*token = &AppColors::foreground);

} // namespace AccountGlyphs

// One glyph at a fixed size in a colour token (or a fixed colour) of the current look.
class GlyphView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GlyphView)

public:
    GlyphView(const QString &glyph, int size, QColor AppColors::*color, QWidget *parent = nullptr);

    void setGlyph(const QString &glyph);
    void setColor(QColor AppColors::*color, double opacity = 1.0);
    const QString &glyph() const { return m_glyph; }
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_glyph;
    int m_size;
    QColor AppColors::*m_color;
    double m_opacity = 1.0;
};
