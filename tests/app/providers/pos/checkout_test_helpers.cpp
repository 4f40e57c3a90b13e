/*
 * Builds a small shop in a local store and a harness that runs the app's state tree over it, so
 * that checkout tests can sell from real rows. The harness logs a user in through the shell
 * fixture, seeds the store and the preferences, and only then creates the state, so its providers
 * load data that is already there. One constant product table feeds both the seeding and the start
 * balances. The lookup functions query the store itself and not a provider's memory, which lets a
 * test compare what a sale wrote with what was there before.
 */
#include "tests/app/providers/pos/checkout_test_helpers.h"

#include <stdexcept>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/customer_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/tax_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

// `tax` is the uid of a Tax row written by seed(), and `lots` makes seed() split `stock` into two
// halves.
struct CheckoutShopProduct
{
    const char *uid;
    const char *name;
    double price;
    const char *tax;
    double stock;
    bool bulk;
    bool lots;
};

// Uids and tax ids are read as Latin-1 and names as UTF-8, so only a name may hold accented
// letters. A further tax id needs its own Tax row in seed() and its own rate in
// CheckoutHarness::add(), which counts any id but "iva-16" as 0 %.
const CheckoutShopProduct kCheckoutShopProducts[] = {
    {"p-refresco", "Refresco 600 ml", 20.00, "iva-16", 50, false, false},
    {"p-arroz", "Arroz 1 kg", 32.50, "iva-0", 40, false, false},
    {"p-queso", "Queso Oaxaca", 160.00, "iva-0", 6, true, false},
    {"p-leche", "Leche entera 1 L", 28.00, "iva-0", 10, false, true},
};

// `cut` is the uid of the register's current turn, and std::nullopt leaves it without one. It
// opens no transaction of its own, because seed() calls it from inside one.
void checkoutShopRegister(store::Database &db, const char *uid, const char *name,
                          const char *branch, bool active, std::optional<QString> cut)
{
    CashRegister cashRegister;
    cashRegister.uid = QString::fromLatin1(uid);
    cashRegister.name = QString::fromLatin1(name);
    cashRegister.branchId = QString::fromLatin1(branch);
    cashRegister.isActive = active;
    cashRegister.currentCutId = std::move(cut);
    cashRegisters(db).put(cashRegister);
}

} // namespace

