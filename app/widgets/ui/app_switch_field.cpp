/*
 * Shows a title, an optional subtitle and a drawn switch as one control that the mouse or the
 * keyboard can work. Both inputs end in `activate()`, which hands the wanted value to the callback
 * without storing it. The switch moves only when the owner answers with `setValue`, and
 * `SwitchMark` reads the state back from the field each time it paints.
 */
#include "app/widgets/ui/app_switch_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_label.h"

namespace {

class SwitchMark final : public QWidget
{
public:
    SwitchMark(const AppSwitchField *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
    {
        setFixedSize(44, 24);
        // Clicks pass through to the field, which handles them for the whole line; the labels do
        // the same.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &k = AppThemeContext::colors(this);
        const bool on = m_owner->value();
        if (!m_owner->interactive())
            painter.setOpacity(0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(on ? k.primary : k.input);
        painter.drawRoundedRect(rect(), 12, 12);
        painter.setBrush(on ? k.primaryForeground : k.background);
        // The knob keeps 2 px from the edge on either side: in the 44 px track its left is at 22
        // when on and 2 when off.
        painter.drawEllipse(QRectF(on ? width() - 22 : 2, 2, 20, 20));
    }

private:
    const AppSwitchField *m_owner;
};

} // namespace

AppSwitchField::AppSwitchField(const QString &title, const QString &subtitle, const bool value,
                               std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged))
{
    setMinimumHeight(44);
    // Without a callback the field takes no focus, so neither the keys nor the focus background
    // come into play.
    setFocusPolicy(m_onChanged ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_onChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new KitLabel(title, &AppTextTheme::labelLarge, nullptr, this);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *subtitleLabel = new KitLabel(subtitle, &AppTextTheme::bodySmall, nullptr, this);
        subtitleLabel->setWordWrap(true);
        subtitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(subtitleLabel);
    }
    row->addLayout(texts, 1);
    m_switch = new SwitchMark(this, this);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

void AppSwitchField::setValue(const bool value)
{
    // Never calls `m_onChanged`, so the callback itself may call this. Only the mark depends on
    // the value, so only the mark is repainted.
    if (m_value == value)
        return;
    m_value = value;
    m_switch->update();
}

void AppSwitchField::activate()
{
    // Asks for the opposite value but leaves `m_value` alone; an owner that refuses the change
    // simply doesn't call `setValue`.
    if (m_onChanged)
        m_onChanged(!m_value);
}

void AppSwitchField::mouseReleaseEvent(QMouseEvent *event)
{
    // The release still arrives here after the pointer has left the field, so the position test
    // lets the user cancel by sliding off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void AppSwitchField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppSwitchField::paintEvent(QPaintEvent *)
{
    // The background marks keyboard focus only; the labels and the switch are child widgets and
    // paint on top of it.
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppThemeContext::colors(this).accent);
    painter.drawRoundedRect(rect(), 10, 10);
}
