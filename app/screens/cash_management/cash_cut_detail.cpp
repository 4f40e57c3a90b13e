/*
 * Gathers what a cash register's turn took in and shows it in a sheet. CutSummary::read() first
 * takes names, movements and tax rules from the state, then waits for the turn's sales and, when
 * the business has taxes, for a second step that computes them. The finished summary stands on its
 * own: CutDetailBody builds its sections from it without touching the state. showCutDetails() puts
 * that body in a sheet and looks the register up afresh for its buttons, since the turn shown may
 * not be the present one. Copies of a summary share one list of tickets.
 */
#include "app/screens/cash_management/cash_cut_detail.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/models/cash_movement.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/checkout_rules.h"
#include "app/providers/product_provider.h"
#include "app/screens/cash_management/cash_management_dialogs.h"
#include "app/screens/cash_management/close_turn_figures.h"
#include "app/screens/cash_management/close_turn_page.h"
#include "app/services/app_log.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/row_group.h"

using namespace Qt::StringLiterals;

namespace {

QString localTime(const DateTime &value)
{
    return value.toLocal().toQDateTime().toString(u"HH:mm"_s);
}

QString methodName(const PaymentMethod method)
{
    switch (method) {
    case PaymentMethod::cash:
        return u"Efectivo"_s;
    case PaymentMethod::card:
        return u"Tarjeta"_s;
    case PaymentMethod::transfer:
        return u"Transferencia"_s;
    }
    return u"Efectivo"_s;
}

// The order of the tests matters: credit wins over mixed payment, and mixed over the single
// method. A credit ticket with two methods gets the receipt icon, one without credit gets
// swapHoriz.
AppIconName ticketIcon(const TurnTicket &ticket)
{
    if (ticket.credit)
        return AppIconName::receipt;
    if (ticket.methodKeys.size() > 1)
        return AppIconName::swapHoriz;
    switch (ticket.method) {
    case PaymentMethod::card:
        return AppIconName::creditCard;
    case PaymentMethod::transfer:
        return AppIconName::accountBalance;
    case PaymentMethod::cash:
        break;
    }
    return AppIconName::payments;
}

KitLabel *sectionHeading(const QString &text)
{
    auto *label = new KitLabel(text, &AppTextTheme::titleSmall);
    // CutDetailBody::headings() finds the section titles by this name.
    label->setObjectName(u"CutSection"_s);
    return label;
}

// Ticket rows shown at once before the list scrolls by itself.
constexpr int kTicketRowsInView = 8;

// The business's names of the payment methods, by key; the built-in ones for keys it lacks.
std::shared_ptr<const QHash<QString, QString>> methodNamesOf(const EnterpriseProvider &enterprise)
{
    auto names = std::make_shared<QHash<QString, QString>>();
    // Later inserts replace earlier ones: the built-in names go first, the business's over them,
    // and the wallet last, so its name holds even if the business has a method with the same key.
    for (const EnterprisePaymentMethod &method : EnterprisePaymentMethod::builtIn())
        names->insert(method.key, method.name);
    for (const EnterprisePaymentMethod &method : enterprise.paymentMethods())
        names->insert(method.key, method.name);
    const EnterprisePaymentMethod wallet = EnterprisePaymentMethod::wallet();
    names->insert(wallet.key, wallet.name);
    return names;
}

// The turn's tickets: folio over its time and ways of payment, the total (and the discount
// given) on the right. The list asks for the cells of the rows in view only.
DataListView *ticketList(const CutSummary &summary)
{
    auto *list = new DataListView(new EmptyStateWidget(AppIconName::receipt, QString(), QString()));
    list->setObjectName(u"CutTickets"_s);
    // The sheet is narrow also on a wide window: a table would cut the folios.
    list->setCardsBelow(480);
    // The column functions run later, when cells are asked for, so they hold the shared tickets
    // and names themselves and don't depend on `summary` still being there.
    const std::shared_ptr<const std::vector<TurnTicket>> tickets = summary.tickets;
    const std::shared_ptr<const QHash<QString, QString>> names = summary.methodNames;
    QList<DataColumnDef<quint32>> columns;
    DataColumnDef<quint32> ticket{u"Ticket"_s,
                                  [tickets](const quint32 i) { return tickets->at(i).folio; }, 3};
    ticket.twoLines = true;
    // The second line joins the local time and the ways of payment, as in "14:05 · Crédito" for a
    // credit ticket without methods. A ticket with both cancellation flags gets only the first
    // tag, "Cancelada".
    ticket.look = [tickets, names](const quint32 i) {
        const TurnTicket &t = tickets->at(i);
        DataCellLook look;
        look.icon = ticketIcon(t);
        look.subtitle = localTime(t.date) + u" · "_s + ticketMethods(t, *names);
        if (t.cancelled)
            look.tag = DataCellTag{u"Cancelada"_s, AppBadgeVariant::secondary};
        else if (t.cancelledLater)
            look.tag = DataCellTag{u"Cancelada después del corte"_s, AppBadgeVariant::outline};
        return look;
    };
    columns.append(ticket);
    DataColumnDef<quint32> total{
        u"Total"_s, [tickets](const quint32 i) { return AppFormat::money(tickets->at(i).total); },
        2, true};
    total.twoLines = true;
    // At most one note goes under the total: the cancelled ticket's first, then the deposit, then
    // the discount. A valid ticket with a deposit of 200 and a discount of 50 names only the
    // deposit.
    total.look = [tickets](const quint32 i) {
        const TurnTicket &t = tickets->at(i);
        DataCellLook look;
        // Not added to the turn: shown, muted and said.
        if (t.cancelled) {
            look.tone = DataCellTone::muted;
            look.subtitle = u"No se suma al corte"_s;
        } else if (t.deposit > 0)
            look.subtitle = u"Depósito: "_s + AppFormat::money(t.deposit);
        else if (t.discount > 0)
            look.subtitle = u"Descuento: "_s + AppFormat::money(t.discount);
        return look;
    };
    columns.append(total);
    QList<quint32> rows;
    rows.reserve(qsizetype(tickets->size()));
    for (quint32 i = 0; i < quint32(tickets->size()); ++i)
        rows.append(i);
    list->setItems(std::move(rows), columns);
    return list;
}

// The taxes of the known products the tickets name, as the receipts look them up; a product
// without one prints like an unknown one, so it is left out.
void lookUpProductTaxes(TurnSales &sales, const ProductProvider &products)
{
    for (const QString &uid : std::as_const(sales.namedProducts)) {
        const Product *product = products.productByUid(uid);
        if (product && product->taxId && !product->taxId->isEmpty())
            sales.productTaxes.insert(uid, product->taxId);
    }
    sales.namedProducts = {};
}

} // namespace