namespace CheckoutShop {

void seed(store::Database &db, Preferences &preferences, const QString &openerUid)
{
    // The rows refer to each other by uid, so the whole shop is written in one transaction.
    db.writeTxn([&] {
        Branch branch;
        branch.uid = QString::fromLatin1(kBranch);
        branch.name = u"Matriz"_s;
        branch.address = u"Av. Juárez 120"_s;
        branch.defaultWarehouseId = QString::fromLatin1(kWarehouse);
        branchs(db).put(branch);
        Branch other;
        other.uid = u"suc-2"_s;
        other.name = u"Sucursal Norte"_s;
        branchs(db).put(other);

        Warehouse warehouse;
        warehouse.uid = QString::fromLatin1(kWarehouse);
        warehouse.name = u"Almacén"_s;
        warehouse.branchId = branch.uid;
        warehouses(db).put(warehouse);

        // Both taxes are named "IVA" and differ only in uid and percentage, so a product has to be
        // matched to its tax by uid.
        Tax iva16;
        iva16.uid = u"iva-16"_s;
        iva16.name = u"IVA"_s;
        iva16.percentage = 16;
        taxs(db).put(iva16);
        Tax iva0;
        iva0.uid = u"iva-0"_s;
        iva0.name = u"IVA"_s;
        iva0.percentage = 0;
        taxs(db).put(iva0);

        for (const CheckoutShopProduct &p : kCheckoutShopProducts) {
            Product product;
            product.uid = QString::fromLatin1(p.uid);
            product.name = QString::fromUtf8(p.name);
            product.taxId = QString::fromLatin1(p.tax);
            // The only balance is the one in kWarehouse, which is also the one stockOf() reads
            // back.
            product.stockBalances = {WarehouseStock{QString::fromLatin1(kWarehouse), p.stock}};
            product.trackLots = p.lots;
            if (p.lots) {
                ProductLot first;
                first.warehouseId = QString::fromLatin1(kWarehouse);
                first.lotCode = u"L-A"_s;
                // Two equal halves keep the sum of the lots equal to the balance above: a stock of
                // 10 gives 5 in L-A and 5 in L-B.
                first.quantity = p.stock / 2;
                first.expirationDate = DateTime::local(2031, 1, 10);
                // The copy keeps the warehouse and the quantity; only the code and the later
                // expiry differ, so L-A is the first to expire.
                ProductLot second = first;
                second.lotCode = u"L-B"_s;
                second.expirationDate = DateTime::local(2031, 6, 10);
                product.lots = {first, second};
            }
            products(db).put(product);
            ProductPresentation presentation;
            // Each product gets exactly one presentation with a derived uid, such as
            // "p-queso-base". CheckoutHarness::add() relies on this when it takes the front entry.
            presentation.uid = product.uid + u"-base"_s;
            presentation.productUid = product.uid;
            presentation.nombre = p.bulk ? u"Kilogramo"_s : u"Pieza"_s;
            presentation.unitSymbol = p.bulk ? u"kg"_s : u"pz"_s;
            presentation.precio = p.price;
            presentation.isBulk = p.bulk;
            presentation.esPredeterminada = true;
            productPresentations(db).put(presentation);
        }

        // The register and its turn point at each other: currentCutId holds kCut here, and the cut
        // below holds kRegister. Change both sides together.
        checkoutShopRegister(db, kRegister, "Caja 1", kBranch, true, QString::fromLatin1(kCut));
        checkoutShopRegister(db, "caja-2", "Caja Norte", "suc-2", true, u"corte-2"_s);
        checkoutShopRegister(db, "caja-3", "Caja 3", kBranch, true, std::nullopt);
        checkoutShopRegister(db, "caja-4", "Caja 4", kBranch, false, std::nullopt);
        CashCut cut;
        cut.uid = QString::fromLatin1(kCut);
        cut.registerId = QString::fromLatin1(kRegister);
        cut.branchId = branch.uid;
        cut.openedAt = DateTime::now().addDays(-1);
        cut.openedByUserId = openerUid;
        cut.status = CashCutStatus::open;
        cashCuts(db).put(cut);

        Customer ana;
        ana.uid = u"cli-ana"_s;
        ana.name = u"Ana Pérez"_s;
        ana.creditLimit = 1000;
        // Leaves 100 of credit, 1000 less 900, so a credit sale of more than 100 would pass the
        // limit.
        ana.creditBalance = 900;
        ana.saldoMonedero = 100;
        ana.loyaltyPoints = 40;
        ana.syncStatus = u"sincronizado"_s;
        customers(db).put(ana);
        Customer beto;
        beto.uid = u"cli-beto"_s;
        beto.name = u"Beto Ruiz"_s;
        beto.syncStatus = u"sincronizado"_s;
        customers(db).put(beto);
        Customer carla;
        carla.uid = u"cli-carla"_s;
        carla.name = u"Carla Soto"_s;
        carla.creditLimit = 5000;
        carla.syncStatus = u"sincronizado"_s;
        customers(db).put(carla);
    });
    // These go in before CheckoutHarness creates its AppState. Prices must exclude tax here
    // because CheckoutHarness::add() works out the tax on top of the price.
    preferences.setString(BranchProvider::kSelectedBranchKey, QString::fromLatin1(kBranch));
    preferences.setBool(EnterpriseProvider::kPricesIncludeTaxKey, false);
    preferences.setBool(EnterpriseProvider::kAllowSaleWithoutStockKey, false);
}

// Reads the constant table and not the store, so the answer stays the same after sales have
// lowered the balance. An unknown uid throws, which stops a test with a misspelt id instead of
// letting it compare with 0.
double startStock(const QString &productUid)
{
    for (const CheckoutShopProduct &p : kCheckoutShopProducts) {
        if (productUid == QLatin1String(p.uid))
            return p.stock;
    }
    throw std::invalid_argument("no such product");
}

std::optional<Customer> customer(store::Database &db, const QString &uid)
{
    auto query = customers(db).query();
    return CustomerQueryFilter::uidEqualTo(query, uid).findFirst();
}

std::optional<Sale> sale(store::Database &db, const QString &uid)
{
    auto query = sales(db).query();
    return SaleQueryFilter::uidEqualTo(query, uid).findFirst();
}

// An unknown product gives 0, just like one that is sold out, whereas startStock() throws.
double stockOf(store::Database &db, const QString &productUid)
{
    auto query = products(db).query();
    const std::optional<Product> product =
        ProductQueryFilter::uidEqualTo(query, productUid).findFirst();
    return product ? product->getStockForWarehouse(QString::fromLatin1(kWarehouse)) : 0;
}

// Adds the stored quantities with their signs and filters by product alone, so movements of every
// warehouse count. seed() writes balances without movements, so the sum starts from 0 and not from
// the start stock.
double movementsOf(store::Database &db, const QString &productUid)
{
    auto query = stockMovements(db).query();
    double sum = 0;
    for (const StockMovement &movement :
         StockMovementQueryFilter::productIdEqualTo(query, productUid).findAll())
        sum += movement.quantity;
    return sum;
}

qint64 saleCount(store::Database &db)
{
    return sales(db).count();
}

} // namespace CheckoutShop

