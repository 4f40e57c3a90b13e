#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "app/models/customer.h"
#include "app/models/sale.h"
#include "app/models/user.h"

class AppState;
class Preferences;

namespace store {
class Database;
}

// Tests only: a small shop to sell in. Branch "suc-1" (warehouse "alm-1") with register
// "caja-1" whose turn "corte-1" is open; "caja-2" belongs to another branch, "caja-3" has no
// turn and "caja-4" is inactive. Products (prices include no tax):
//   "p-refresco" 20.00, 16 % IVA (tax 3.20 per unit), stock 50
//   "p-arroz"    32.50, 0 % IVA, stock 40
//   "p-queso"    160.00 per kg, sold by weight, stock 6
//   "p-leche"    28.00, two lots of 5 ("L-A" expiring first, "L-B"), stock 10
// Customers: "cli-ana" (limit 1000, owes 900, wallet 100, 40 points), "cli-beto" (no limit,
// no wallet) and "cli-carla" (limit 5000, owes nothing).
namespace CheckoutShop {

inline constexpr const char *kBranch = "suc-1";
inline constexpr const char *kWarehouse = "alm-1";
inline constexpr const char *kRegister = "caja-1";
inline constexpr const char *kCut = "corte-1";

// Writes the shop into `db` and selects its branch; `openerUid` opened the turn of caja-1.
void seed(store::Database &db, Preferences &preferences, const QString &openerUid);

// Every product's start balance in alm-1.
double startStock(const QString &productUid);

std::optional<Customer> customer(store::Database &db, const QString &uid);
std::optional<Sale> sale(store::Database &db, const QString &uid);
double stockOf(store::Database &db, const QString &productUid);
// The sum of the stock movements of the product.
double movementsOf(store::Database &db, const QString &productUid);
qint64 saleCount(store::Database &db);

} // namespace CheckoutShop

class ShellFixture;

// Tests only: the shell's state tree over the shop, with an administrator logged in (or the
// given role), every provider loaded and the ticket on caja-1.
class CheckoutHarness
{
public:
    explicit CheckoutHarness(UserRole role = UserRole::admin);
    ~CheckoutHarness();

    AppState &state() { return *m_state; }
    store::Database &db();
    Preferences &preferences();
    const User &user() const { return m_user; }

    // Adds `quantity` of the product's only presentation at its price and tax per unit.
    void add(const QString &productUid, double quantity = 1);
    void setCustomer(const QString &uid);

private:
    std::unique_ptr<ShellFixture> m_shell;
    User m_user;
    std::unique_ptr<AppState> m_state;
};
