#include "app/routes/module_icons.h"

#include <QIconEngine>
#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/widgets/common/app_icons.h"

namespace {

// Modules without a drawn glyph show their initial in a rounded square.
class InitialIconEngine final : public QIconEngine
{
public:
    explicit InitialIconEngine(QString letter) : m_letter(std::move(letter)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = AppTheme::current().colors().foreground;
        if (mode == QIcon::Disabled)
            color.setAlphaF(0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect).adjusted(2.5, 2.5, -2.5, -2.5);
        painter->setPen(QPen(color, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, box.width() * 0.25, box.width() * 0.25);
        QFont font = AppTheme::current().text().labelSmall.font();
        font.setPixelSize(qMax(6, static_cast<int>(box.height() * 0.55)));
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->drawText(box, Qt::AlignCenter, m_letter);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pix(size);
        pix.fill(Qt::transparent);
        QPainter painter(&pix);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pix;
    }

    QIconEngine *clone() const override { return new InitialIconEngine(m_letter); }

private:
    QString m_letter;
};

} // namespace

QIcon moduleIcon(const ModuleIcon icon, const QString &label)
{
    switch (icon) {
    case ModuleIcon::boxOutlined:
    case ModuleIcon::boxFilled:
        return AppIcons::icon(AppIconName::inventory);
    case ModuleIcon::checklist:
        return AppIcons::icon(AppIconName::checklist);
    case ModuleIcon::tune:
        return AppIcons::icon(AppIconName::tune);
    case ModuleIcon::palette:
        return AppIcons::icon(AppIconName::darkMode);
    default:
        break;
    }
    return QIcon(new InitialIconEngine(label.left(1).toUpper()));
}
