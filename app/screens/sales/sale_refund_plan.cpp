#include "app/screens/sales/sale_refund_plan.h"

#include <algorithm>

#include <QVBoxLayout>

#include "app/models/sale.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/row_group.h"

using namespace Qt::StringLiterals;

namespace {

// Below a cent nothing changes hands.
constexpr double kCent = 0.005;

QString openedText(const DateTime &openedAt)
{
    const QDateTime opened = openedAt.toLocal().toQDateTime();
    if (opened.date() == QDate::currentDate())
        return u"turno abierto a las "_s + opened.toString(u"HH:mm"_s);
    return u"turno abierto el "_s + AppFormat::dateTime(openedAt);
}

} // namespace

void SaleRefundPlan::add(AppState &state, const Sale &sale, const double amount, const bool exact)
{
    const SaleRefund::Parts parts = SaleRefund::partsOf(sale, amount);
    for (const auto &[key, part] : parts) {
        const auto known = std::find_if(this->parts.begin(), this->parts.end(),
                                        [&key](const auto &entry) { return entry.first == key; });
        if (known == this->parts.end())
            this->parts.emplace_back(key, part);
        else
            known->second += part;
    }
    const double cashHere = SaleRefund::cashOf(parts);
    if (cashHere < kCent || refusal)
        return;
    CashProvider &cashState = state.cash();
    const CashRegister *drawer = cashState.registerByUid(sale.registerId);
    const std::optional<CashCut> turn =
        drawer ? cashState.currentOpenCutForRegister(drawer->uid) : std::nullopt;
    if (!drawer || !turn) {
        refusal =
            u"Para devolver "_s +
            (exact ? AppFormat::money(cashHere) + u" en efectivo"_s : u"efectivo"_s) +
            u" abre un turno en "_s +
            (drawer ? drawer->name + u", la caja de esta venta."_s : u"la caja de esta venta."_s);
        return;
    }
    const AuthProvider &auth = state.auth();
    const QString user = auth.currentUser() ? auth.currentUser()->uid : QString();
    if (!cashState.canManageCut(*drawer, auth.can(PermissionAction::viewCashHistory), user)) {
        refusal = CashProvider::kNotYourTurn;
        return;
    }
    const QString where = drawer->name + u" · "_s + openedText(turn->openedAt);
    if (!drawers.contains(where))
        drawers.append(where);
}

QWidget *saleRefundSummary(AppState &state, const SaleRefundPlan &plan)
{
    auto *box = new QWidget;
    box->setObjectName(u"SaleRefundSummary"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new KitLabel(u"Dinero que se devuelve"_s, &AppTextTheme::labelLarge));
    QList<QWidget *> rows;
    for (const auto &[key, amount] : plan.parts) {
        if (amount >= kCent)
            rows.append(new DetailRow(key == SaleRefund::kCredit
                                          ? u"Se descuenta de la deuda"_s
                                          : state.enterprise().metodoPago(key).name,
                                      AppFormat::money(amount), true));
    }
    if (rows.isEmpty())
        rows.append(new DetailRow(u"Sin dinero que devolver"_s, AppFormat::money(0), true));
    for (const QString &drawer : plan.drawers)
        rows.append(new DetailRow(u"El efectivo sale de"_s, drawer));
    column->addWidget(new RowGroup(rows));
    return box;
}