CutLookups CutLookups::of(AppState &state)
{
    CutLookups lookups;
    for (const CashRegister &r : state.cash().registers())
        lookups.registers[r.uid] = r;
    const AuthProvider &auth = state.auth();
    for (const User &user : auth.users())
        lookups.users[user.uid] = user.name;
    // Put in last: the signed-in user is found even if the list lacks them, and this name replaces
    // the list's.
    if (auth.currentUser())
        lookups.users[auth.currentUser()->uid] = auth.currentUser()->name;
    return lookups;
}

QString CutLookups::registerName(const QString &uid) const
{
    const auto found = registers.find(uid);
    // A register that isn't known gets a fixed text, while userName() answers with the uid itself.
    return found == registers.end() ? u"Caja eliminada"_s : found->second.name;
}

QString CutLookups::userName(const QString &uid) const
{
    const auto found = users.find(uid);
    return found == users.end() ? uid : found->second;
}

// Joins the ways of payment with " + ", credit first. Repeats are dropped by name, not by key, so
// two keys that read the same appear once. ticket.method counts only when there are neither keys
// nor credit: a credit ticket without keys reads just "Crédito".
QString ticketMethods(const TurnTicket &ticket, const QHash<QString, QString> &methodNames)
{
    QStringList parts;
    if (ticket.credit)
        parts.append(u"Crédito"_s);
    for (const QString &key : ticket.methodKeys) {
        // A key missing from the names falls back to the fixed name of the method it maps to.
        const QString name =
            methodNames.value(key, methodName(CheckoutRules::paymentMethodForKey(key)));
        if (!parts.contains(name))
            parts.append(name);
    }
    if (parts.isEmpty())
        parts.append(methodName(ticket.method));
    return parts.join(u" + "_s);
}