// The user has to exist before seed() runs, because the open turn records that user's uid as its
// opener.
CheckoutHarness::CheckoutHarness(const UserRole role) : m_shell(std::make_unique<ShellFixture>())
{
    m_user = m_shell->addLoggedUser(role);
    CheckoutShop::seed(*m_shell->localStore->store(), *m_shell->preferences, m_user.uid);
    m_state = std::make_unique<AppState>(m_shell->services(), 0);
    AppState &s = *m_state;
    s.auth();
    s.cart().setSelectedRegister(QString::fromLatin1(CheckoutShop::kRegister));
    // An empty list counts as not loaded, since isLoading() alone could also be false before a
    // load begins. The seeded shop therefore needs at least one product, customer and register, or
    // this wait fails.
    const bool loaded = waitUntil([&s] {
        return s.auth().currentUser().has_value() && !s.enterprise().isLoading() &&
               !s.products().isLoading() && !s.products().products().empty() &&
               s.branches().currentBranch().has_value() && !s.customers().customers().empty() &&
               !s.cash().registers().empty();
    });
    if (!loaded)
        throw std::runtime_error("the checkout harness did not load");
}

// The state works on the store and preferences that the shell holds, so it has to go first. The
// field order already ensures that, and the explicit reset keeps it true if the fields are
// reordered. Defining the destructor here also lets unique_ptr delete types that the header only
// forward-declares.
CheckoutHarness::~CheckoutHarness()
{
    m_state.reset();
}

store::Database &CheckoutHarness::db()
{
    return *m_shell->localStore->store();
}

Preferences &CheckoutHarness::preferences()
{
    return *m_shell->preferences;
}

// Puts the line straight into the cart at the presentation's base price, with no price list or
// promotion applied. An unknown product throws before the cart is touched.
void CheckoutHarness::add(const QString &productUid, const double quantity)
{
    ProductProvider &catalogue = m_state->products();
    const Product *product = nullptr;
    for (const Product &p : catalogue.products()) {
        if (p.uid == productUid)
            product = &p;
    }
    if (!product || catalogue.cachedPresentationsFor(productUid).empty())
        throw std::invalid_argument("no such product");
    const ProductPresentation &presentation = catalogue.cachedPresentationsFor(productUid).front();
    const double price = presentation.precio.value_or(0);
    const double rate = product->taxId == u"iva-16"_s ? 16 : 0;
    CartProvider::AddItemOptions options;
    options.quantityToAdd = quantity;
    // This is tax for one unit, not for the line: 20.00 × 16 / 100 gives 3.20 for "p-refresco" at
    // whatever quantity.
    options.taxAmount = price * rate / 100;
    m_state->cart().addItem(*product, presentation, price, options);
}

// Reads the customer from the store at the time of the call, so earlier changes to the balances
// are included. An unknown uid hands std::nullopt to the cart.
void CheckoutHarness::setCustomer(const QString &uid)
{
    m_state->cart().setCustomer(CheckoutShop::customer(db(), uid));
}
