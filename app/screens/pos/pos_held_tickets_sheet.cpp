/*
 * Shows the sales put on hold and lets the cashier take one back into the open ticket, delete one
 * or empty the list. The sheet's coroutine loads the provider, makes one handler for each of those
 * actions and gives them to the list widget, which draws entries and calls back without touching
 * the provider. Each handler starts a coroutine of its own, asks first where something would be
 * lost, changes the provider, then redraws the list from the provider's entries or closes the
 * sheet. The handlers are made before the list and the overlay exist, so they reach both through
 * shared holders filled when the sheet builds its body.
 */
#include "app/screens/pos/pos_screen.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/pos/product_catalogue.h"
#include "app/providers/promotion_provider.h"
#include "app/providers/suspended_sales_provider.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/pos/pos_empty_state.h"
#include "app/widgets/pos/pos_failure.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/pos/pos_text.h"

namespace {

// The body of the held-tickets sheet: a copy of the entries taken when it is built, built again
// after a deletion or a clearing made in it.
class HeldTicketsList final : public QWidget
{
public:
    using Action = std::function<void(const SuspendedSaleEntry &)>;

    // Leaves the column empty: nothing is drawn until showEntries is called.
    HeldTicketsList(Action recover, Action remove, std::function<void(int)> clearAll)
        : m_recover(std::move(recover)), m_remove(std::move(remove)),
          m_clearAll(std::move(clearAll))
    {
        setObjectName(QStringLiteral("HeldTicketsList"));
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(10);
    }

