/*
 * Draws the customers screen and the overlays it opens, over a made-up shop written to a temporary
 * store. A first app object is built just to learn the logged-in user, whose uid goes into the
 * seeded cash cut; the window that is pictured is created after seeding. Seeding writes the shop
 * and its customers, then one customer's sales, then her payments, tied together by uid strings
 * that have to match. Drawing repeats the same tour for each theme and size, and the overlays are
 * closed one by one so that none covers the next.
 */
#include <cstdio>

#include <QApplication>
#include <QTemporaryDir>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/customer_payment.h"
#include "app/models/customer_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/sale_repository.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/screens/customers/customers_screen.h"
#include "app/widgets/navigation/page_stack.h"
#include "platform/core/date_time.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tools/render-support/render_support.h"

// Usage: render-customers <output folder>
// Writes customers-list, customer-form, customer-statement and wallet-recharge, each -wide and
// -compact, light and -dark.
namespace {

using namespace Qt::StringLiterals;

// One customer row in plain literals. daysAgo is counted back from the moment of seeding, so the
// list looks equally recent whenever the tool runs.
struct Seed
{
    const char *uid;
    const char *name;
    const char *phone;
    const char *email;
    double purchases;
    int daysAgo;
    double limit;
    double credit;
    double wallet;
    bool active;
};

// The uid cli-lupita is used again by the seeded sales and payments and by the drawing code, so it
// has to stay in step with them. The rows vary on purpose-relevant points: some have an empty
// email, some owe nothing, and cli-hector is the inactive one.
const Seed kCustomers[] = {
    {"cli-lupita", "Guadalupe Hernández", "55 2345 6789", "lupita.hdz@example.mx", 1850, 3, 2000,
     550, 150, true},
    {"cli-guero", "Taquería El Güero", "55 7781 2203", "compras@elguero.example.mx", 14820.75, 1,
     15000, 3240.5, 500, true},
    {"cli-roberto", "Roberto Salinas Ortiz", "55 3412 9087", "roberto.salinas@example.mx", 6240.5,
     2, 5000, 820, 0, true},
    {"cli-mafer", "María Fernanda López", "55 1298 4410", "mafer.lopez@example.mx", 980, 6, 1000, 0,
     0, true},
    {"cli-jose", "José Luis Martínez", "55 6654 0091", "", 312, 45, 0, 0, 0, true},
    {"cli-ana", "Ana Sofía Ramírez", "55 4420 1187", "anasofia.r@example.mx", 1520, 12, 2000, 450,
     60, true},
    {"cli-carmen", "Carmen Vega Ruiz", "55 9087 3321", "", 4999.99, 28, 3000, 1200, 0, true},
    {"cli-sol", "Papelería El Sol", "55 2231 7765", "contacto@papeleriasol.example.mx", 7310.2, 9,
     8000, 0, 0, true},
    {"cli-hector", "Héctor Domínguez", "55 3390 1456", "", 150, 120, 0, 0, 0, false},
    {"cli-luz", "Luz María Cárdenas", "55 8812 6640", "luzma.cardenas@example.mx", 2310, 33, 1500,
     275.5, 0, true},
    {"cli-meche", "Fonda Doña Meche", "55 1176 5590", "", 3875.4, 4, 4000, 960, 0, true},
};

void seed(const AppServices &services, const QString &userUid)
{
    store::Database &db = *services.localStore->store();
    // Read once, so that the offsets of customers, sales and payments are measured from the same
    // instant.
    const DateTime now = DateTime::now();
    db.writeTxn([&] {
        Branch branch;
        branch.uid = u"suc-matriz"_s;
        branch.name = u"Matriz"_s;
        // Names the warehouse by uid before that record is written further down; the two strings
        // have to be equal for the link to hold.
        branch.defaultWarehouseId = u"alm-matriz"_s;
        branchs(db).put(branch);
        Warehouse warehouse;
        warehouse.uid = u"alm-matriz"_s;
        warehouse.name = u"Almacén Matriz"_s;
        warehouse.branchId = branch.uid;
        warehouses(db).put(warehouse);
        CashRegister till;
        till.uid = u"caja-1"_s;
        till.name = u"Caja 1"_s;
        till.branchId = branch.uid;
        // Till and cut point at each other: the till names corte-1 as its current cut, and the cut
        // carries the till's uid. Changing one side alone would break the open shift.
        till.currentCutId = u"corte-1"_s;
        cashRegisters(db).put(till);
        CashCut cut;
        cut.uid = u"corte-1"_s;
        cut.registerId = till.uid;
        cut.branchId = branch.uid;
        cut.openedByUserId = userUid;
        // Three hours back is 10,800,000,000 microseconds, too many for a 32-bit int; the LL
        // suffix makes the whole product 64-bit.
        cut.openedAt = now.addMicroseconds(-3LL * 3600 * 1'000'000);
        cut.openingAmount = 500;
        cut.status = CashCutStatus::open;
        cashCuts(db).put(cut);
        for (const Seed &s : kCustomers) {
            Customer c;
            c.uid = QString::fromLatin1(s.uid);
            // Names hold accented letters and are read as UTF-8. The uid, phone and email literals
            // are plain ASCII, for which Latin-1 gives the same text.
            c.name = QString::fromUtf8(s.name);
            c.phone = QString::fromLatin1(s.phone);
            c.email = QString::fromLatin1(s.email);
            c.totalPurchases = s.purchases;
            c.lastPurchase = now.addDays(-s.daysAgo);
            c.creditLimit = s.limit;
            c.creditBalance = s.credit;
            c.saldoMonedero = s.wallet;
            c.isActive = s.active;
            c.syncStatus = u"sincronizado"_s;
            customers(db).put(c);
        }
    });
    // Has to equal the uid of the seeded branch. It is set before the sale repository and the
    // pictured app are created, as both are given these preferences.
    services.preferences->setString(u"selected_branch_id"_s, u"suc-matriz"_s);

    // Doña Lupita's credit: two sales still owing, one paid off, and her payments.
    LocalSaleRepository repository(db, *services.preferences);
    // Each row holds uid, folio, total, down payment and age in days.
    const std::tuple<const char *, const char *, double, double, int> sales[] = {
        {"venta-lupita-1", "MATRIZ-CAJA1-000231", 780, 100, 20},
        {"venta-lupita-2", "MATRIZ-CAJA1-000262", 420, 0, 8},
        {"venta-lupita-3", "MATRIZ-CAJA1-000198", 300, 0, 40}};
    for (const auto &[uid, folio, total, down, daysAgo] : sales) {
        Sale sale;
        sale.uid = QString::fromLatin1(uid);
        sale.folio = QString::fromLatin1(folio);
        sale.date = now.addDays(-daysAgo);
        sale.total = total;
        sale.subtotal = total;
        sale.customerId = u"cli-lupita"_s;
        sale.branchId = u"suc-matriz"_s;
        sale.registerId = u"caja-1"_s;
        sale.paymentLabel = u"Crédito"_s;
        // Fields of the credit details not named here keep their defaults. A down payment of 0
        // means that the whole total was left on credit.
        sale.creditDetails = CreditDetails{.downPayment = down, .months = 3};
        sale.syncStatus = u"sincronizado"_s;
        // Sales go through the repository instead of a plain put, and outside the transactions of
        // this function.
        repository.saveSale(sale);
    }
    // The second column has to match a sale's uid above. The 300 paid on venta-lupita-3 equals its
    // total, so it is settled; venta-lupita-1 has 780 less 100 down, less 200 and 150, which
    // leaves 330.
    const std::tuple<const char *, const char *, double, int, const char *> payments[] = {
        {"abono-1", "venta-lupita-1", 200, 15, "Efectivo"},
        {"abono-2", "venta-lupita-3", 300, 30, "Transferencia"},
        {"abono-3", "venta-lupita-1", 150, 2, "Tarjeta"}};
    db.writeTxn([&] {
        for (const auto &[uid, saleUid, amount, daysAgo, label] : payments) {
            CustomerPayment p;
            p.uid = QString::fromLatin1(uid);
            p.customerId = u"cli-lupita"_s;
            p.saleUid = QString::fromLatin1(saleUid);
            p.reference = p.saleUid;
            p.amount = amount;
            p.date = now.addDays(-daysAgo);
            p.paymentLabel = QString::fromLatin1(label);
            p.syncStatus = u"sincronizado"_s;
            customerPayments(db).put(p);
        }
    });
}

void settle(const int ms = 250)
{
    render::settle(ms);
}

// Makes four rounds, two themes by two sizes, with five pictures each. A picture that fails is
// noted and the tour goes on, while a missing screen or customer ends it at once, since the later
// steps need both.
bool renderCustomers(MyApp &root, const QString &out)
{
    bool ok = true;
    for (const bool dark : {false, true}) {
        const QString suffix = dark ? u"-dark.png"_s : u".png"_s;
        for (const bool compact : {false, true}) {
            const QSize size = compact ? QSize(390, 844) : QSize(1280, 800);
            const QString form = compact ? u"-compact"_s : u"-wide"_s;
            // Theme and size are set before navigating, so the page is opened under the look it is
            // pictured in.
            root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
            root.resize(size);
            settle();
            AppNav::go(root.pageStack()->currentPage(), u"/customers"_s);
            settle(600);
            // Looked up anew in each round, after navigation, so no pointer from an earlier page
            // is kept.
            auto *screen = root.pageStack()->currentPage()->findChild<CustomersScreen *>();
            if (!screen) {
                std::fprintf(stderr, "the customers screen did not open\n");
                return false;
            }
            // The screen can open before its customers have arrived; without this wait the list
            // could be pictured empty.
            render::pumpUntil([screen] { return !screen->visible().isEmpty(); });
            settle(400);
            ok &= render::savePicture(root.grab(), out + u"/customers-list"_s + form + suffix);

            // One record serves the four overlays of the round.
            const std::optional<Customer> lupita =
                root.state()->customers().getCustomerByUid(u"cli-lupita"_s);
            if (!lupita)
                return false;
            screen->_showDetails(*lupita);
            settle(700);
            ok &= render::savePicture(root.grab(), out + u"/customer-detail"_s + form + suffix);
            // Each overlay is closed before the next is opened; otherwise they would pile up in
            // the pictures that follow.
            render::closeOverlays(&root, 400);

            screen->_edit(*lupita);
            settle(700);
            ok &= render::savePicture(root.grab(), out + u"/customer-form"_s + form + suffix);
            render::closeOverlays(&root, 400);

            screen->_showStatement(*lupita);
            settle(900);
            ok &= render::savePicture(root.grab(), out + u"/customer-statement"_s + form + suffix);
            render::closeOverlays(&root, 400);

            screen->_recharge(*lupita);
            settle(700);
            ok &= render::savePicture(root.grab(), out + u"/wallet-recharge"_s + form + suffix);
            render::closeOverlays(&root, 400);
        }
    }
    root.state()->theme().setTheme(ThemeMode::light);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);
    QTemporaryDir dir;
    const StartupOptions options = render::offlineOptions(dir);
    const std::optional<AppServices> started = render::startServices(options);
    if (!started)
        return 1;
    const AppServices &services = *started;
    // Comes before the first app is built, so that its state already knows the current user.
    render::logInAdmin(services);
    auto root = std::make_unique<MyApp>(services);
    // This may refer into the state of the first app, so it is used for seeding and not touched
    // after root is replaced. With nobody logged in, the cut gets an empty user uid.
    const std::optional<User> &admin = root->state()->auth().currentUser();
    seed(services, admin ? admin->uid : QString());
    // The new window is built over the seeded store before the assignment destroys the first app.
    root = render::showApp(services);
    return renderCustomers(*root, out) ? 0 : 1;
}
