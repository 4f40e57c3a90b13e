/*
 * Shows the transfers held by the inventory provider as a list and rebuilds header, columns and
 * rows whenever inventory, session or enterprise data signals a change. A tap on a row starts a
 * coroutine that opens a detail sheet on its own copy of the transfer, and the sheet's buttons
 * lead on to the PDF, the form, the receipt or the cancellation. One permission decides both
 * whether a new transfer is offered and which actions the sheet gets. Work that can outlast the
 * screen reaches it through a QPointer and checks that pointer after waiting.
 */
#include "app/screens/transfers/transfers_screen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/utils/app_format.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/screens/transfers/transfer_form_page.h"
#include "app/screens/transfers/transfer_helpers.h"
#include "app/screens/transfers/transfer_receive_page.h"
#include "app/screens/transfers/transfer_rules.h"
#include "app/services/app_log.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/field_row.h"

using namespace Qt::StringLiterals;
using transferrules::Action;

namespace {

// Day, month and two-digit year, such as 05/03/25, for the narrow date column; the detail uses the
// longer form with the time.
QString shortDate(const DateTime &date)
{
    return date.toQDateTime().toString(u"dd/MM/yy"_s);
}

QString longDate(const DateTime &date)
{
    return date.toQDateTime().toString(u"dd/MM/yyyy HH:mm"_s);
}

// One line of the detail: the product with its subtitle, the quantities on the right.
QWidget *itemRow(const QString &title, const QString &value, const QString &subtitle)
{
    // Created without a parent; the layout it is later added to takes it over, as Qt layouts do
    // once they are installed on a widget.
    auto *row = new QWidget;
    row->setObjectName(u"TransferItemRow"_s);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    auto *line = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new KitLabel(title, &AppTextTheme::bodyLarge);
    name->setWordWrap(true);
    texts->addWidget(name);
    // Without a subtitle no label is added, so the row does not keep an empty line under the name.
    if (!subtitle.isEmpty()) {
        auto *sub = new KitLabel(subtitle, &AppTextTheme::bodySmall, &AppColors::mutedForeground);
        sub->setObjectName(u"TransferItemSubtitle"_s);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    // The stretch of 1 gives the texts all the spare width, so a long name wraps while the amount
    // keeps its own width, aligned with the first line.
    line->addLayout(texts, 1);
    auto *amount = new KitLabel(value, &AppTextTheme::bodyLarge);
    amount->setObjectName(u"TransferItemValue"_s);
    amount->setTabular(true);
    line->addWidget(amount, 0, Qt::AlignTop);
    column->addLayout(line);
    KitSurface::Look thin;
    thin.fill = &AppColors::border;
    thin.radius = 0;
    auto *divider = new KitSurface(thin, nullptr);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    return row;
}

} // namespace

// The empty state has to exist before the list, which is constructed with it. The closing call to
// rebuild() fills header and rows at once, so the screen does not depend on a first signal to show
// its content.
TransfersScreen::TransfersScreen(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(u"TransfersScreen"_s);
    m_empty = new EmptyStateWidget(AppIconName::swapHoriz, u"Sin transferencias aún"_s,
                                   u"Las transferencias registradas aparecerán aquí."_s);
    m_list = new DataListView(m_empty);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);

    AppScaffold::Inputs inputs;
    inputs.title = u"Transferencias"_s;
    inputs.body = body;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // The three providers share this one queued call. Session changes matter because the
    // permission they carry decides the header button and the empty state's button. With `this` as
    // context, Qt drops the connections when the screen is destroyed.
    const auto schedule = [this] { m_rebuildQueue.schedule(); };
    connect(&state.inventory(), &InventoryProvider::changed, this, schedule);
    connect(&state.auth(), &AuthProvider::changed, this, schedule);
    connect(&state.enterprise(), &EnterpriseProvider::changed, this, schedule);
    rebuild();
}

