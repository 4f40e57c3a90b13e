/*
 * Builds two kinds of row, a clickable name match and a finished capture, and adds a pull-down
 * gesture to a scroll area. The rows read their data once, in the constructor, and answer through
 * a clicked signal or a callback. The gesture object is a child of the scroll area and sees mouse
 * events through an event filter on the viewport and the widgets below it: a press at the top arms
 * it and the release decides.
 */
#include "app/screens/physical_inventory/count_tab_parts.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/providers/count_candidates.h"
#include "app/theme/app_theme.h"
#include "app/screens/physical_inventory/count_shared.h"
#include "app/utils/physical_inventory_format.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/products/elided_label.h"

CountChoiceRow::CountChoiceRow(const Candidato &candidato, QWidget *parent)
    : QAbstractButton(parent), m_label(candidato.etiqueta)
{
    setCursor(Qt::PointingHandCursor);
    // The button never draws this text, as paintEvent only fills the background; the labels added
    // below show it.
    setText(candidato.etiqueta);
    setAccessibleName(candidato.etiqueta);
    setFocusPolicy(Qt::NoFocus); // the field keeps the keyboard for the next scan
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    column->addWidget(new ElidedLabel(candidato.etiqueta, &AppTextTheme::bodyMedium));
    if (!candidato.codigo.isEmpty()) {
        auto *code = new ElidedLabel(candidato.codigo, &AppTextTheme::bodySmall,
                                     &AppColors::mutedForeground);
        code->setMono(true);
        column->addWidget(code);
    }
}

void CountChoiceRow::paintEvent(QPaintEvent *)
{
    // Idle rows paint nothing, so the surface behind them shows through.
    if (!underMouse() && !isDown())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), AppThemeContext::colors(this).accent);
}

CountCaptureRow::CountCaptureRow(const Json &capture, const bool undoEnabled,
                                 std::function<void()> onUndo, QWidget *parent)
    : QWidget(parent)
{
    const auto text = [&capture](const char *key) { return physinv::textAt(capture, key); };
    const Json *when = json::firstPresent(capture, {"creado_en"});
    m_product = text("producto_nombre");
    m_detail =
        text("presentacion_nombre") + QStringLiteral(" · ") + physinv::hora(when ? *when : Json());
    // The sign picks the colour as well as the text: -3 is drawn in the destructive colour, 0 and
    // 3 in the default one.
    const double quantity = rNum(json::firstPresent(capture, {"cantidad"}));
    m_quantity = physinv::conSigno(quantity);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(new ElidedLabel(m_product, &AppTextTheme::bodyMedium, nullptr, 500));
    column->addWidget(
        new ElidedLabel(m_detail, &AppTextTheme::bodySmall, &AppColors::mutedForeground));
    row->addLayout(column, 1);
    auto *amount = new KitLabel(m_quantity, &AppTextTheme::titleSmall,
                                quantity < 0 ? &AppColors::destructive : nullptr);
    amount->setTabular(true);
    row->addWidget(amount);
    m_undo = kitButton(QStringLiteral("Deshacer"), KitButtonVariant::text);
    m_undo->setIcon(AppIcons::icon(AppIconName::undo, &AppColors::primary));
    m_undo->setEnabled(undoEnabled);
    // The callback is run without a test for empty, so an enabled button needs a real function.
    connect(m_undo, &QPushButton::clicked, this, [onUndo = std::move(onUndo)] { onUndo(); });
    row->addWidget(m_undo);
}

PullToRefresh::PullToRefresh(QScrollArea *area, std::function<void()> onRefresh)
    : QObject(area), m_area(area), m_onRefresh(std::move(onRefresh))
{
    watch(area->viewport());
}

// Covers the widgets that exist now; later ones arrive through ChildAdded. Installing the same
// filter on an object again does not make it run twice.
void PullToRefresh::watch(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children()) {
        if (child->isWidgetType())
            watch(child);
    }
}

bool PullToRefresh::atTop() const
{
    return m_area && m_area->verticalScrollBar()->value() == 0;
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            watch(child);
        break;
    }
    case QEvent::MouseButtonPress:
        if (atTop())
            m_pressAt = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        break;
    case QEvent::MouseButtonRelease:
        if (m_pressAt) {
            // Global positions, because the event can reach any watched widget and local ones
            // would not compare. Clearing the start before the test gives one answer per press.
            const QPoint delta =
                static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - *m_pressAt;
            m_pressAt.reset();
            // A drag of 100 down and 30 across passes (100 >= 80 and 100 > 60); 100 down and 50
            // across does not, as 100 is not above 100.
            if (delta.y() >= kThreshold && delta.y() > 2 * std::abs(delta.x()) && atTop() &&
                m_onRefresh)
                m_onRefresh();
        }
        break;
    default:
        break;
    }
    // The base answers false, so clicks still reach their widgets.
    return QObject::eventFilter(watched, event);
}
