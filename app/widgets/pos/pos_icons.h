#pragma once

#include <QIcon>
#include <QWidget>

#include "app/theme/app_tokens.h"

class QPainter;
class QRectF;

// The point of sale's icons: glyphs of the Material Icons font named by their ligature
// ("storefront", "bolt"), in a colour token of the look current when they are painted.
namespace PosIcons {

void paint(QPainter &painter, const QString &glyph, const QRectF &box, const QColor &color);
QIcon icon(const QString &glyph, QColor AppColors::*token = &AppColors::foreground);

} // namespace PosIcons

// One glyph at a fixed size.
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
