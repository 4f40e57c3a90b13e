#include "app/screens/cash_management/cash_cut_detail.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/models/cash_movement.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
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
#include "app/widgets/ui/detail_row.h"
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

AppIconName methodIcon(const PaymentMethod method)
{
    switch (method) {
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
    label->setObjectName(u"CutSection"_s);
    return label;
}

// One ticket of the turn: method icon, folio, time and method, discount, total.
QWidget *saleRow(const Sale &sale, const bool pricesIncludeTax)
{
    auto *row = new QWidget;
    row->setObjectName(u"CutSaleRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(12);
    line->addWidget(
        new KitIconView(methodIcon(sale.paymentMethod), 20, &AppColors::mutedForeground), 0,
        Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        new KitLabel(sale.folio.isEmpty() ? sale.uid : sale.folio, &AppTextTheme::bodyMedium));
    texts->addWidget(new KitLabel(localTime(sale.date) + u" · "_s + methodName(sale.paymentMethod),
                                  &AppTextTheme::bodySmall, &AppColors::mutedForeground));
    const double discount = sale.discountAmount(pricesIncludeTax);
    if (discount > 0)
        texts->addWidget(new KitLabel(u"Descuento aplicado: "_s + AppFormat::money(discount),
                                      &AppTextTheme::bodySmall, &AppColors::mutedForeground));
    line->addLayout(texts, 1);
    auto *total = new KitLabel(AppFormat::money(sale.total), &AppTextTheme::bodyMedium);
    total->setTabular(true);
    line->addWidget(total, 0, Qt::AlignTop);
    return row;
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
    if (auth.currentUser())
        lookups.users[auth.currentUser()->uid] = auth.currentUser()->name;
    return lookups;
}

QString CutLookups::registerName(const QString &uid) const
{
    const auto found = registers.find(uid);
    return found == registers.end() ? u"Caja eliminada"_s : found->second.name;
}

QString CutLookups::userName(const QString &uid) const
{
    const auto found = users.find(uid);
    return found == users.end() ? uid : found->second;
}

CutSummary CutSummary::of(AppState &state, const CutLookups &lookups, const CashCut &cut,
                          const DateTime &now)
{
    CashProvider &cash = state.cash();
    CutSummary summary;
    summary.cut = cut;
    summary.registerName = lookups.registerName(cut.registerId);
    if (const auto found = lookups.registers.find(cut.registerId); found != lookups.registers.end())
        summary.cashRegister = found->second;
    summary.openedByName = lookups.userName(cut.openedByUserId);
    summary.closedByName =
        cut.closedByUserId ? lookups.userName(*cut.closedByUserId) : u"Pendiente"_s;
    summary.pricesIncludeTax = state.enterprise().pricesIncludeTax();
    summary.sales = cash.salesOfTurn(cash.turnWindow(cut, now));
    for (const Sale &sale : summary.sales) {
        summary.totalSold += sale.total;
        summary.discounts += sale.discountAmount(summary.pricesIncludeTax);
        summary.taxes += sale.tax;
        for (const CartItem &line : sale.items)
            summary.items += line.quantity;
    }
    for (const CashMovement &movement : cash.movementsByCut(cut.uid)) {
        if (movement.type == CashMovementType::income)
            summary.income += movement.amount;
        else
            summary.expense += movement.amount;
    }
    summary.variance = cut.varianceAmount;
    return summary;
}

CutDetailBody::CutDetailBody(const CutSummary &summary, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"CutDetailBody"_s);
    const CashCut &cut = summary.cut;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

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

    QString closed = u"Turno en curso"_s;
    if (cut.closedAt) {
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
        new DetailRow(u"Tickets"_s, AppFormat::number(double(summary.sales.size())), true),
        new DetailRow(u"Artículos"_s, AppFormat::number(summary.items), true)};
    if (summary.taxes > 0)
        sales.append(
            new DetailRow(summary.pricesIncludeTax ? u"Impuestos incluidos"_s : u"Impuestos"_s,
                          AppFormat::money(summary.taxes), true));
    if (summary.discounts > 0)
        sales.append(new DetailRow(u"Descuentos"_s, AppFormat::money(summary.discounts), true));
    column->addWidget(sectionHeading(u"Ventas"_s));
    column->addWidget(new RowGroup(sales));

    QList<QWidget *> cash = {
        new DetailRow(u"Fondo inicial"_s, AppFormat::money(cut.openingAmount), true)};
    if (summary.income > 0)
        cash.append(new DetailRow(u"Entradas"_s, AppFormat::money(summary.income), true));
    if (summary.expense > 0)
        cash.append(new DetailRow(u"Salidas"_s, AppFormat::money(summary.expense), true));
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

    if (!summary.sales.empty()) {
        column->addWidget(sectionHeading(u"Tickets del turno"_s));
        QList<QWidget *> tickets;
        for (const Sale &sale : summary.sales)
            tickets.append(saleRow(sale, summary.pricesIncludeTax));
        column->addWidget(new RowGroup(tickets));
    }
    column->addStretch(1);
}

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
        AppLog::noAtrapadoActual();
    }
}
