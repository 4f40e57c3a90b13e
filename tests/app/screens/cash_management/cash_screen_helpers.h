#pragma once

#include <optional>

#include <QString>

#include "app/models/cash_cut.h"
#include "app/models/cash_register.h"
#include "app/models/sale.h"
#include "platform/core/date_time.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"

class CashManagementScreen;
class EntitySheetBody;
class QPushButton;

// The cash screens on the shell's state tree: the catalogue screens' fixture (Mexico City time,
// a logged user) with a clock the test moves, the branch "b1" Centro selected, and registers,
// turns and sales written straight into the store.
class CashScreenTest : public catalogscreens::CatalogScreenTest
{
protected:
    void SetUp() override;

    void setNow(const DateTime &now);
    void putBranch(const QString &uid, const QString &name, bool select = false);
    CashRegister putRegister(const QString &uid, const QString &name,
                             const QString &branch = QStringLiteral("b1"),
                             const std::optional<QString> &cut = std::nullopt, bool active = true);
    CashCut putCut(const QString &uid, const QString &registerUid, const DateTime &opened,
                   const std::optional<DateTime> &closed = std::nullopt,
                   const QString &opener = QStringLiteral("u-0"));
    void putCut(const CashCut &cut);
    Sale putSale(const QString &uid, const QString &registerUid, const DateTime &date, double total,
                 double tax = 0, double subtotal = -1, PaymentMethod method = PaymentMethod::cash);

    // The route's screen, with its state loaded (and the selected branch, unless the shop has
    // none).
    CashManagementScreen *openScreen(bool withBranch = true);
    // The open sheet on top, or null.
    EntitySheetBody *sheet() const;
    QPushButton *button(const QString &text) const;

    qint64 nowMicros = 0;
};
