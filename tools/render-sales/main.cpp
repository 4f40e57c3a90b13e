/*
 * Draws the sales history, its sheets and the returns by running the app offline over a store
 * filled for the purpose. main() starts the services in a temporary folder, seed() writes the shop
 * and its sales, and renderSales() then walks the screens in both themes and sizes. The seed has
 * to come before the app is shown, and the two are tied by uids: the walk opens render-029 as the
 * credit sale and render-030 as the cash one. The walk opens confirmations without answering them,
 * so the passes find the same data.
 */
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/customer_payment.h"
#include "app/models/customer_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/tax_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/sales_provider.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/sale_repository.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/screens/sale_returns_screen.h"
#include "app/screens/sales/sales_toolbar_filters.h"
#include "app/screens/sales/widgets/sales_modals.h"
#include "app/screens/sales_screen.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "platform/core/date_time.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tools/render-support/render_support.h"

// Usage: render-sales <output folder>
// Writes sales-history, sales-history-returns, sales-filters, sales-date-range, sale-detail-credit,
// sale-return-dialog, sale-cancel-credit, sale-cancel-sheet and sale-returns, each -wide and
// -compact, light and -dark; and sale-detail-credit and sale-cancel-credit with the look switched
// while open (-switched: drawn in the other look).
namespace {

using namespace Qt::StringLiterals;

// A product as the seeded sales use it. The price is for one unit sold and the factor is how many
// pieces that unit holds: a box has 12, so giving back 6 pieces is half a box. The uid is read as
// Latin-1 and the name as UTF-8, so accents belong in the name alone.
struct Item
{
    const char *uid;
    const char *name;
    double price;
    double factor;
};

// The sales below pick their products by position, so reordering, adding or removing an entry
// changes what each sale holds. The returns in seed() name products that render-001 and render-020
// must contain.
const Item kItems[] = {
    {"p-arroz", "Arroz blanco 1 kg", 32.50, 1},
    {"p-frijol", "Frijol negro 1 kg", 38.00, 1},
    {"p-refresco", "Refresco de cola 600 ml", 19.00, 1},
    {"p-refresco-caja", "Refresco de cola 600 ml (caja con 12)", 210.00, 12},
    {"p-leche", "Leche entera 1 L", 28.50, 1},
    {"p-jabon", "Jabón de tocador 150 g", 17.00, 1},
    {"p-cafe", "Café soluble 120 g", 79.00, 1},
    {"p-atun", "Atún en agua 140 g", 21.00, 1},
};

// Pairs of uid and name. The first one, cli-lupita, is also named outright by the credit sales and
// by the payment on account.
const char *const kCustomers[][2] = {{"cli-lupita", "Guadalupe Hernández"},
                                     {"cli-abarrotes", "Abarrotes La Luz"},
                                     {"cli-mario", "Mario Sánchez"}};

// Fills the store in two stages. Branches, warehouses, registers, the turn, products and customers
// are put straight into their collections; the sales, the cancellation and the returns then go
// through the repository, which also records the stock movements read at the end. The second stage
// relies on the uids written in the first.
void seed(const AppServices &services)
{
    store::Database &db = *services.localStore->store();
    // One write transaction for the shop's fixed data, closed before the repository starts to
    // write its own.
    db.writeTxn([&] {
        Branch branch;
        branch.uid = u"suc-matriz"_s;
        branch.name = u"Matriz"_s;
        branch.address = u"Av. Juárez 120, Centro"_s;
        branch.defaultWarehouseId = u"alm-matriz"_s;
        branchs(db).put(branch);
        Branch north;
        north.uid = u"suc-norte"_s;
        north.name = u"Sucursal Norte"_s;
        north.defaultWarehouseId = u"alm-norte"_s;
        branchs(db).put(north);
        for (const auto &[uid, branchUid] :
             {std::pair{"alm-matriz", "suc-matriz"}, std::pair{"alm-norte", "suc-norte"}}) {
            // The uid has to be the one its branch gives as defaultWarehouseId above. It serves as
            // the name too.
            Warehouse warehouse;
            warehouse.uid = QString::fromLatin1(uid);
            warehouse.name = QString::fromLatin1(uid);
            warehouse.branchId = QString::fromLatin1(branchUid);
            warehouses(db).put(warehouse);
        }
        for (const auto &[uid, name, branchUid] :
             {std::tuple{"caja-1", "Caja 1", "suc-matriz"},
              std::tuple{"caja-2", "Caja 2", "suc-matriz"},
              std::tuple{"caja-n1", "Caja Norte", "suc-norte"}}) {
            // Two registers belong to suc-matriz and one to suc-norte; the sales below choose
            // among these uids and keep to the register's own branch.
            CashRegister cashRegister;
            cashRegister.uid = QString::fromLatin1(uid);
            cashRegister.name = QString::fromLatin1(name);
            cashRegister.branchId = QString::fromLatin1(branchUid);
            cashRegisters(db).put(cashRegister);
        }
        // "Caja 1" has its turn open since this morning: a cancellation's cash comes out of it.
        CashCut turn;
        turn.uid = u"corte-render"_s;
        turn.registerId = u"caja-1"_s;
        turn.branchId = u"suc-matriz"_s;
        // Three hours back is 10,800,000,000 microseconds, more than 32 bits hold, hence the LL.
        turn.openedAt = DateTime::now().addMicroseconds(-3LL * 3600 * 1'000'000);
        turn.openingAmount = 500;
        turn.status = CashCutStatus::open;
        cashCuts(db).put(turn);
        for (const Item &item : kItems) {
            Product product;
            product.uid = QString::fromLatin1(item.uid);
            product.name = QString::fromUtf8(item.name);
            // Both warehouses get a balance for each product, so a sale of either branch has stock
            // to draw on.
            product.stockBalances = {WarehouseStock{u"alm-matriz"_s, 400},
                                     WarehouseStock{u"alm-norte"_s, 200}};
            products(db).put(product);
        }
        for (const auto &customer : kCustomers) {
            Customer c;
            c.uid = QString::fromLatin1(customer[0]);
            c.name = QString::fromUtf8(customer[1]);
            customers(db).put(c);
        }
    });
    // The app reads its chosen branch from the preferences, so this is written before it is shown.
    services.preferences->setString(BranchProvider::kSelectedBranchKey, u"suc-matriz"_s);

    LocalSaleRepository repository(db, *services.preferences);
    // Read once, so that the dates of the sales are steps from one instant.
    const DateTime now = DateTime::now();
    const QStringList labels{u"Efectivo"_s, u"Tarjeta"_s, u"Transferencia"_s};
    // All that varies in a sale comes from n, with nothing random, so two runs give the same sales
    // and differ in their dates alone.
    for (int n = 0; n < 34; ++n) {
        Sale sale;
        // The number is padded to three digits: 1 becomes render-001. The uids used further down
        // depend on it.
        sale.uid = u"render-%1"_s.arg(n, 3, 10, QLatin1Char('0'));
        // Sales are seven hours apart, from 238 hours ago for n = 0 to 7 hours ago for n = 33.
        // They all fall within the 30 days that the history is filtered by. The product is worked
        // out in 64 bits, as it runs to hundreds of thousands of millions.
        sale.date = now.addMicroseconds(-qint64(34 - n) * 7 * 3600 * 1'000'000LL);
        const int lines = 1 + n % 3;
        for (int l = 0; l < lines; ++l) {
            // For n = 1 the lines take (3 + 0) % 8 = 3, the box, and (3 + 5) % 8 = 0, the rice.
            // With eight items, the steps 0, 5 and 10 leave different remainders, so a sale does
            // not repeat a product.
            const Item &item = kItems[(n * 3 + l * 5) % std::size(kItems)];
            CartItem line;
            line.productId = QString::fromLatin1(item.uid);
            line.productName = QString::fromUtf8(item.name);
            line.productPrice = item.price;
            line.taxAmount = 0.0;
            // Between 1 and 3 units: the box of render-001 gets 1 + 1 % 3 = 2.
            line.quantity = 1 + (n + l) % 3;
            line.factorConversion = item.factor;
            sale.items.push_back(line);
            sale.subtotal += item.price * line.quantity;
        }
        // The lines carry no tax, so the total is the plain sum of price by quantity.
        sale.total = sale.subtotal;
        // True for n = 4, 13, 22 and 31, the four sales of the northern branch, which the filter
        // by suc-matriz leaves out.
        const bool north = n % 9 == 4;
        sale.branchId = north ? u"suc-norte"_s : u"suc-matriz"_s;
        sale.registerId = north ? u"caja-n1"_s : (n % 4 == 1 ? u"caja-2"_s : u"caja-1"_s);
        // The same n % 3 picks the enum value and the label, so the labels have to follow the
        // order of the enum.
        sale.paymentMethod = PaymentMethod(n % 3);
        sale.paymentLabel = labels[n % 3];
        sale.amountReceived = sale.total;
        if (n % 5 == 2)
            sale.customerId = QString::fromLatin1(kCustomers[n % 3][0]);
        // Comes after the general rules because it overrides them: n = 17 had been given another
        // customer just above. Sale 29 adds up to 63.00 + 28.50 + 76.00 = 167.50, so 67.50 is left
        // to pay after the 100 down.
        if (n == 29 || n == 17) {
            sale.customerId = u"cli-lupita"_s;
            sale.paymentLabel = u"Crédito"_s;
            sale.creditDetails = CreditDetails{.downPayment = 100.0, .months = 3};
            // What was handed over: the down payment; the rest is owed.
            sale.amountReceived = 100;
        }
        sale.syncStatus = u"sincronizado"_s;
        repository.saveSale(sale);
    }
    // The one cancelled sale of the set. It has to be saved first, so this stays after the loop.
    repository.cancelSale(u"render-012"_s, u"Cobro duplicado"_s);
    // Half a box of twelve back, not pushed yet; two products of another sale, pushed.
    repository.returnSaleItems(u"render-001"_s, {{u"p-refresco-caja"_s, 6}});
    // Sale 20 holds three milks, one bag of beans and two coffees: this gives back one of the
    // milks and the only beans, and leaves the coffee as sold.
    repository.returnSaleItems(u"render-020"_s, {{u"p-leche"_s, 1}, {u"p-frijol"_s, 1}});
    // A credit sale partly paid on account and with a piece given back: its detail shows the
    // return, its cancellation what comes off the debt and what was paid on account.
    if (const std::optional<Sale> credit = repository.getSaleById(u"render-029"_s)) {
        // The first line of this sale is three cans of tuna, so one comes back and two stay. A
        // line without a product would give an empty key.
        repository.returnSaleItems(credit->uid,
                                   {{credit->items.front().productId.value_or(QString()), 1}});
        // Written straight to its collection as a payment already pushed. saleUid ties it to the
        // credit sale, and the branch and the register are copied from that sale so that they
        // agree.
        CustomerPayment payment;
        payment.uid = u"abono-render-029"_s;
        payment.customerId = u"cli-lupita"_s;
        payment.branchId = credit->branchId;
        payment.registerId = credit->registerId;
        payment.date = now;
        payment.amount = 50;
        payment.saleUid = credit->uid;
        payment.reference = credit->uid;
        payment.syncStatus = u"sincronizado"_s;
        customerPayments(db).put(payment);
    }
    // One return already pushed: it can be cancelled on the server.
    for (StockMovement movement : stockMovements(db).query().findAll()) {
        // Other movements may refer to the same sale, so the reason's prefix picks out its
        // returns. The loop works on a copy, which is why put() is needed to store the change.
        if (movement.referenceId == u"render-020"_s &&
            movement.reason.startsWith(StockMovement::kSaleReturnReasonPrefix)) {
            // The movements of render-020's return share one uid, which makes them a single
            // return. Those of render-001 and render-029 are left as the repository wrote them.
            movement.returnUid = u"dev-render-020"_s;
            movement.returnSynced = true;
            stockMovements(db).put(movement);
        }
    }
}

void settle(const int ms = 250)
{
    render::settle(ms);
}

// Goes to a route and returns the screen of type T found in its page, or null if there is none.
// The search waits for the page to settle, and a screen that is found is waited for until it is
// visible. The page keeps ownership, so the pointer is good while that page lives.
template <class T> T *openScreen(MyApp &root, const QString &route)
{
    AppNav::go(root.pageStack()->currentPage(), route);
    settle(600);
    T *screen = root.pageStack()->currentPage()->findChild<T *>();
    if (screen)
        render::pumpUntil([screen] { return screen->isVisible(); });
    return screen;
}

// The overlay opened last, taken from the end of the list, or null when none is open.
AppOverlay *topOverlay(QWidget *root)
{
    const QList<AppOverlay *> open = AppOverlay::openIn(root);
    return open.isEmpty() ? nullptr : open.last();
}

// Goes through the pictures for both themes and both sizes. A picture that cannot be saved turns
// the result false but the walk goes on, while a screen that does not open ends it there, since
// the rest depends on it.
bool renderSales(MyApp &root, const QString &out)
{
    bool ok = true;
    for (const bool dark : {false, true}) {
        // Light has no word of its own: sales-history-wide.png is the light picture and
        // sales-history-wide-dark.png the dark one.
        const QString suffix = dark ? u"-dark.png"_s : u".png"_s;
        for (const bool compact : {false, true}) {
            const QSize size = compact ? QSize(390, 844) : QSize(1280, 800);
            const QString form = compact ? u"-compact"_s : u"-wide"_s;
            root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
            root.resize(size);
            settle();
            auto *history = openScreen<SalesScreen>(root, u"/sales"_s);
            if (!history) {
                std::fprintf(stderr, "the sales history did not open\n");
                return false;
            }
            // The view must be complete and no query pending, since the index taken from it
            // further down is used to find the sales by uid.
            render::pumpUntil(
                [history] { return history->viewComplete() && !history->queryPending(); });
            SalesFilters week;
            // Despite the variable's name this covers 30 days: 29 back and today.
            week.days = SalesToolbarFilters::_presetRange(29, QDate::currentDate());
            week.branch = u"suc-matriz"_s;
            history->setFilters(week, nullptr);
            render::pumpUntil([history] { return !history->queryPending(); });
            settle(400);
            ok &= render::savePicture(root.grab(), out + u"/sales-history"_s + form + suffix);

            // The oldest first: a box half given back, a sale cancelled, what the headline counts.
            SalesFilters oldest;
            // The other filters stay at their defaults, so both branches are listed. Oldest first
            // brings render-001 and render-012 near the top, within the first screens of the list.
            oldest.sort = SalesSortOption::dateAsc;
            history->setFilters(oldest, nullptr);
            render::pumpUntil([history] { return !history->queryPending(); });
            settle(400);
            ok &= render::savePicture(root.grab(),
                                      out + u"/sales-history-returns"_s + form + suffix);
            // The 30 days and the branch are put back before the filters open, so that the sheet
            // shows them chosen.
            history->setFilters(week, nullptr);
            render::pumpUntil([history] { return !history->queryPending(); });

            history->_openFilters();
            settle(700);
            ok &= render::savePicture(root.grab(), out + u"/sales-filters"_s + form + suffix);
            render::closeOverlays(&root, 400);

            // The date range's calendar, the last 30 days chosen.
            showDayRangePicker(&root, *week.days, QDate(2020, 1, 1),
                               QDate(QDate::currentDate().year() + 2, 12, 31));
            settle(700);
            ok &= render::savePicture(root.grab(), out + u"/sales-date-range"_s + form + suffix);
            render::closeOverlays(&root, 400);

            // A sale's detail, and what one of its actions opens over it.
            const std::shared_ptr<const SaleHistoryIndex> index = history->view().index;
            // Opens the sale's detail, saves it if detailName is not empty, lets act open
            // something over it, saves that as name and closes everything. A uid that is not in
            // the index writes no picture. The sale is read again from the provider, and act runs
            // only if both the sale and an open sheet were found.
            const auto overTheDetail =
                [&](const QString &uid, const QString &detailName, const QString &name,
                    const std::function<void(AppOverlay &, const Sale &)> &act) {
                    const std::optional<quint32> row = index->positionOf(uid);
                    if (!row)
                        return;
                    history->openRow(*row);
                    settle(700);
                    if (!detailName.isEmpty())
                        ok &= render::savePicture(root.grab(),
                                                  out + u"/"_s + detailName + form + suffix);
                    const std::optional<Sale> sale = root.state()->sales().saleByUid(uid);
                    if (AppOverlay *sheet = topOverlay(&root); sheet && sale) {
                        act(*sheet, *sale);
                        settle(700);
                        ok &= render::savePicture(root.grab(), out + u"/"_s + name + form + suffix);
                    }
                    render::closeOverlays(&root, 400);
                };
            overTheDetail(u"render-029"_s, u"sale-detail-credit"_s, u"sale-return-dialog"_s,
                          [&](AppOverlay &sheet, const Sale &sale) {
                              // The QPointer turns null if the detail is destroyed while the
                              // dialog is open, so the action does not keep a dangling pointer to
                              // it.
                              history->actions()._openReturnDialog(QPointer<AppOverlay>(&sheet),
                                                                   sale);
                          });
            // The credit sale's cancellation, and both with the look switched while open.
            overTheDetail(u"render-029"_s, QString(), u"sale-cancel-credit"_s,
                          [&](AppOverlay &sheet, const Sale &sale) {
                              // This opens the confirmation and goes no further. The sale must
                              // stay uncancelled, because it is opened again just below and in the
                              // passes to come.
                              history->actions()._confirmCancelSale(QPointer<AppOverlay>(&sheet),
                                                                    sale);
                          });
            // The first turn shows the detail alone, the second the cancellation over it. They are
            // done by hand because the theme has to change between opening and saving, which
            // overTheDetail has no place for.
            for (const QString &name : {u"sale-detail-credit"_s, u"sale-cancel-credit"_s}) {
                const std::optional<quint32> row = index->positionOf(u"render-029"_s);
                if (!row)
                    break;
                history->openRow(*row);
                settle(700);
                const std::optional<Sale> sale = root.state()->sales().saleByUid(u"render-029"_s);
                if (name == u"sale-cancel-credit"_s && sale)
                    if (AppOverlay *sheet = topOverlay(&root))
                        history->actions()._confirmCancelSale(QPointer<AppOverlay>(sheet), *sale);
                settle(700);
                // The credit section, with its returns, at the foot of the detail.
                if (AppOverlay *sheet = topOverlay(&root); sheet && name == u"sale-detail-credit"_s)
                    for (QScrollArea *scroll : sheet->findChildren<QScrollArea *>())
                        scroll->verticalScrollBar()->setValue(
                            scroll->verticalScrollBar()->maximum());
                // The theme changes with the sheets already open, so the picture shows whether
                // they take the new colours. The file keeps the suffix of the look it was opened
                // in: the plain -switched.png is drawn dark.
                root.state()->theme().setTheme(dark ? ThemeMode::light : ThemeMode::dark);
                settle(700);
                ok &= render::savePicture(root.grab(),
                                          out + u"/"_s + name + form + u"-switched"_s + suffix);
                // The pass's own theme is put back, or the pictures that follow would be drawn in
                // the wrong look for their names.
                root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
                render::closeOverlays(&root, 400);
            }
            // A cash sale's cancellation: what goes back, how, and out of which drawer.
            overTheDetail(u"render-030"_s, QString(), u"sale-cancel-sheet"_s,
                          [&](AppOverlay &sheet, const Sale &sale) {
                              // Sale 30 is a single soft drink at 19.00, paid in cash at caja-1,
                              // the register whose turn seed() left open.
                              history->actions()._confirmCancelSale(QPointer<AppOverlay>(&sheet),
                                                                    sale);
                          });

            // Leaves the sales history, so the history pointer is not used from here on.
            auto *returns = openScreen<SaleReturnsScreen>(root, u"/sale-returns"_s);
            if (!returns)
                return false;
            render::pumpUntil([returns] { return !returns->loading(); });
            settle(400);
            ok &= render::savePicture(root.grab(), out + u"/sale-returns"_s + form + suffix);
            // back() needs at least one element, so an empty list skips the detail's picture.
            if (!returns->listed().empty()) {
                returns->_showDetail(returns->listed().back());
                settle(700);
                ok &= render::savePicture(root.grab(),
                                          out + u"/sale-return-detail"_s + form + suffix);
                render::closeOverlays(&root, 400);
            }
        }
    }
    root.state()->theme().setTheme(ThemeMode::light);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before QApplication, which fixes its platform when it is built.
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);
    // The folder and the store in it are deleted when this goes out of scope. It is declared
    // before the services and the app so that it is destroyed after them.
    QTemporaryDir dir;
    const StartupOptions options = render::offlineOptions(dir);
    const std::optional<AppServices> started = render::startServices(options);
    if (!started)
        return 1;
    // A reference into the optional above, which therefore has to live as long as the app does.
    const AppServices &services = *started;
    // The shop is in the store before the user is logged in and the window shown, so the app finds
    // its branch and sales as it starts.
    seed(services);
    render::logInAdmin(services);
    auto root = render::showApp(services);
    return renderSales(*root, out) ? 0 : 1;
}
