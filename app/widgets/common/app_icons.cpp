#include "app/widgets/common/app_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/theme/app_theme.h"

namespace {

void circle(QPainterPath &p, double cx, double cy, double r)
{
    p.addEllipse(QPointF(cx, cy), r, r);
}

void line(QPainterPath &p, double x1, double y1, double x2, double y2)
{
    p.moveTo(x1, y1);
    p.lineTo(x2, y2);
}

void cloud(QPainterPath &p)
{
    p.moveTo(7, 19);
    p.cubicTo(3.5, 19, 2, 16.5, 2.5, 14);
    p.cubicTo(3, 11.5, 5, 10.5, 6.5, 10.5);
    p.cubicTo(7, 7, 9.5, 5, 12.5, 5);
    p.cubicTo(16, 5, 18, 7.5, 18.3, 10.2);
    p.cubicTo(20.5, 10.5, 22, 12.5, 22, 14.7);
    p.cubicTo(22, 17, 20.2, 19, 17.5, 19);
    p.closeSubpath();
}

void bellShape(QPainterPath &p)
{
    p.moveTo(6, 17);
    p.lineTo(6, 11);
    p.cubicTo(6, 7.5, 8.5, 5, 12, 5);
    p.cubicTo(15.5, 5, 18, 7.5, 18, 11);
    p.lineTo(18, 17);
    p.lineTo(19.5, 18.5);
    p.lineTo(4.5, 18.5);
    p.closeSubpath();
    line(p, 10, 21, 14, 21);
    line(p, 12, 3, 12, 5);
}

QPainterPath pathFor(AppIconName name)
{
    QPainterPath p;
    switch (name) {
    case AppIconName::info:
        circle(p, 12, 12, 9);
        line(p, 12, 11, 12, 16.5);
        line(p, 12, 7.5, 12, 8);
        break;
    case AppIconName::checkCircle:
        circle(p, 12, 12, 9);
        p.moveTo(8, 12.5);
        p.lineTo(11, 15.5);
        p.lineTo(16.5, 9);
        break;
    case AppIconName::warning:
        p.moveTo(12, 3.5);
        p.lineTo(21.5, 20);
        p.lineTo(2.5, 20);
        p.closeSubpath();
        line(p, 12, 9.5, 12, 14);
        line(p, 12, 16.8, 12, 17.2);
        break;
    case AppIconName::error:
        circle(p, 12, 12, 9);
        line(p, 12, 7, 12, 13);
        line(p, 12, 16.3, 12, 16.7);
        break;
    case AppIconName::close:
        line(p, 6, 6, 18, 18);
        line(p, 18, 6, 6, 18);
        break;
    case AppIconName::search:
        circle(p, 10.5, 10.5, 6.5);
        line(p, 15.5, 15.5, 20.5, 20.5);
        break;
    case AppIconName::sync:
    case AppIconName::syncProblem:
    case AppIconName::update:
        p.arcMoveTo(4, 4, 16, 16, 30);
        p.arcTo(4, 4, 16, 16, 30, 150);
        p.moveTo(4, 12);
        p.lineTo(2, 9);
        p.moveTo(4, 12);
        p.lineTo(7, 10);
        p.arcMoveTo(4, 4, 16, 16, 210);
        p.arcTo(4, 4, 16, 16, 210, 150);
        p.moveTo(20, 12);
        p.lineTo(22, 15);
        p.moveTo(20, 12);
        p.lineTo(17, 14);
        if (name == AppIconName::syncProblem) {
            line(p, 12, 8.5, 12, 12.5);
            line(p, 12, 15.3, 12, 15.7);
        } else if (name == AppIconName::update) {
            p.moveTo(12, 8);
            p.lineTo(12, 12);
            p.lineTo(14.5, 13.5);
        }
        break;
    case AppIconName::cloudOff:
        cloud(p);
        line(p, 3, 3, 21, 21);
        break;
    case AppIconName::cloudDone:
        cloud(p);
        p.moveTo(9, 13);
        p.lineTo(11.2, 15.2);
        p.lineTo(15.5, 10.8);
        break;
    case AppIconName::cloudUpload:
        cloud(p);
        line(p, 12, 16, 12, 10);
        p.moveTo(9.5, 12.5);
        p.lineTo(12, 10);
        p.lineTo(14.5, 12.5);
        break;
    case AppIconName::bell:
        bellShape(p);
        break;
    case AppIconName::bellActive:
        bellShape(p);
        p.moveTo(3, 9);
        p.cubicTo(3, 7, 4, 5, 5.5, 3.5);
        p.moveTo(21, 9);
        p.cubicTo(21, 7, 20, 5, 18.5, 3.5);
        break;
    case AppIconName::arrowBack:
        line(p, 20, 12, 4.5, 12);
        p.moveTo(11, 5.5);
        p.lineTo(4.5, 12);
        p.lineTo(11, 18.5);
        break;
    case AppIconName::chevronRight:
        p.moveTo(9, 6);
        p.lineTo(15, 12);
        p.lineTo(9, 18);
        break;
    case AppIconName::chevronDown:
        p.moveTo(6, 9);
        p.lineTo(12, 15);
        p.lineTo(18, 9);
        break;
    case AppIconName::moreVert:
        circle(p, 12, 5.5, 0.8);
        circle(p, 12, 12, 0.8);
        circle(p, 12, 18.5, 0.8);
        break;
    case AppIconName::tune:
        line(p, 4, 7, 20, 7);
        line(p, 4, 17, 20, 17);
        circle(p, 9, 7, 2);
        circle(p, 15, 17, 2);
        break;
    case AppIconName::checklist:
        p.moveTo(3.5, 7);
        p.lineTo(5, 8.5);
        p.lineTo(8, 5.5);
        p.moveTo(3.5, 16);
        p.lineTo(5, 17.5);
        p.lineTo(8, 14.5);
        line(p, 11, 7, 21, 7);
        line(p, 11, 16, 21, 16);
        break;
    case AppIconName::logout:
    case AppIconName::login:
        p.moveTo(10, 4);
        p.lineTo(5, 4);
        p.lineTo(5, 20);
        p.lineTo(10, 20);
        if (name == AppIconName::logout) {
            line(p, 10, 12, 21, 12);
            p.moveTo(17, 8);
            p.lineTo(21, 12);
            p.lineTo(17, 16);
        } else {
            line(p, 21, 12, 10, 12);
            p.moveTo(14, 8);
            p.lineTo(10, 12);
            p.lineTo(14, 16);
        }
        break;
    case AppIconName::inventory:
        p.moveTo(3, 8);
        p.lineTo(12, 3.5);
        p.lineTo(21, 8);
        p.lineTo(21, 17);
        p.lineTo(12, 21.5);
        p.lineTo(3, 17);
        p.closeSubpath();
        p.moveTo(3, 8);
        p.lineTo(12, 12.5);
        p.lineTo(21, 8);
        line(p, 12, 12.5, 12, 21.5);
        break;
    case AppIconName::menu:
        line(p, 4, 6, 20, 6);
        line(p, 4, 12, 20, 12);
        line(p, 4, 18, 20, 18);
        break;
    case AppIconName::lightMode:
        circle(p, 12, 12, 4);
        for (int i = 0; i < 8; ++i) {
            const double a = i * 3.14159265358979 / 4;
            line(p, 12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a), 12 + 9 * std::cos(a),
                 12 + 9 * std::sin(a));
        }
        break;
    case AppIconName::darkMode:
        p.moveTo(20, 14.5);
        p.cubicTo(16, 16.5, 9.5, 14, 9.5, 8);
        p.cubicTo(9.5, 6, 10, 4.8, 10.8, 3.8);
        p.cubicTo(6.5, 4.5, 3.5, 8, 3.5, 12.5);
        p.cubicTo(3.5, 17, 7.2, 20.5, 12, 20.5);
        p.cubicTo(15.5, 20.5, 18.6, 18, 20, 14.5);
        p.closeSubpath();
        break;
    case AppIconName::bug:
        p.addRoundedRect(7.5, 8, 9, 12, 4.5, 4.5);
        line(p, 12, 8, 12, 20);
        line(p, 4, 13, 7.5, 13);
        line(p, 16.5, 13, 20, 13);
        line(p, 9, 5, 10.5, 8);
        line(p, 15, 5, 13.5, 8);
        break;
    case AppIconName::check:
        p.moveTo(5, 12.5);
        p.lineTo(10, 17.5);
        p.lineTo(19, 7);
        break;
    case AppIconName::add:
        line(p, 12, 5, 12, 19);
        line(p, 5, 12, 19, 12);
        break;
    case AppIconName::remove:
        line(p, 5, 12, 19, 12);
        break;
    case AppIconName::bookmark:
        p.moveTo(6.5, 3.5);
        p.lineTo(17.5, 3.5);
        p.lineTo(17.5, 20.5);
        p.lineTo(12, 16.5);
        p.lineTo(6.5, 20.5);
        p.closeSubpath();
        break;
    case AppIconName::pause:
        line(p, 9, 6, 9, 18);
        line(p, 15, 6, 15, 18);
        break;
    case AppIconName::deleteOutline:
        line(p, 4, 6.5, 20, 6.5);
        p.moveTo(9, 6.5);
        p.lineTo(9.5, 3.5);
        p.lineTo(14.5, 3.5);
        p.lineTo(15, 6.5);
        p.moveTo(6, 6.5);
        p.lineTo(7, 20.5);
        p.lineTo(17, 20.5);
        p.lineTo(18, 6.5);
        line(p, 10, 10.5, 10, 16.5);
        line(p, 14, 10.5, 14, 16.5);
        break;
    case AppIconName::person:
    case AppIconName::personAdd: {
        const double shift = name == AppIconName::personAdd ? -2.5 : 0;
        circle(p, 12 + shift, 8, 3.8);
        p.moveTo(4.5 + shift, 20);
        p.cubicTo(4.5 + shift, 15.5, 8, 13.8, 12 + shift, 13.8);
        p.cubicTo(16 + shift, 13.8, 19.5 + shift, 15.5, 19.5 + shift, 20);
        if (name == AppIconName::personAdd) {
            line(p, 19.5, 7, 19.5, 13);
            line(p, 16.5, 10, 22.5, 10);
        }
        break;
    }
    case AppIconName::phone:
        p.addRoundedRect(7, 2.5, 10, 19, 2, 2);
        line(p, 11, 18.5, 13, 18.5);
        break;
    case AppIconName::loyalty:
        p.moveTo(12, 20);
        p.cubicTo(6, 15.5, 3.5, 12.5, 3.5, 9);
        p.cubicTo(3.5, 6.3, 5.6, 4.5, 8, 4.5);
        p.cubicTo(9.7, 4.5, 11.1, 5.4, 12, 6.8);
        p.cubicTo(12.9, 5.4, 14.3, 4.5, 16, 4.5);
        p.cubicTo(18.4, 4.5, 20.5, 6.3, 20.5, 9);
        p.cubicTo(20.5, 12.5, 18, 15.5, 12, 20);
        p.closeSubpath();
        break;
    case AppIconName::tag:
        p.moveTo(3.5, 3.5);
        p.lineTo(11.5, 3.5);
        p.lineTo(20.5, 12.5);
        p.lineTo(12.5, 20.5);
        p.lineTo(3.5, 11.5);
        p.closeSubpath();
        circle(p, 7.8, 7.8, 1.2);
        break;
    case AppIconName::gift:
        p.addRect(4, 8.5, 16, 4);
        p.moveTo(5.5, 12.5);
        p.lineTo(5.5, 20.5);
        p.lineTo(18.5, 20.5);
        p.lineTo(18.5, 12.5);
        line(p, 12, 8.5, 12, 20.5);
        p.moveTo(12, 8.5);
        p.cubicTo(10, 4, 6.5, 4.5, 7.5, 7);
        p.cubicTo(8, 8, 10, 8.5, 12, 8.5);
        p.cubicTo(14, 8.5, 16, 8, 16.5, 7);
        p.cubicTo(17.5, 4.5, 14, 4, 12, 8.5);
        break;
    case AppIconName::image:
        p.addRoundedRect(3.5, 4.5, 17, 15, 2, 2);
        circle(p, 9, 9.5, 1.5);
        p.moveTo(3.5, 17);
        p.lineTo(9, 12.5);
        p.lineTo(13, 16);
        p.lineTo(16, 13.5);
        p.lineTo(20.5, 17.5);
        break;
    case AppIconName::receipt:
        p.moveTo(5.5, 2.5);
        p.lineTo(5.5, 21.5);
        p.lineTo(8, 20);
        p.lineTo(10.5, 21.5);
        p.lineTo(13, 20);
        p.lineTo(15.5, 21.5);
        p.lineTo(18.5, 20);
        p.lineTo(18.5, 2.5);
        p.lineTo(15.5, 4);
        p.lineTo(13, 2.5);
        p.lineTo(10.5, 4);
        p.lineTo(8, 2.5);
        p.closeSubpath();
        line(p, 9, 9, 15, 9);
        line(p, 9, 13, 15, 13);
        break;
    case AppIconName::requestQuote:
        p.moveTo(14, 2.5);
        p.lineTo(5.5, 2.5);
        p.lineTo(5.5, 21.5);
        p.lineTo(18.5, 21.5);
        p.lineTo(18.5, 7);
        p.closeSubpath();
        p.moveTo(14, 2.5);
        p.lineTo(14, 7);
        p.lineTo(18.5, 7);
        line(p, 12, 9.5, 12, 18.5);
        p.moveTo(14, 11);
        p.cubicTo(13.5, 10, 9.5, 10, 9.8, 12.2);
        p.cubicTo(10.1, 14.2, 14.2, 13.2, 14.2, 15.5);
        p.cubicTo(14.2, 17.8, 10.2, 17.5, 9.8, 16.2);
        break;
    case AppIconName::creditCard:
        p.addRoundedRect(2.5, 5, 19, 14, 2, 2);
        line(p, 2.5, 9.5, 21.5, 9.5);
        line(p, 6, 15, 10, 15);
        break;
    case AppIconName::share:
        circle(p, 18, 5.5, 2.5);
        circle(p, 6, 12, 2.5);
        circle(p, 18, 18.5, 2.5);
        line(p, 8.2, 10.8, 15.8, 6.7);
        line(p, 8.2, 13.2, 15.8, 17.3);
        break;
    case AppIconName::calendar:
        p.addRoundedRect(3.5, 5, 17, 15.5, 2, 2);
        line(p, 3.5, 10, 20.5, 10);
        line(p, 8, 3, 8, 7);
        line(p, 16, 3, 16, 7);
        break;
    case AppIconName::printer:
        p.moveTo(7, 8);
        p.lineTo(7, 3.5);
        p.lineTo(17, 3.5);
        p.lineTo(17, 8);
        p.addRoundedRect(3, 8, 18, 9, 2, 2);
        p.addRect(7, 14, 10, 6.5);
        line(p, 17.5, 11, 17.6, 11);
        break;
    case AppIconName::linkOff:
        p.moveTo(9.5, 7);
        p.lineTo(7, 7);
        p.cubicTo(4.2, 7, 2, 9.2, 2, 12);
        p.cubicTo(2, 14.8, 4.2, 17, 7, 17);
        p.lineTo(10, 17);
        p.moveTo(14, 7);
        p.lineTo(17, 7);
        p.cubicTo(19.8, 7, 22, 9.2, 22, 12);
        p.cubicTo(22, 14.8, 19.8, 17, 17, 17);
        p.lineTo(14.5, 17);
        line(p, 3, 3, 21, 21);
        break;
    case AppIconName::refresh:
        p.arcMoveTo(4.5, 4.5, 15, 15, 60);
        p.arcTo(4.5, 4.5, 15, 15, 60, 300);
        p.moveTo(19, 3.5);
        p.lineTo(19, 8.5);
        p.lineTo(14, 8.5);
        break;
    case AppIconName::wifi:
        p.arcMoveTo(2, 5, 20, 20, 40);
        p.arcTo(2, 5, 20, 20, 40, 100);
        p.arcMoveTo(5.5, 8.5, 13, 13, 40);
        p.arcTo(5.5, 8.5, 13, 13, 40, 100);
        p.arcMoveTo(9, 12, 6, 6, 40);
        p.arcTo(9, 12, 6, 6, 40, 100);
        line(p, 12, 19.5, 12, 19.6);
        break;
    case AppIconName::label:
        p.moveTo(3, 6);
        p.lineTo(15.5, 6);
        p.lineTo(21, 12);
        p.lineTo(15.5, 18);
        p.lineTo(3, 18);
        p.closeSubpath();
        break;
    }
    return p;
}