    // Rebuilds the whole content from the entries given, both for the first drawing and after a
    // change. With two held sales it draws two cards and the clear button; after one is deleted,
    // one card and the button; after the other, only the empty state.
    void showEntries(const std::vector<SuspendedSaleEntry> &entries)
    {
        // takeAt hands the layout item over to the caller, so it is deleted here. Deleting an item
        // does not delete the widget it places, which is why the widget is dealt with apart; the
        // stretch at the end is an item without a widget.
        while (QLayoutItem *item = m_column->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                // The deletion waits for the event loop, so the old card is hidden at once, or it
                // could still show beside the new ones until then.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        if (entries.empty()) {
            m_column->addWidget(new PosEmptyState(
                QStringLiteral("pause"), QStringLiteral("Sin ventas suspendidas"),
                QStringLiteral("Cuando pauses una venta aparecerá aquí para retomarla luego.")));
            // The stretch takes the spare height and keeps the content at the top.
            m_column->addStretch(1);
            return;
        }
        for (const SuspendedSaleEntry &entry : entries)
            m_column->addWidget(card(entry));
        auto *clear = kitButton(QStringLiteral("Vaciar lista"), KitButtonVariant::outlined);
        clear->setIcon(
            MaterialIcons::icon(QStringLiteral("cleaning_services"), &AppColors::foreground));
        clear->setIconSize(QSize(18, 18));
        // The number is fixed when the list is drawn and serves only to word the question; a
        // redraw makes a new button with the new number.
        const int count = int(entries.size());
        QObject::connect(clear, &QPushButton::clicked, this, [this, count] { m_clearAll(count); });
        m_column->addWidget(clear, 0, Qt::AlignLeft);
        m_column->addStretch(1);
    }

private:
    // Builds one entry's card, with its two buttons bound to that entry. The caller places the
    // card in the column.
    QWidget *card(const SuspendedSaleEntry &entry)
    {
        auto *card = new KitSurface(
            KitSurface::Look{&AppColors::card, &AppColors::border, 1.0, 12, false, false}, this);
        card->setObjectName(QStringLiteral("HeldTicketCard"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(4);
        auto *top = new QHBoxLayout;
        auto *label = new PosText(&AppTextTheme::titleSmall, &AppColors::foreground);
        label->setWeight(600);
        label->setText(entry.label);
        // The label takes the spare width, which pushes the time to the right edge.
        top->addWidget(label, 1);
        auto *when =
            new PosText(&AppTextTheme::bodySmall, &AppColors::mutedForeground, Qt::AlignRight);
        // The time is turned into local time before it is written, day first and without the year:
        // 5 March at 14:07 reads "05/03 14:07".
        when->setText(
            entry.createdAt.toLocal().toQDateTime().toString(QStringLiteral("dd/MM HH:mm")));
        when->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        top->addWidget(when);
        column->addLayout(top);
        auto *detail = new PosText(&AppTextTheme::bodySmall, &AppColors::mutedForeground);
        detail->setText(AppFormat::count(entry.itemCount, QStringLiteral("artículo"),
                                         QStringLiteral("artículos")) +
                        QStringLiteral(" · ") + AppFormat::money(entry.total));
        column->addWidget(detail);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->setContentsMargins(0, 6, 0, 0);
        auto *recover = kitButton(QStringLiteral("Recuperar"), KitButtonVariant::filled, card);
        recover->setIcon(
            MaterialIcons::icon(QStringLiteral("play_arrow"), &AppColors::primaryForeground));
        recover->setIconSize(QSize(18, 18));
        // The entry is captured by value because the click comes long after the vector being drawn
        // may have gone or changed.
        QObject::connect(recover, &QPushButton::clicked, this, [this, entry] { m_recover(entry); });
        buttons->addWidget(recover, 1);
        auto *remove = new QToolButton(card);
        remove->setIcon(
            MaterialIcons::icon(QStringLiteral("delete_outline"), &AppColors::foreground));
        remove->setIconSize(QSize(20, 20));
        remove->setToolTip(QStringLiteral("Eliminar venta suspendida"));
        // The button shows only an icon, so this is the text a screen reader has for it.
        remove->setAccessibleName(QStringLiteral("Eliminar venta suspendida"));
        remove->setFixedSize(40, 40);
        remove->setObjectName(QStringLiteral("HeldTicketDelete"));
        QObject::connect(remove, &QToolButton::clicked, this, [this, entry] { m_remove(entry); });
        buttons->addWidget(remove);
        column->addLayout(buttons);
        return card;
    }

    Action m_recover;
    Action m_remove;
    std::function<void(int)> m_clearAll;
    // Owned by this widget as its layout; showEntries empties and refills it and never replaces
    // it.
    QVBoxLayout *m_column;
};

} // namespace

// Runs from the loading until the sheet has closed, then gives the focus back to the search. The
// buttons' coroutines run on their own while this one waits for the sheet.
QCoro::Task<void> PosScreen::_showSuspendedSalesSheet()
{
    // The screen or the provider may be destroyed during any wait. These pointers then turn null,
    // so they are tested after each co_await before the objects are used again.
    QPointer<PosScreen> self(this);
    QPointer<SuspendedSalesProvider> held(&m_state.suspendedSales());
    try {
        // Online, the sheet opens after a synchronisation.
        QCoro::Task<void> loading = held->load();
        co_await std::move(loading);
        if (!self || !held)
            co_return;
        // The handlers are copied into the widget before it can be assigned here. Sharing the
        // holder lets every copy see the later assignment, and the QPointer inside turns null once
        // the widget or overlay is destroyed.
        auto list = std::make_shared<QPointer<HeldTicketsList>>();
        auto sheetHost = std::make_shared<QPointer<AppOverlay>>();

        // "Recuperar": a ticket with lines is only replaced when the cashier says so.
        const auto recover = [this, self, held, list, sheetHost](const SuspendedSaleEntry entry) {
            // The lambda captures nothing and takes all it needs as parameters. A coroutine copies
            // its parameters into its own frame, whereas captures would stay in this temporary
            // lambda, which is gone after the first suspension.
            start([](PosScreen *screen, QPointer<PosScreen> guard,
                     QPointer<SuspendedSalesProvider> provider, SuspendedSaleEntry chosen,
                     std::shared_ptr<QPointer<HeldTicketsList>> body,
                     std::shared_ptr<QPointer<AppOverlay>> host) -> QCoro::Task<void> {
                try {
                    CartProvider &cart = screen->m_state.cart();
                    if (SuspendedSalesProvider::restoreReplacesTicket(cart)) {
                        AppConfirmOptions confirm;
                        confirm.style = AppConfirmStyle::warning;
                        confirm.icon = AppIconName::warning;
                        QCoro::Task<bool> asking = showAppConfirmDialog(
                            screen, QStringLiteral("Reemplazar el ticket abierto"),
                            QStringLiteral("El ticket abierto tiene productos. Al recuperar \"") +
                                chosen.label +
                                QStringLiteral("\" se reemplazarán por los de la venta "
                                               "suspendida."),
                            QStringLiteral("Recuperar"), confirm);
                        const bool yes = co_await std::move(asking);
                        if (!yes || !guard || !provider)
                            co_return;
                    }
                    // Made after the question, so it reads the settings, promotions and catalogue
                    // as they stand once the cashier has answered.
                    const PosPricing pricing(PricingSettings::from(screen->m_state.enterprise(),
                                                                   screen->m_state.branches()),
                                             screen->m_state.promotions(), screen->catalogue());
                    QCoro::Task<std::optional<QString>> recovering = provider->recoverSale(
                        chosen.id, screen->m_state.cart(), screen->m_state.customers().customers(),
                        pricing.restoredLineTax());
                    const std::optional<QString> label = co_await std::move(recovering);
                    if (!guard)
                        co_return;
                    // No label means that nothing was recovered: the sheet stays open and the list
                    // is redrawn from the provider, if the list still exists.
                    if (!label) {
                        // Taken meanwhile, here or on another device.
                        if (*body && provider)
                            (*body)->showEntries(provider->entries());
                        co_return;
                    }
                    // The cashier may have closed the sheet during the recovery, in which case the
                    // holder is null and only the notice and the focus remain to be done.
                    if (*host)
                        (*host)->finish();
                    showAppSnack(screen, *label + QStringLiteral(" recuperada"),
                                 AppSnackKind::success);
                    screen->_focusSearch(true);
                } catch (...) {
                    posHandlerFailed(guard, QStringLiteral("Recuperar venta suspendida"));
                }
            }(this, self, held, entry, list, sheetHost));
        };

        // Unlike recovering, this asks every time, since a deleted sale cannot be brought back.
        const auto remove = [this, self, held, list](const SuspendedSaleEntry entry) {
            start([](PosScreen *screen, QPointer<PosScreen> guard,
                     QPointer<SuspendedSalesProvider> provider, SuspendedSaleEntry chosen,
                     std::shared_ptr<QPointer<HeldTicketsList>> body) -> QCoro::Task<void> {
                try {
                    AppConfirmOptions confirm;
                    confirm.style = AppConfirmStyle::danger;
                    confirm.icon = AppIconName::warning;
                    QCoro::Task<bool> asking = showAppConfirmDialog(
                        screen, QStringLiteral("Eliminar venta suspendida"),
                        QStringLiteral("Se descartará \"") + chosen.label +
                            QStringLiteral("\" con sus ") + QString::number(chosen.itemCount) +
                            QStringLiteral(" artículos. No se puede deshacer."),
                        QStringLiteral("Eliminar"), confirm);
                    // The answer is awaited first, and only then are the pointers tested, so they
                    // tell what is still alive after the wait. The raw screen pointer is good only
                    // while the guard is not null.
                    if (!co_await std::move(asking) || !guard || !provider)
                        co_return;
                    QCoro::Task<void> removing = provider->removeSale(chosen.id);
                    co_await std::move(removing);
                    // Redrawn from the provider rather than by taking one card away, so the clear
                    // button's number and the empty state follow too.
                    if (guard && provider && *body)
                        (*body)->showEntries(provider->entries());
                } catch (...) {
                    posHandlerFailed(guard, QStringLiteral("Eliminar venta suspendida"));
                }
            }(this, self, held, entry, list));
        };

        const auto clearAll = [this, self, held, list](const int count) {
            start([](PosScreen *screen, QPointer<PosScreen> guard,
                     QPointer<SuspendedSalesProvider> provider, int listed,
                     std::shared_ptr<QPointer<HeldTicketsList>> body) -> QCoro::Task<void> {
                try {
                    AppConfirmOptions confirm;
                    confirm.style = AppConfirmStyle::danger;
                    confirm.icon = AppIconName::warning;
                    QCoro::Task<bool> asking = showAppConfirmDialog(
                        screen, QStringLiteral("Vaciar ventas suspendidas"),
                        QStringLiteral("Se descartarán las ") + QString::number(listed) +
                            QStringLiteral(" ventas suspendidas. No se puede deshacer."),
                        QStringLiteral("Vaciar lista"), confirm);
                    if (!co_await std::move(asking) || !guard || !provider)
                        co_return;
                    QCoro::Task<void> clearing = provider->clearAll();
                    co_await std::move(clearing);
                    if (guard && provider && *body)
                        (*body)->showEntries(provider->entries());
                } catch (...) {
                    posHandlerFailed(guard, QStringLiteral("Vaciar ventas suspendidas"));
                }
            }(this, self, held, count, list));
        };

        EntitySheetOptions options;
        options.description = QStringLiteral("Recupera una venta o limpia la fila de espera.");
        // A copy, so that the builder below needs nothing from the provider when it runs.
        const std::vector<SuspendedSaleEntry> entries = held->entries();
        // The builder fills both holders before it returns the body, so they are set before a
        // button can be clicked.
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, QStringLiteral("Ventas suspendidas"),
            [entries, recover, remove, clearAll, list,
             sheetHost](AppOverlay &overlay) -> QWidget * {
                *sheetHost = &overlay;
                auto *body = new HeldTicketsList(recover, remove, clearAll);
                *list = body;
                body->showEntries(entries);
                return body;
            },
            options);
        // The sheet's result is not used: the handlers have already done the work by the time it
        // closes.
        co_await std::move(sheet);
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Ventas suspendidas"));
    }
    // Reached after a failure too, since the catch falls through to here; the screen may have gone
    // while the sheet was open.
    if (self)
        _focusSearch();
}