// Both the singular and the plural wording are handed over, so the count picks the sentence.
QString TransfersScreen::subtitleFor(const std::size_t count)
{
    return AppFormat::count(qint64(count), u"transferencia registrada."_s,
                            u"transferencias registradas."_s);
}

// Read afresh at each call: a rebuild picks up a changed permission, while a detail sheet already
// open keeps the buttons computed when it was opened.
bool TransfersScreen::mayAct() const
{
    return m_state.auth().can(PermissionAction::createTransfer);
}

// Derives everything shown from the providers' current state, so it can run at any time and any
// number of times.
void TransfersScreen::rebuild()
{
    // A rebuild still waiting in the queue would only repeat this one.
    m_rebuildQueue.cancel();
    const InventoryProvider &inventory = m_state.inventory();
    const bool act = mayAct();
    const std::vector<Transfer> &transfers = inventory.transfers();
    m_subtitle = subtitleFor(transfers.size());
    // Stays empty without the permission, and the header then gets no action.
    std::optional<AppAction> primary;
    if (act)
        primary = AppAction{u"Nueva transferencia"_s, AppIcons::icon(AppIconName::swapHoriz),
                            [this] { _openTransferForm(); }};
    m_scaffold->setHeader(u"Transferencias"_s, m_subtitle, primary);

    // Names are read when a row is drawn: the catalogs may arrive after the list.
    AppState *state = &m_state;
    QList<DataColumnDef<Transfer>> columns;
    DataColumnDef<Transfer> folio;
    folio.label = u"Transferencia"_s;
    folio.flex = 2;
    folio.cell = [](const Transfer &t) { return transferrules::folio(t.uid); };
    columns.append(folio);
    DataColumnDef<Transfer> route;
    route.label = u"Ruta"_s;
    route.flex = 3;
    route.cell = [state](const Transfer &t) {
        // The warehouses' own names, as the sheet writes them: a name that already says
        // "Almacén" is not said twice.
        return transferui::warehouseName(*state, t.fromWarehouseId) + u" → "_s +
               transferui::warehouseName(*state, t.toWarehouseId);
    };
    columns.append(route);
    DataColumnDef<Transfer> status;
    status.label = u"Estado"_s;
    status.flex = 2;
    // Text and badge colour both start from effectiveState(), so they cannot disagree; the detail
    // sheet uses the same state.
    status.cell = [](const Transfer &t) { return transferrules::estadoLabel(t.effectiveState()); };
    status.look = [](const Transfer &t) {
        DataCellLook look;
        look.badge = transferrules::estadoVariant(t.effectiveState());
        return look;
    };
    columns.append(status);
    DataColumnDef<Transfer> date;
    date.label = u"Fecha"_s;
    date.flex = 1;
    date.numeric = true;
    date.cell = [](const Transfer &t) { return shortDate(t.date); };
    columns.append(date);

    DataListOptions<Transfer> options;
    options.loading = inventory.isLoading();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The method takes the transfer by value, so it does not depend on the row's reference
    // after it suspends.
    options.onTap = [this](const Transfer &t) { _showTransferDetails(t); };

    // The empty state is replaced only when its button no longer matches the permission. The
    // constructor makes one without a button, so the first rebuild with the permission finds false
    // against true and swaps it; the next finds true on both sides and keeps it. m_empty must stay
    // the widget the list shows, because this test asks it.
    if (bool(m_empty->actionButton()) != act) {
        m_empty = new EmptyStateWidget(
            AppIconName::swapHoriz, u"Sin transferencias aún"_s,
            u"Las transferencias registradas aparecerán aquí."_s,
            act ? u"Nueva transferencia"_s : QString(),
            act ? std::function<void()>([this] { _openTransferForm(); }) : std::function<void()>());
        m_list->setEmptyState(m_empty);
    }
    // The provider's vector is copied into a QList, so the list works on its own items.
    m_list->setItems(QList<Transfer>(transfers.cbegin(), transfers.cend()), columns, options);
}