class KitIconEngine final : public QIconEngine
{
public:
    KitIconEngine(AppIconName name, QColor AppColors::*token, QColor fixed)
        : m_name(name), m_token(token), m_fixed(std::move(fixed))
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_token ? AppTheme::current().colors().*m_token : m_fixed;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.5);
        const int side = std::min(rect.width(), rect.height());
        const QRectF box(rect.x() + (rect.width() - side) / 2.0,
                         rect.y() + (rect.height() - side) / 2.0, side, side);
        AppIcons::paint(*painter, m_name, box, color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine *clone() const override { return new KitIconEngine(m_name, m_token, m_fixed); }

private:
    AppIconName m_name;
    QColor AppColors::*m_token;
    QColor m_fixed;
};

class TintedIconEngine final : public QIconEngine
{
public:
    TintedIconEngine(QIcon source, QColor AppColors::*token)
        : m_source(std::move(source)), m_token(token)
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm = m_source.pixmap(size, mode, state);
        QPainter painter(&pm);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor color = AppTheme::current().colors().*m_token;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.5);
        painter.fillRect(pm.rect(), color);
        return pm;
    }

    QIconEngine *clone() const override { return new TintedIconEngine(m_source, m_token); }

private:
    QIcon m_source;
    QColor AppColors::*m_token;
};

} // namespace

namespace AppIcons {

QIcon tinted(const QIcon &source, QColor AppColors::*token)
{
    return QIcon(new TintedIconEngine(source, token));
}

void paint(QPainter &painter, const AppIconName name, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    const double scale = box.width() / 24.0;
    painter.scale(scale, scale);
    QPen pen(color, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pathFor(name));
    painter.restore();
}

QIcon icon(const AppIconName name, QColor AppColors::*token)
{
    return QIcon(new KitIconEngine(name, token ? token : &AppColors::foreground, {}));
}

QIcon icon(const AppIconName name, const QColor &color)
{
    return QIcon(new KitIconEngine(name, nullptr, color));
}

} // namespace AppIcons
