/*
 * Fades floating buttons out and in as scroll areas move. The controller remembers the last
 * vertical position of the areas it follows, turns a move into a shown or hidden value and emits a
 * signal only when that value flips. ScrollHideFab listens to the signal and animates the opacity
 * of the widget it wraps, which can be the column of buttons built by AppActionsFab. The scroll
 * areas must exist before escuchar is called, because it searches the widget tree only once.
 */
#include "app/widgets/ui/scroll_hide_fab.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"

void ScrollHideFabController::setValue(const bool value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit changed(value);
}

void ScrollHideFabController::scrolled(const int before, const int after, const int minimum)
{
    if (after > before)
        setValue(false);
    else if (after < before)
        setValue(true);
    // Checked last, so the start of the area wins over the direction. A step from 0 to 0 with a
    // minimum of 0 takes neither branch above, yet shows the buttons.
    if (after <= minimum)
        setValue(true);
}

QWidget *ScrollHideFabController::escuchar(QWidget *child)
{
    if (auto *area = qobject_cast<QAbstractScrollArea *>(child))
        follow(area);
    // findChildren looks at all depths below the widget but not at the widget itself, which is why
    // that one is tested separately above.
    for (QAbstractScrollArea *area : child->findChildren<QAbstractScrollArea *>())
        follow(area);
    return child;
}

void ScrollHideFabController::follow(QAbstractScrollArea *area)
{
    // A repeated call over the same tree would otherwise connect the bar twice.
    if (m_positions.contains(area))
        return;
    QScrollBar *bar = area->verticalScrollBar();
    m_positions.insert(area, bar->value());
    connect(bar, &QScrollBar::valueChanged, this, [this, area, bar](const int value) {
        // The signal carries only the new position, so the old one comes from the map: with 100
        // stored and 140 arriving, the step is 100 to 140 and the buttons hide.
        const int before = m_positions.value(area, value);
        m_positions.insert(area, value);
        scrolled(before, value, bar->minimum());
    });
    // Drops the entry so that a new area allocated at the same address is not mistaken for one
    // already followed. The pointer is only a key here and is not dereferenced.
    connect(area, &QObject::destroyed, this, [this, area] { m_positions.remove(area); });
}

namespace {

class FabButton final : public QToolButton
{
public:
    FabButton(const AppAction &action, bool small, QWidget *parent)
        : QToolButton(parent), m_small(small)
    {
        setToolTip(action.label);
        setAccessibleName(action.label);
        setIcon(action.icon);
        setIconSize(QSize(small ? 18 : 24, small ? 18 : 24));
        setFixedSize(small ? 40 : 56, small ? 40 : 56);
        setCursor(Qt::PointingHandCursor);
        // An action without a callback gives a disabled button.
        setEnabled(bool(action.onPressed));
        connect(this, &QToolButton::clicked, this, [callback = action.onPressed] {
            if (callback)
                callback();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &k = AppThemeContext::colors(this);
        // The small buttons swap the main button's colours.
        const QColor fill = m_small ? k.primaryForeground : k.primary;
        const QColor ink = m_small ? k.primary : k.primaryForeground;
        painter.setPen(m_small ? QPen(k.primary, 1.5) : QPen(Qt::NoPen));
        painter.setBrush(fill);
        // The outline is centred on the rectangle's edge, so 0.75 of its 1.5 width falls outside;
        // the inset of 1 keeps that part within the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        const QPixmap glyph =
            icon().pixmap(iconSize(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        QPixmap tinted(glyph.size());
        tinted.fill(Qt::transparent);
        QPainter tint(&tinted);
        tint.drawPixmap(0, 0, glyph);
        // SourceIn keeps the glyph's transparency and replaces its colours with the ink, so the
        // icon matches the theme whatever colours it came with.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), ink);
        tint.end();
        painter.drawPixmap((width() - iconSize().width()) / 2, (height() - iconSize().height()) / 2,
                           tinted);
    }

private:
    bool m_small;
};

} // namespace

AppActionsFab::AppActionsFab(const AppAction &main, const QList<AppAction> &secondary,
                             QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const AppAction &action : secondary)
        column->addWidget(new FabButton(action, true, this), 0, Qt::AlignHCenter);
    column->addWidget(new FabButton(main, false, this), 0, Qt::AlignHCenter);
}

ScrollHideFab::ScrollHideFab(ScrollHideFabController *controller, QWidget *fab, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_opacity(new QGraphicsOpacityEffect(this)),
      m_animation(new QVariantAnimation(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fab);
    setGraphicsEffect(m_opacity);
    m_opacity->setOpacity(1);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_opacity->setOpacity(v.toDouble()); });
    connect(controller, &ScrollHideFabController::changed, this, &ScrollHideFab::follow);
    // A controller that is already hidden emits nothing on connection, so its current value is
    // applied here.
    follow(controller->value());
}

void ScrollHideFab::follow(const bool shown)
{
    m_shown = shown;
    // A faded widget still covers its area; this lets clicks reach what lies beneath as soon as
    // hiding begins.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_animation->stop();
    if (AppTransitions::animationsDisabled()) {
        m_opacity->setOpacity(shown ? 1 : 0);
        return;
    }
    m_animation->setDuration(shown ? 300 : 200);
    m_animation->setEasingCurve(shown ? QEasingCurve::OutBack : QEasingCurve::InCubic);
    // Starting from the current opacity avoids a jump when the direction changes midway: a
    // fade-out interrupted at 0.4 goes back from 0.4 to 1.
    m_animation->setStartValue(m_opacity->opacity());
    m_animation->setEndValue(shown ? 1.0 : 0.0);
    m_animation->start();
}