// Without a transfer the form opens for a new one; "Editar o enviar" passes the transfer to
// continue with.
TransferFormPage *TransfersScreen::_openTransferForm(std::optional<Transfer> transfer)
{
    return TransferFormPage::open(this, m_state, std::move(transfer));
}

TransferReceivePage *TransfersScreen::_openReceipt(Transfer transfer)
{
    return TransferReceivePage::open(this, m_state, std::move(transfer));
}

// The transfer is a by-value parameter, so the coroutine frame keeps it alive while the sheet is
// open, even if a rebuild replaces the list's items meanwhile. State, actions and names are worked
// out before the sheet opens and do not follow later changes.
QCoro::Task<void> TransfersScreen::_showTransferDetails(const Transfer transfer)
{
    QPointer<TransfersScreen> self(this);
    // The sheet shows the transfer as it is now.
    const QString state = transfer.effectiveState();
    const QList<Action> actions = transferrules::actionsFor(state, mayAct());
    const QString from = transferui::warehouseName(m_state, transfer.fromWarehouseId);
    const QString to = transferui::warehouseName(m_state, transfer.toWarehouseId);
    // Filled in the order of transfer.items, because the rows below pair both by index.
    std::vector<QString> names;
    for (const TransferItem &line : transfer.items)
        names.push_back(transferui::productName(m_state, line));

    EntitySheetOptions options;
    options.actions = [self, transfer, actions](AppOverlay &overlay) -> QWidget * {
        QList<QWidget *> buttons;
        // The click comes long after this builder has returned, when the overlay may already be
        // gone, hence the guarded pointer.
        QPointer<AppOverlay> sheet(&overlay);
        for (const Action action : actions) {
            QPushButton *button = nullptr;
            // Each case must set `button`, since the lines after the switch use it unchecked; a
            // new Action needs its own case here.
            switch (action) {
            // The only action that leaves the detail sheet open; the other three finish it first.
            case Action::sheet:
                button = kitButton(u"Hoja PDF"_s, KitButtonVariant::outlined);
                button->setIcon(MaterialIcons::icon(u"picture_as_pdf"_s, &AppColors::foreground));
                QObject::connect(button, &QPushButton::clicked, button, [self, transfer] {
                    if (self)
                        transferui::compartirHoja(self, transfer);
                });
                break;
            case Action::editOrSend:
                button = kitButton(u"Editar o enviar"_s, KitButtonVariant::outlined);
                // The detail sheet is finished before the form opens, so the form does not come up
                // on top of it. The lambda holds its own copy of the transfer, which the form
                // receives.
                QObject::connect(button, &QPushButton::clicked, button, [self, sheet, transfer] {
                    if (sheet)
                        sheet->finish();
                    if (self)
                        self->_openTransferForm(transfer);
                });
                break;
            case Action::receive:
                button = kitButton(u"Recibir"_s, KitButtonVariant::filled);
                button->setIcon(AppIcons::icon(AppIconName::inventory));
                QObject::connect(button, &QPushButton::clicked, button, [self, sheet, transfer] {
                    if (sheet)
                        sheet->finish();
                    if (self)
                        self->_openReceipt(transfer);
                });
                break;
            case Action::cancel:
                button = kitButton(u"Cancelar transferencia"_s, KitButtonVariant::destructive);
                // The detail closes before the reason is asked; the cancellation then runs as a
                // separate coroutine that does not need the sheet.
                QObject::connect(button, &QPushButton::clicked, button, [self, sheet, transfer] {
                    if (sheet)
                        sheet->finish();
                    if (self)
                        self->_confirmCancelTransfer(transfer);
                });
                break;
            }
            button->setObjectName(u"TransferAction"_s);
            buttons.append(button);
        }
        // Side by side where they fit, one under the other on a phone.
        return new FieldRow(buttons);
    };
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, u"Transferencia "_s + transferrules::folio(transfer.uid),
        [transfer, state, from, to, names](AppOverlay &) -> QWidget * {
            auto *box = new QWidget;
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(transferui::estadoBadge(state), 0, Qt::AlignLeft);
            column->addSpacing(8);
            column->addWidget(new DetailRow(u"Desde"_s, from));
            column->addWidget(new DetailRow(u"Hacia"_s, to));
            column->addWidget(new DetailRow(u"Fecha"_s, longDate(transfer.date)));
            // value_or() folds a missing note and an empty one into the same case, so neither
            // leaves a blank row; the receipt note below is treated alike.
            if (!transfer.sentNote.value_or(QString()).isEmpty())
                column->addWidget(new DetailRow(u"Observaciones"_s, *transfer.sentNote));
            // The time decides whether the row appears; a missing name only becomes a dash, as in
            // "— · 05/03/2025 14:30".
            if (transfer.sentAt)
                column->addWidget(new DetailRow(
                    u"Envió"_s, transfer.sentBy.value_or(u"—"_s) + u" · "_s +
                                    longDate(*transfer.sentAt)));
            if (transfer.receivedAt)
                column->addWidget(new DetailRow(
                    u"Recibió"_s, transfer.receivedBy.value_or(u"—"_s) + u" · "_s +
                                      longDate(*transfer.receivedAt)));
            if (!transfer.receiptNote.value_or(QString()).isEmpty())
                column->addWidget(new DetailRow(u"Nota"_s, *transfer.receiptNote));
            column->addSpacing(8);
            for (std::size_t i = 0; i < transfer.items.size(); ++i)
                column->addWidget(itemRow(names[i],
                                          transferrules::lineValue(transfer.items[i], state),
                                          transferrules::lineSubtitle(transfer.items[i])));
            return box;
        },
        options);
    // The sheet's result is ignored, because its buttons have done their work through their own
    // handlers.
    co_await std::move(sheet);
}