// The lookups, the cut and `wanted` are taken by value because the coroutine outlives the call
// that started it, and references could dangle at the first wait. The result is none when the
// state is gone or wanted() answers false after the read, so the caller must be ready to show
// nothing.
QCoro::Task<std::optional<CutSummary>> CutSummary::read(AppState *state, const CutLookups lookups,
                                                        const CashCut cut, const DateTime now,
                                                        const std::function<bool()> wanted)
{
    // After a wait the state may be used only through `alive`, once tested: it can be destroyed
    // while the sales are being read. The test right below also covers a null state.
    const QPointer<AppState> alive(state);
    if (!alive)
        co_return std::nullopt;
    CashProvider &cash = state->cash();
    CutSummary summary;
    summary.cut = cut;
    summary.registerName = lookups.registerName(cut.registerId);
    if (const auto found = lookups.registers.find(cut.registerId); found != lookups.registers.end())
        summary.cashRegister = found->second;
    summary.openedByName = lookups.userName(cut.openedByUserId);
    summary.closedByName =
        cut.closedByUserId ? lookups.userName(*cut.closedByUserId) : u"Pendiente"_s;
    summary.pricesIncludeTax = state->enterprise().pricesIncludeTax();
    summary.methodNames = methodNamesOf(state->enterprise());
    for (const CashMovement &movement : cash.movementsByCut(cut.uid)) {
        if (movement.type == CashMovementType::income)
            summary.income += movement.amount;
        else
            summary.expense += movement.amount;
    }
    summary.variance = cut.varianceAmount;

    TurnTaxRules rules;
    rules.pricesIncludeTax = summary.pricesIncludeTax;
    rules.taxes = state->enterprise().taxes();
    rules.decimals = AppFormat::currency().decimals;
    // Without a tax of the business for a product to name, the receipts printed their lines' or
    // their stored tax: computed with the read.
    const bool taxed = !rules.taxes.empty();
    // Exactly one of the two steps gets the rules. Without business taxes they go with the read,
    // and the figures are complete after it; otherwise the read gets none, because the products'
    // taxes have to be looked up in between.
    std::optional<TurnTaxRules> withTheRead;
    if (!taxed)
        withTheRead = rules;
    QCoro::Task<TurnSales> reading = cash.turnSales(
        cash.turnWindow(cut, now), summary.pricesIncludeTax, std::move(withTheRead), wanted);
    TurnSales sales = co_await std::move(reading);
    if (!alive || (wanted && !wanted()))
        co_return std::nullopt;
    if (taxed) {
        // The products as the state holds them, here; the tax itself on the worker.
        lookUpProductTaxes(sales, alive->products());
        // Both arguments are moved away: `sales` holds nothing to rely on until the result is
        // assigned back to it, and `rules` is not used again.
        QCoro::Task<TurnSales> computing =
            alive->cash().printedTaxes(std::move(sales), std::move(rules));
        sales = co_await std::move(computing);
        if (!alive)
            co_return std::nullopt;
    }
    summary.counted = sales.counted;
    summary.totalSold = sales.totalSold;
    summary.deposits = sales.deposits;
    summary.discounts = sales.discounts;
    summary.taxes = sales.taxes;
    summary.items = sales.items;
    // The tickets move into a shared, const vector, so the copies of the summary that
    // showCutDetails() makes don't copy the list.
    summary.tickets = std::make_shared<const std::vector<TurnTicket>>(std::move(sales.tickets));
    co_return summary;
}

