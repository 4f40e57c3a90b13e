#include "app/widgets/pos/pos_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include "app/theme/app_theme.h"

namespace {

const QString &posIconFamily()
{
    static const QString family = QStringLiteral("Material Icons");
    return family;
}

class PosGlyphEngine final : public QIconEngine
{
public:
    PosGlyphEngine(QString glyph, QColor AppColors::*token)
        : m_glyph(std::move(glyph)), m_token(token)
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = AppTheme::current().colors().*m_token;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.5);
        PosIcons::paint(*painter, m_glyph, QRectF(rect), color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pix(size);
        pix.fill(Qt::transparent);
        QPainter painter(&pix);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pix;
    }

    QIconEngine *clone() const override { return new PosGlyphEngine(m_glyph, m_token); }

private:
    QString m_glyph;
    QColor AppColors::*m_token;
};

} // namespace

namespace PosIcons {

void paint(QPainter &painter, const QString &glyph, const QRectF &box, const QColor &color)
{
    painter.save();
    QFont font(posIconFamily());
    font.setPixelSize(qMax(1, int(std::lround(qMin(box.width(), box.height())))));
    font.setStyleStrategy(QFont::PreferAntialias);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, glyph);
    painter.restore();
}

QIcon icon(const QString &glyph, QColor AppColors::*token)
{
    return QIcon(new PosGlyphEngine(glyph, token ? token : &AppColors::foreground));
}

} // namespace PosIcons

PosIconView::PosIconView(const QString &glyph, const int size, QColor AppColors::*color,
                         QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PosIconView::setGlyph(const QString &glyph)
{
    if (m_glyph == glyph)
        return;
    m_glyph = glyph;
    update();
}

void PosIconView::setColor(QColor AppColors::*color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void PosIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PosIcons::paint(painter, m_glyph, QRectF(rect()), AppThemeContext::colors(this).*m_color);
}