// Asks for a reason, cancels through the inventory provider and then reloads the products. The two
// waits are the points where the screen may vanish, so members are used after them only once
// `self` has been checked.
QCoro::Task<void> TransfersScreen::_confirmCancelTransfer(const Transfer transfer)
{
    QPointer<TransfersScreen> self(this);
    QCoro::Task<std::optional<QString>> asking = showCancelReasonDialog(
        this, CancelKind::transferencia, u"Cancelar transferencia"_s,
        u"Se revertirán los movimientos de inventario de esta transferencia. ¿Deseas continuar?"_s,
        u"Sí, cancelar"_s, u"No"_s);
    const std::optional<QString> reason = co_await std::move(asking);
    // No reason means the dialog was declined. The screen is checked here too, since the next
    // lines read m_state through it.
    if (!reason || !self)
        co_return;
    const auto [userUid, branchUid] = transferui::actorOf(m_state);
    // Taken before the wait, so the reload at the end happens even if the screen was closed while
    // the cancellation ran.
    QPointer<ProductProvider> catalogue(&m_state.products());
    try {
        QCoro::Task<void> cancelling =
            m_state.inventory().cancelTransfer(transfer.uid, userUid, branchUid, *reason);
        co_await std::move(cancelling);
    } catch (const std::exception &e) {
        // Nothing changed: the transfer and its stock are as they were.
        QString text = u"No se pudo cancelar la transferencia. Intenta de nuevo."_s;
        // A refusal by the inventory rules carries a message meant for the user and replaces the
        // general text. Other failures keep the general text, and their technical detail goes only
        // to the debug output.
        if (const auto *refused = dynamic_cast<const InventoryOperationException *>(&e))
            text = refused->message();
        else
            qDebug().noquote() << u"[Transferencias] Cancelación fallida: "_s +
                                      QString::fromUtf8(e.what());
        if (self)
            showAppSnack(this, text, AppSnackKind::error);
        // Leaves before the product reload, which only a completed cancellation needs.
        co_return;
    } catch (...) {
        // Something not derived from std::exception has no message to show, so it is only logged
        // and the user sees no notice.
        AppLog::noAtrapadoActual();
        co_return;
    }
    // The stock shown elsewhere follows the reversal.
    if (catalogue)
        catalogue->loadProducts();
}