// Builds the sections once, top to bottom, and keeps no reference to the summary. Taxes,
// discounts, deposits, income and expense get a row only above zero; the total sold, the tickets,
// the items and the opening amount are shown even at zero.
CutDetailBody::CutDetailBody(const CutSummary &summary, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"CutDetailBody"_s);
    const CashCut &cut = summary.cut;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // A variance of exactly 0 still counts as present and goes through cutResult(); only a turn
    // without one gets the plain open or closed badge. m_result keeps the text shown in either
    // case.
    if (summary.variance) {
        const CutResult result = cutResult(*summary.variance);
        m_result = result.label;
        column->addWidget(new AppAlert(result.label, QString(), result.variant));
    } else {
        const bool open = cut.status == CashCutStatus::open;
        m_result = open ? u"Abierto"_s : u"Cerrado"_s;
        column->addWidget(
            new AppBadge(m_result, open ? AppBadgeVariant::success : AppBadgeVariant::outline), 0,
            Qt::AlignLeft);
    }

    // This text stays while there is no closing time, whatever the status says.
    QString closed = u"Turno en curso"_s;
    if (cut.closedAt) {
        // The days are compared in local time. A turn from 09:00 to 21:30 shows just 21:30 after
        // the name, while one from 20:00 to 01:00 gets the full date, as it ended on another day.
        const bool sameDay = cut.closedAt->toLocal().toQDateTime().date() ==
                             cut.openedAt.toLocal().toQDateTime().date();
        closed = summary.closedByName + u" · "_s +
                 (sameDay ? localTime(*cut.closedAt) : AppFormat::dateTime(*cut.closedAt));
    }
    column->addWidget(sectionHeading(u"Turno"_s));
    column->addWidget(
        new RowGroup({new DetailRow(u"Abrió"_s, summary.openedByName + u" · "_s +
                                                    AppFormat::dateTime(cut.openedAt)),
                      new DetailRow(u"Cerró"_s, closed)}));

    QList<QWidget *> sales = {
        new DetailRow(u"Total vendido"_s, AppFormat::money(summary.totalSold), true),
        new DetailRow(u"Tickets"_s, AppFormat::number(double(summary.ticketCount())), true),
        new DetailRow(u"Artículos"_s, AppFormat::number(summary.items), true)};
    if (summary.taxes > 0)
        sales.append(
            new DetailRow(summary.pricesIncludeTax ? u"Impuestos incluidos"_s : u"Impuestos"_s,
                          AppFormat::money(summary.taxes), true));
    if (summary.discounts > 0)
        sales.append(new DetailRow(u"Descuentos"_s, AppFormat::money(summary.discounts), true));
    // A deposit is money held until the goods come back: beside the sales, never in them.
    if (summary.deposits > 0)
        sales.append(
            new DetailRow(u"Depósitos en garantía"_s, AppFormat::money(summary.deposits), true));
    column->addWidget(sectionHeading(u"Ventas"_s));
    column->addWidget(new RowGroup(sales));

    QList<QWidget *> cash = {
        new DetailRow(u"Fondo inicial"_s, AppFormat::money(cut.openingAmount), true)};
    if (summary.income > 0)
        cash.append(new DetailRow(u"Entradas"_s, AppFormat::money(summary.income), true));
    if (summary.expense > 0)
        cash.append(new DetailRow(u"Salidas"_s, AppFormat::money(summary.expense), true));
    // Here presence is tested, not size: an expected or counted amount of 0 is a real figure and
    // is shown, unlike an income or expense of 0.
    if (cut.expectedAmount)
        cash.append(new DetailRow(u"Debería haber"_s, AppFormat::money(*cut.expectedAmount), true));
    if (cut.closingAmount)
        cash.append(new DetailRow(u"Contado"_s, AppFormat::money(*cut.closingAmount), true));
    column->addWidget(sectionHeading(u"Efectivo en caja"_s));
    column->addWidget(new RowGroup(cash));

    const QString notes = cut.notes.value_or(QString()).trimmed();
    if (!notes.isEmpty()) {
        column->addWidget(sectionHeading(u"Notas"_s));
        auto *text = new KitLabel(notes, &AppTextTheme::bodyMedium);
        text->setWordWrap(true);
        column->addWidget(text);
    }

    if (!summary.tickets->empty()) {
        column->addWidget(sectionHeading(u"Tickets del turno"_s));
        m_tickets = ticketList(summary);
        // Three tickets make the list three rows high, two hundred make it eight. The minimum is
        // taken in 64 bits, before the narrowing to int.
        m_ticketRows = int(std::min<qint64>(qint64(summary.tickets->size()), kTicketRowsInView));
        // Resizes of the canvas lead to fitTickets(), which needs m_ticketRows, so that is set
        // first.
        m_tickets->canvas()->installEventFilter(this);
        column->addWidget(m_tickets);
        fitTickets();
    }
    column->addStretch(1);
}

bool CutDetailBody::eventFilter(QObject *watched, QEvent *event)
{
    // The rows change height between the table and the cards.
    if (m_tickets && watched == m_tickets->canvas() && event->type() == QEvent::Resize)
        fitTickets();
    return QWidget::eventFilter(watched, event);
}

// Makes the list as high as its header, the rows in view and half the bottom inset. Three cards at
// a pitch of 60 need 16 + 180 pixels plus that half inset.
void CutDetailBody::fitTickets()
{
    const DataListCanvas *canvas = m_tickets->canvas();
    const int header = canvas->compact() ? 16 : DataListCanvas::kHeaderHeight;
    const int height =
        header + m_ticketRows * canvas->rowPitch() + DataListCanvas::kBottomInset / 2;
    // A new height can resize the canvas, and eventFilter() then calls this again; the comparison
    // ends that loop.
    if (m_tickets->height() != height)
        m_tickets->setFixedHeight(height);
}

