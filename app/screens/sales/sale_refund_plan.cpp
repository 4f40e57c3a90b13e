/*
 * Works out what a cancellation or return gives back and whether its cash can leave the drawer
 * now. SaleRefundPlan::add() splits each sale's amount by way of payment, merges it into the plan
 * and asks drawerRefusal() about the sale's register when cash is involved. saleRefundSummary()
 * then draws the finished plan for the confirmation dialog. Callers add the sales first and look
 * at the refusal before showing the summary.
 */
#include "app/screens/sales/sale_refund_plan.h"

#include <algorithm>

#include <QVBoxLayout>

#include "app/models/sale.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_payment_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/sales_provider.h"
#include "app/repositories/customer_repository.h"
#include "app/screens/customers/customer_rules.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/row_group.h"

using namespace Qt::StringLiterals;

namespace {

// Below a cent nothing changes hands.
constexpr double kCent = 0.005;

// A turn opened today shows just the hour; an older one shows its date too. The comparison uses
// local time.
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
    // This local list holds one sale's share and hides the member of the same name; the plan's own
    // list is reached through this->parts.
    SaleRefund::Parts parts = SaleRefund::partsOf(sale, amount);
    if (sale.creditDetails) {
        // Only what is still owed comes off the debt: what was paid on account is not owed.
        const std::vector<CustomerPayment> payments =
            state.customerPayments().repository().getPaymentsBySale(sale.uid);
        parts = SaleRefund::settled(
            std::move(parts),
            customer_rules::creditPending(sale, payments, state.sales().returnedCredit(sale)));
    }
    // Ways already in the plan are added up and new ones go to the end: card 50 and cash 30, then
    // cash 20, give card 50 and cash 50.
    for (const auto &[key, part] : parts) {
        const auto known = std::find_if(this->parts.begin(), this->parts.end(),
                                        [&key](const auto &entry) { return entry.first == key; });
        if (known == this->parts.end())
            this->parts.emplace_back(key, part);
        else
            known->second += part;
    }
    // Tested on this sale's share, not on the plan's sum, so a sale paid without cash needs no
    // open turn. The first refusal is kept and later drawers are not examined.
    const double cashHere = SaleRefund::cashOf(parts);
    if (cashHere < kCent || refusal)
        return;
    QString where;
    refusal =
        drawerRefusal(state, sale.registerId,
                      u"Para devolver "_s +
                          (exact ? AppFormat::money(cashHere) + u" en efectivo"_s : u"efectivo"_s),
                      &where);
    // Several sales of one register name its drawer once.
    if (!refusal && !drawers.contains(where))
        drawers.append(where);
}

std::optional<QString> drawerRefusal(AppState &state, const QString &registerId,
                                     const QString &what, QString *where)
{
    CashProvider &cashState = state.cash();
    const CashRegister *drawer = cashState.registerByUid(registerId);
    const std::optional<CashCut> turn =
        drawer ? cashState.currentOpenCutForRegister(drawer->uid) : std::nullopt;
    // An unknown register and one without an open turn get the same advice; the drawer is named
    // only when it is known.
    if (!drawer || !turn)
        return what + u" abre un turno en "_s +
               (drawer ? drawer->name + u", la caja de esta venta."_s
                       : u"la caja de esta venta."_s);
    const AuthProvider &auth = state.auth();
    // The user is an empty text when nobody is signed in.
    const QString user = auth.currentUser() ? auth.currentUser()->uid : QString();
    if (!cashState.canManageCut(*drawer, auth.can(PermissionAction::viewCashHistory), user))
        return CashProvider::kNotYourTurn;
    // Written on this path alone: after a refusal the caller's text is unchanged.
    if (where)
        *where = drawer->name + u" · "_s + openedText(turn->openedAt);
    return std::nullopt;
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
    double paidOnAccount = 0;
    for (const auto &[key, amount] : plan.parts) {
        // Amounts under half a cent get no row: 0.004 is skipped and 0.01 is shown. If that leaves
        // none, one row says there is no money to give back.
        if (amount < kCent)
            continue;
        QString label;
        if (key == SaleRefund::kCredit) {
            label = u"Se descuenta de la deuda"_s;
        } else if (key == SaleRefund::kPaidOnAccount) {
            label = u"Abonado, a favor del cliente"_s;
            paidOnAccount = amount;
        } else {
            label = state.enterprise().metodoPago(key).name;
        }
        rows.append(new DetailRow(label, AppFormat::money(amount), true));
    }
    if (rows.isEmpty())
        rows.append(new DetailRow(u"Sin dinero que devolver"_s, AppFormat::money(0), true));
    for (const QString &drawer : plan.drawers)
        rows.append(new DetailRow(u"El efectivo sale de"_s, drawer));
    column->addWidget(new RowGroup(rows));
    if (paidOnAccount > 0) {
        // Nothing hands it back on its own: the user settles it with the customer.
        auto *note =
            new KitLabel(u"El cliente ya había abonado "_s + AppFormat::money(paidOnAccount) +
                             u" que ya no debe. Esto no se lo devuelve: entrégaselo o "
                             u"acuérdalo con él aparte."_s,
                         &AppTextTheme::bodySmall, &AppColors::mutedForeground);
        note->setObjectName(u"SaleRefundPaidOnAccount"_s);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    return box;
}
