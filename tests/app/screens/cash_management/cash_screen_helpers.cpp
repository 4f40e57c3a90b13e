/*
 * Seeds the local store with branches, registers, turns and sales for the cash tests, and opens
 * the cash screen on top of that data. The put helpers each write one record in its own
 * transaction and bypass the providers, so tests call them before the app state is started and
 * loads the store. SetUp ties the clock to one field, which setNow moves. The lookups at the end
 * search the overlays open over the root widget.
 */
#include "tests/app/screens/cash_management/cash_screen_helpers.h"

#include <QPushButton>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/sale_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/screens/cash_management_screen.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

void CashScreenTest::SetUp()
{
    CatalogScreenTest::SetUp();
    nowMicros = catalogscreens::fixedNow().microsecondsSinceEpoch();
    // The lambda reads the field at each call, so a later setNow moves the time without installing
    // another clock.
    Clock::setForTesting([this] { return nowMicros; });
    putBranch(u"b1"_s, u"Centro"_s, true);
}

void CashScreenTest::setNow(const DateTime &now)
{
    nowMicros = now.microsecondsSinceEpoch();
}

void CashScreenTest::putBranch(const QString &uid, const QString &name, const bool select)
{
    Branch branch;
    branch.uid = uid;
    branch.name = name;
    store::Database &db = *fixture.localStore->store();
    db.writeTxn([&] { branchs(db).put(branch); });
    // The selection lives in the preferences, not in the branch record; openScreen waits for the
    // provider to resolve it.
    if (select)
        fixture.preferences->setString(BranchProvider::kSelectedBranchKey, uid);
}

CashRegister CashScreenTest::putRegister(const QString &uid, const QString &name,
                                         const QString &branch, const std::optional<QString> &cut,
                                         const bool active)
{
    CashRegister r;
    r.uid = uid;
    r.name = name;
    r.branchId = branch;
    r.currentCutId = cut;
    r.isActive = active;
    store::Database &db = *fixture.localStore->store();
    db.writeTxn([&] { cashRegisters(db).put(r); });
    return r;
}

CashCut CashScreenTest::putCut(const QString &uid, const QString &registerUid,
                               const DateTime &opened, const std::optional<DateTime> &closed,
                               const QString &opener)
{
    CashCut cut;
    cut.uid = uid;
    cut.registerId = registerUid;
    cut.branchId = u"b1"_s;
    cut.openedAt = opened;
    cut.openedByUserId = opener;
    cut.openingAmount = 500;
    cut.closedAt = closed;
    // A closing time also sets the closed status and the closer, so the stored turn is consistent;
    // the closer is the same user who opened it.
    if (closed) {
        cut.status = CashCutStatus::closed;
        cut.closedByUserId = opener;
    }
    putCut(cut);
    return cut;
}

void CashScreenTest::putCut(const CashCut &cut)
{
    CashCut stored = cut;
    store::Database &db = *fixture.localStore->store();
    db.writeTxn([&] { cashCuts(db).put(stored); });
}

Sale CashScreenTest::putSale(const QString &uid, const QString &registerUid, const DateTime &date,
                             const double total, const double tax, const double subtotal,
                             const PaymentMethod method)
{
    Sale sale;
    sale.uid = uid;
    sale.folio = u"F-"_s + uid;
    sale.registerId = registerUid;
    sale.branchId = u"b1"_s;
    sale.date = date;
    sale.total = total;
    sale.tax = tax;
    // A negative subtotal, the default, means derive it: a total of 116 with 16 of tax stores 100.
    // An explicit 0 is kept as 0.
    sale.subtotal = subtotal < 0 ? total - tax : subtotal;
    sale.paymentMethod = method;
    CartItem line;
    line.productId = u"p1"_s;
    line.productName = u"Arroz"_s;
    line.quantity = 2;
    sale.items = {line};
    store::Database &db = *fixture.localStore->store();
    db.writeTxn([&] { sales(db).put(sale); });
    return sale;
}

CashManagementScreen *CashScreenTest::openScreen(const bool withBranch)
{
    auto *screen = catalogscreens::screenOf<CashManagementScreen>(open(u"/cash-management"_s));
    // Without a selected branch this condition would not come true, so a test for a shop with none
    // passes false and only lets the events settle.
    if (withBranch)
        waitUntil([&] { return state().branches().currentBranch().has_value(); });
    settleEvents();
    return screen;
}

EntitySheetBody *CashScreenTest::sheet() const
{
    const QList<AppOverlay *> open = AppOverlay::openIn(root.get());
    // The last overlay in the list is taken as the top one. The result is also null when that
    // overlay holds no entity sheet.
    return open.isEmpty() ? nullptr : open.last()->findChild<EntitySheetBody *>();
}

QPushButton *CashScreenTest::button(const QString &text) const
{
    return catalogscreens::overlayButton(root.get(), text);
}