// Reads the rows back from the widgets, at any depth, so it gives what is shown and not what the
// summary holds.
QList<std::pair<QString, QString>> CutDetailBody::rows() const
{
    QList<std::pair<QString, QString>> out;
    for (const DetailRow *row : findChildren<DetailRow *>())
        out.append({row->label(), row->value()});
    return out;
}

QStringList CutDetailBody::headings() const
{
    QStringList out;
    for (const KitLabel *label : findChildren<KitLabel *>(u"CutSection"_s))
        out.append(label->text());
    return out;
}

// Lasts until the sheet's task ends, so it owns its summary. `context` is used directly only up to
// that wait; the buttons, tapped later, go through the guarded `self`. With no state in scope
// nothing is shown.
QCoro::Task<void> showCutDetails(QWidget *context, CutSummary summary)
{
    QPointer<QWidget> self(context);
    AppState *state = AppScope::of(context);
    if (!state)
        co_return;
    try {
        const AuthProvider &auth = state->auth();
        // The buttons act on the register as it is now, whichever turn is shown.
        const CashRegister *present =
            summary.cashRegister ? state->cash().registerByUid(summary.cashRegister->uid) : nullptr;
        const std::optional<CashRegister> current =
            present ? std::optional<CashRegister>(*present) : std::nullopt;
        const bool busy = current && CashProvider::hasOpenTurn(*current);
        // An open turn decides which buttons can appear: without one only "Abrir turno", with one
        // only "Cerrar turno" and the two movements. Opening also needs an active register;
        // closing doesn't, so a turn left open on an inactive register can still be closed.
        const bool mayOpen =
            current && auth.can(PermissionAction::openCashCut) && current->isActive && !busy;
        const bool mayClose = current && auth.can(PermissionAction::closeCashCut) && busy;
        const bool mayMove = current && auth.can(PermissionAction::cashMovements) && busy;
        EntitySheetOptions options;
        options.description = summary.registerName;
        if (mayOpen || mayClose || mayMove) {
            QPointer<AppState> alive(state);
            const QString uid = current->uid;
            // The register at the moment of the tap.
            const auto now = [alive, uid]() -> std::optional<CashRegister> {
                // The register can change while the sheet is open, so a tap looks it up again by
                // uid. When it or the state is gone the answer is none, and the tap does nothing.
                const CashRegister *r = alive ? alive->cash().registerByUid(uid) : nullptr;
                return r ? std::optional<CashRegister>(*r) : std::nullopt;
            };
            options.actions = [self, now, mayOpen, mayClose,
                               mayMove](AppOverlay &overlay) -> QWidget * {
                auto *bar = new QWidget;
                auto *column = new QVBoxLayout(bar);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(8);
                if (mayOpen)
                    column->addWidget(
                        CashSheets::sheetButton(overlay, u"Abrir turno"_s, KitButtonVariant::filled,
                                                AppIconName::play, [self, now] {
                                                    if (self && now())
                                                        CashSheets::showOpenCutForm(self, *now());
                                                }));
                if (mayClose)
                    column->addWidget(CashSheets::sheetButton(
                        overlay, u"Cerrar turno"_s, KitButtonVariant::filled, AppIconName::stop,
                        [self, now] {
                            if (self && now())
                                showCloseTurnPage(self, *now());
                        }));
                if (mayMove) {
                    auto *row = new QHBoxLayout;
                    row->setSpacing(8);
                    // This lambda may capture by reference because it is used up before the
                    // builder returns; the tap's own lambda runs later and so copies what it
                    // needs.
                    const auto move = [&](const QString &label, AppIconName icon,
                                          CashMovementType type) {
                        row->addWidget(CashSheets::sheetButton(
                                           overlay, label, KitButtonVariant::outlined, icon,
                                           [self, now, type] {
                                               if (self && now())
                                                   CashSheets::showMovementForm(self, *now(), type);
                                           }),
                                       1);
                    };
                    move(u"Entrada"_s, AppIconName::addCard, CashMovementType::income);
                    move(u"Salida"_s, AppIconName::moneyOff, CashMovementType::expense);
                    column->addLayout(row);
                }
                return bar;
            };
        }
        QCoro::Task<QVariant> sheet = showEntitySheet(
            context, u"Corte "_s + CashSheets::shortId(summary.cut.uid),
            [summary](AppOverlay &) -> QWidget * { return new CutDetailBody(summary); }, options);
        co_await std::move(sheet);
    } catch (...) {
        // An exception from preparing or showing the sheet ends here in the log, so whoever awaits
        // this task doesn't get it.
        AppLog::noAtrapadoActual();
    }
}
