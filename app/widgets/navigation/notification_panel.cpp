/*
 * Builds the alert sheet from the source's current list and builds it again on each change signal.
 * A rebuild empties the column, then adds the handle, the header with the count, a divider, and
 * either the empty state or a scrolling list of cards. The buttons change nothing in the panel
 * themselves: they tell the source, whose signal brings the new list back through the rebuild. The
 * source is held weakly, so the panel can outlive it and then shows itself as empty on its next
 * rebuild.
 */
#include "app/widgets/navigation/notification_panel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/utils/app_format.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/stock_alert_source.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/sheet_handle.h"

namespace {

class Tile final : public QWidget
{
public:
    explicit Tile(QWidget *parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &k = AppThemeContext::colors(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(k.muted);
        painter.drawRoundedRect(rect(), 10, 10);
        AppIcons::paint(painter, AppIconName::inventory, QRectF(10, 10, 20, 20), k.foreground);
    }
};

} // namespace

NotificationPanel::NotificationPanel(StockAlertSource *source, AppOverlay &overlay, QWidget *parent)
    : KitSurface(Look{&AppColors::card, nullptr, 1.0, 14, true, false}, parent), m_source(source),
      m_column(new QVBoxLayout(this))
{
    Q_UNUSED(overlay)
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Connected to the whole rebuild, so header count, "Marcar todas" and cards cannot drift
    // apart.
    if (m_source)
        connect(m_source, &StockAlertSource::changed, this, &NotificationPanel::rebuild);
    rebuild();
}

// Half the height of the window the panel is in when asked: 900 gives 400 x 450.
QSize NotificationPanel::sizeHint() const
{
    const QWidget *window = this->window();
    return QSize(400, window ? window->height() / 2 : 400);
}

// Makes all contents anew from one copy of the alerts. m_empty and m_cards are set from that same
// copy, so the accessors agree with what is shown. No widget of an earlier build may be kept
// across a call.
void NotificationPanel::rebuild()
{
    // takeAt() hands the layout item over, so it is deleted here. A stretch, as the empty state
    // adds, has no widget.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const QList<BellAlert> alerts = m_source ? m_source->alerts() : QList<BellAlert>();
    m_empty = alerts.isEmpty();
    m_cards = int(alerts.size());
    m_column->addWidget(new SheetHandle(this));

    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 12);
    row->setSpacing(8);
    row->addWidget(new KitIconView(AppIconName::warning, 20, &AppColors::warning, header));
    auto *title = new KitLabel(QStringLiteral("Alertas de inventario"), &AppTextTheme::titleLarge,
                               nullptr, header);
    title->setWordWrap(true);
    row->addWidget(title, 1);
    row->addWidget(new AppBadge(AppFormat::count(qint64(alerts.size()), QStringLiteral("alerta"),
                                                 QStringLiteral("alertas")),
                                m_empty ? AppBadgeVariant::outline : AppBadgeVariant::warning,
                                std::nullopt, header));
    // With no alerts there is nothing to mark, so the header ends with the badge.
    if (!m_empty) {
        auto *all = kitButton(QStringLiteral("Marcar todas"), KitButtonVariant::text, header);
        all->setObjectName(QStringLiteral("markAll"));
        connect(all, &QPushButton::clicked, this, [this] {
            if (m_source)
                m_source->markAllAsRead();
        });
        row->addWidget(all);
    }
    m_column->addWidget(header);
    auto *divider = new KitSurface(Look{&AppColors::border, nullptr, 1.0, 0, false, false}, this);
    divider->setFixedHeight(1);
    m_column->addWidget(divider);

    if (m_empty) {
        m_column->addWidget(new EmptyStateWidget(
            AppIconName::checkCircle, QStringLiteral("¡Todo el inventario está bien!"),
            QStringLiteral("No hay alertas activas."), QString(), {}, false, this));
        // Takes the height left over, which keeps the header and the message at the top.
        m_column->addStretch(1);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width. With the horizontal bar off, long names must wrap to
    // fit instead of widening the list.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Has no parent yet; setWidget() below makes the scroll area its owner.
    auto *list = new QWidget;
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(16, 16, 16, 16);
    cards->setSpacing(8);
    for (const BellAlert &alert : alerts) {
        auto *card = new KitSurface(Look{nullptr, &AppColors::border, 1.0, 10, false, false}, list);
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(16, 16, 16, 16);
        line->setSpacing(12);
        line->addWidget(new Tile(card));
        auto *names = new QVBoxLayout;
        // Names wrap so a narrow sheet keeps the amounts and the badge in view.
        auto *name = new KitLabel(alert.productName, &AppTextTheme::labelLarge, nullptr, card);
        name->setWordWrap(true);
        names->addWidget(name);
        auto *subtitle = new KitLabel(alert.subtitle(), &AppTextTheme::bodySmall, nullptr, card);
        subtitle->setWordWrap(true);
        names->addWidget(subtitle);
        // The names get the spare width, while tile, amounts and button keep their own.
        line->addLayout(names, 1);
        auto *amounts = new QVBoxLayout;
        auto *quantity =
            new KitLabel(alert.quantityText(), &AppTextTheme::labelLarge, nullptr, card);
        quantity->setTabular(true);
        quantity->setAlignment(Qt::AlignRight);
        amounts->addWidget(quantity);
        amounts->addWidget(
            new AppBadge(alert.badgeLabel(), alert.badgeVariant(), std::nullopt, card), 0,
            Qt::AlignRight);
        line->addLayout(amounts);
        auto *read =
            kitIconButton(AppIconName::checkCircle, 20, QStringLiteral("Marcar como leída"),
                          &AppColors::foreground, card);
        // The key is copied into the handler, as the alert belongs to a list that is gone when
        // this function returns. The source is checked at click time, since it may have been
        // destroyed meanwhile.
        connect(read, &QToolButton::clicked, this, [this, key = alert.key] {
            if (m_source)
                m_source->markAlertAsRead(key);
        });
        line->addWidget(read);
        cards->addWidget(card);
    }
    // Keeps a few cards at their natural height at the top instead of spreading them over the
    // sheet.
    cards->addStretch();
    scroll->setWidget(list);
    m_column->addWidget(scroll, 1);
}
