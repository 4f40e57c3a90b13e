// Usage: render-cash <output folder>
// Writes cash-registers, cash-turns, cash-turn-detail, cash-turn-tickets, close-count and
// close-result, each -wide/-compact and -light/-dark, and close-result-tall, the whole result.

#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_movement_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/tax_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/screens/cash_management/cash_cut_detail.h"
#include "app/screens/cash_management/cash_management_tabs.h"
#include "app/screens/cash_management/close_turn_page.h"
#include "app/screens/cash_management/close_turn_result.h"
#include "app/screens/cash_management_screen.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/utils/app_format.h"
#include "app/widgets/navigation/page_stack.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tools/render-support/render_support.h"

using namespace Qt::StringLiterals;

namespace {

// Stored as the user who opened each seeded turn and who closed those that have ended.
const QString kAdmin = QStringLiteral("render-admin");

// Moves the calendar date back and then sets the wall clock time, so a clock change in between
// does not shift the hour. For example, daysAgo(3, 8) is 08:00 local time three days before today.
DateTime daysAgo(const int days, const int hour, const int minute = 0)
{
    const QDate date = QDate::currentDate().addDays(-days);
    return DateTime::local(date.year(), date.month(), date.day(), hour, minute);
}

// A shop with three registers: "Caja 1" open since this morning, a few days of closed turns
// with their sales and the server's results, "Caja 3" out of use.
void seedShop(store::Database &db, Preferences &preferences)
{
    // The price already includes tax. The rate is only compared with zero, to decide whether the
    // product gets the tax record; the percentage itself is set on that record.
    struct Item
    {
        const char *name;
        double price;
        double tax;
    };
    const Item items[] = {{"Arroz blanco 1 kg", 32.5, 0},    {"Refresco de cola 600 ml", 19, 0.16},
                          {"Leche entera 1 L", 28.5, 0},     {"Café soluble 120 g", 79, 0},
                          {"Agua purificada 1 L", 12, 0.16}, {"Frijol negro 1 kg", 38, 0}};
    // Indexed with a remainder of 5 in the sale loop, so the length and that number must change
    // together.
    const PaymentMethod methods[] = {PaymentMethod::cash, PaymentMethod::cash, PaymentMethod::card,
                                     PaymentMethod::cash, PaymentMethod::transfer};
    // Everything put into the store goes through this one transaction, so the registers, turns and
    // sales that refer to each other by uid are written together.
    db.writeTxn([&] {
        Branch branch;
        branch.uid = QStringLiteral("suc-1");
        branch.name = QStringLiteral("Centro");
        db.collection<Branch>().put(branch);
        const char *names[] = {"Caja 1", "Caja 2", "Caja 3"};
        for (int r = 0; r < 3; ++r) {
            CashRegister caja;
            // The uids run from caja-1 to caja-3. The turns below build the same text from their
            // register number, and main looks up caja-1.
            caja.uid = QStringLiteral("caja-%1").arg(r + 1);
            caja.name = QString::fromUtf8(names[r]);
            caja.branchId = branch.uid;
            caja.isActive = r < 2;
            // Only the first register points to a running turn. The uid has to be that of the one
            // row in the turns table whose closing hour is 0.
            if (r == 0)
                caja.currentCutId = QStringLiteral("corte-7a2c19");
            db.collection<CashRegister>().put(caja);
        }
        // The catalogue's products, the taxed ones with 16 % IVA.
        Tax iva;
        iva.uid = u"iva"_s;
        iva.name = u"IVA"_s;
        iva.percentage = 16;
        db.collection<Tax>().put(iva);
        for (std::size_t i = 0; i < std::size(items); ++i) {
            Product product;
            // The uid is the position in the items array. Sale lines build it again from the same
            // position, so both must go on using this array.
            product.uid = QStringLiteral("p-%1").arg(i);
            product.name = QString::fromUtf8(items[i].name);
            if (items[i].tax > 0)
                product.taxId = iva.uid;
            db.collection<Product>().put(product);
        }
        struct Turn
        {
            const char *uid;
            // Counts from 1, unlike the loop over the registers, because it goes into the register
            // uid and the folio as it is.
            int registerIndex;
            int daysBack;
            int openHour;
            int closeHour; // 0: still open
            // Empty means that no result is stored for the turn, which differs from 0.0, a turn
            // that came out exact.
            std::optional<double> variance;
            const char *notes;
            // How many tickets the turn gets. Some positions are special: the second is on credit,
            // the third has a discount and the fourth is split.
            int sales;
        };
        // The row with -20.0 is used in two other places: the sale loop picks it by that variance
        // to cancel its fifth ticket, and main opens its detail by uid. It therefore needs at
        // least five sales and a variance no other row has.
        const Turn turns[] = {
            {"corte-a81f3c", 1, 3, 8, 16, 0.0, "", 7},
            {"corte-b27d90", 2, 3, 14, 21, -20.0, "Di cambio de más a un cliente.", 5},
            {"corte-c5e411", 1, 2, 8, 16, 15.5, "", 6},
            {"corte-d09a72", 2, 2, 14, 21, 0.0, "", 4},
            {"corte-e63b28", 1, 1, 8, 16, std::nullopt, "", 6},
            {"corte-f4c017", 2, 1, 14, 21, -8.5, "", 3},
            {"corte-7a2c19", 1, 0, 9, 0, std::nullopt, "Fondo de 500 en monedas", 5},
        };
        // Runs on across the turns instead of starting again in each, which keeps sale uids and
        // folios unique. The rows add up to 36 sales, so the last folio is CENTRO-CAJA1-000036.
        int serial = 0;
        for (const Turn &t : turns) {
            CashCut cut;
            cut.uid = QString::fromUtf8(t.uid);
            cut.registerId = QStringLiteral("caja-%1").arg(t.registerIndex);
            cut.branchId = branch.uid;
            // Today's turn opened five hours ago, so its sales are behind the clock.
            cut.openedAt = t.daysBack ? daysAgo(t.daysBack, t.openHour)
                                      : DateTime::now().addMicroseconds(-5LL * 3600 * 1000000);
            cut.openedByUserId = kAdmin;
            cut.openingAmount = 500;
            cut.notes = QString::fromUtf8(t.notes);
            // Cash taken in this turn: the cash parts of the tickets that count, less the expense
            // if there is one. The expected amount is worked out from it once all the sales are
            // in.
            double cash = 0;
            for (int s = 0; s < t.sales; ++s) {
                ++serial;
                Sale sale;
                sale.uid = QStringLiteral("venta-%1").arg(serial);
                sale.folio = QStringLiteral("CENTRO-CAJA%1-%2")
                                 .arg(t.registerIndex)
                                 .arg(serial, 6, 10, QLatin1Char('0'));
                sale.branchId = branch.uid;
                sale.registerId = cut.registerId;
                sale.corteUid = cut.uid;
                // Tickets are 53 minutes apart, the first 53 minutes after opening. Today's five
                // end 265 minutes in, inside the five hours since the turn opened, so none lies in
                // the future. The longest closed turn has seven, ending after 371 minutes, well
                // before its closing hour.
                sale.date = cut.openedAt.addMicroseconds(qint64(s + 1) * 53 * 60 * 1000000LL);
                // Adding the day offset makes turns of different days start at different places in
                // the list. Three days back, the first three tickets use positions 3, 4 and 0:
                // cash, transfer, cash.
                sale.paymentMethod = methods[size_t(s + t.daysBack) % 5];
                double total = 0;
                // Gives one, two or three lines in rotation, with quantities 1, 2, 1. The third
                // ticket at register 1 takes products 3, 4 and 5: 79 + 2 x 12 + 38 = 141.
                for (int l = 0; l <= s % 3; ++l) {
                    const std::size_t which = size_t(s + l + t.registerIndex) % 6;
                    const Item &item = items[which];
                    CartItem line;
                    line.productId = QStringLiteral("p-%1").arg(which);
                    line.productName = QString::fromUtf8(item.name);
                    line.productPrice = item.price;
                    line.quantity = 1 + l % 2;
                    total += item.price * line.quantity;
                    sale.items.push_back(line);
                }
                // Prices include tax: the subtotal is what the lines add up to and the stored
                // tax is 0 (the receipt works its IVA out of the products' tax).
                sale.total = total;
                sale.tax = 0;
                sale.subtotal = total;
                // The subtotal is already set and stays as it was, so the discount shows as the
                // difference between the two. The ticket of 141 ends with a subtotal of 141 and a
                // total of 131.
                if (s == 2) {
                    // A discount of 10 on the third ticket.
                    sale.total -= 10;
                }
                // Payment parts carry a text key instead of the enum. The cash sum below compares
                // against the same word for cash, so the spelling must match.
                const QString method = sale.paymentMethod == PaymentMethod::card ? u"tarjeta"_s
                                       : sale.paymentMethod == PaymentMethod::transfer
                                           ? u"transferencia"_s
                                           : u"efectivo"_s;
                // The usual case, one part for the whole amount. It is set after the discount so
                // that it equals what was charged, and before the special tickets, which replace
                // it.
                sale.splitPayments = std::vector<PaymentRecord>{{method, sale.total}};
                if (s == 1) {
                    // On credit, without a down payment.
                    sale.splitPayments = std::vector<PaymentRecord>{};
                    // With an empty list of parts the ticket adds nothing to the cash of the turn,
                    // whatever its payment method says.
                    sale.creditDetails = CreditDetails{};
                    sale.paymentLabel = u"Crédito ("_s + AppFormat::money(sale.total) +
                                        u") - Enganche: $0.00 (Efectivo)"_s;
                } else if (s == 3) {
                    // Part in cash, the rest by card.
                    sale.splitPayments = std::vector<PaymentRecord>{
                        {u"efectivo"_s, 20.0}, {u"tarjeta"_s, sale.total - 20}};
                    sale.paymentLabel =
                        u"Mixto: Efectivo $20.00 + Tarjeta "_s + AppFormat::money(sale.total - 20);
                }
                // A ticket of the turn shown cancelled while it was open: listed, not counted.
                if (s == 4 && t.variance == -20.0) {
                    // An empty variance never equals a number, so turns without a result do not
                    // enter here. Only the fifth ticket of corte-b27d90 does, cancelled ten
                    // minutes after it was sold.
                    sale.status = TransactionStatus::cancelled;
                    sale.canceladaEn = sale.date.addMicroseconds(10LL * 60 * 1000000);
                    // Stored here because the continue skips the put below. It also skips the cash
                    // sum, which keeps the cancelled money out of the expected amount.
                    db.collection<Sale>().put(sale);
                    continue;
                }
                db.collection<Sale>().put(sale);
                // The parts are set on every path that reaches this point, so the optional can be
                // dereferenced. Card and transfer parts are passed over.
                for (const PaymentRecord &part : *sale.splitPayments) {
                    if (part.methodKey == u"efectivo"_s)
                        cash += part.amount.value_or(0);
                }
            }
            // True for corte-c5e411 alone. Its expense is dated three hours after opening and
            // lowers the cash that should be in the drawer.
            if (t.daysBack == 2 && t.registerIndex == 1) {
                CashMovement out;
                out.uid = QStringLiteral("mov-%1").arg(cut.uid);
                out.branchId = branch.uid;
                out.registerId = cut.registerId;
                out.cashCutId = cut.uid;
                out.type = CashMovementType::expense;
                out.amount = 120;
                out.reason = QStringLiteral("Pago de garrafones");
                out.createdAt = cut.openedAt.addMicroseconds(3LL * 3600 * 1000000);
                db.collection<CashMovement>().put(out);
                cash -= 120;
            }
            // An hour of 0 leaves the turn without closing time, user or amount. The others close
            // five minutes past their hour, so a turn ending at 16 is closed at 16:05.
            if (t.closeHour) {
                cut.closedAt = daysAgo(t.daysBack, t.closeHour, 5);
                cut.closedByUserId = kAdmin;
                cut.status = CashCutStatus::closed;
                // The 500 is the opening amount set above and has to follow it. For corte-f4c017
                // the cash tickets are 28.50 and 110.50 and the credit one adds nothing, so 500 +
                // 139 = 639 is expected.
                const double expected = 500 + cash;
                // The variance is added to what was expected: 639 with -8.50 gives a count of
                // 630.50. Without a variance the count equals the expected amount.
                cut.closingAmount = expected + t.variance.value_or(0);
                // A closed turn with no variance, such as corte-e63b28, keeps these figures empty,
                // so the list also shows a turn whose result is not there.
                if (t.variance) {
                    cut.expectedAmount = expected;
                    cut.varianceAmount = t.variance;
                    cut.cashSalesTotal = cash;
                }
            }
            db.collection<CashCut>().put(cut);
        }
    });
    // Has to name the seeded branch, since the registers, turns and sales all belong to it.
    preferences.setString(BranchProvider::kSelectedBranchKey, QStringLiteral("suc-1"));
}

// The server's figures for today's turn, as the result page shows them.
Json todaysResult()
{
    // The amounts are fixed text, not worked out from the seeded sales, and must agree among
    // themselves. Expected cash is 500 + 450.50 + 200 - 70 - 32.50 = 1048.00, and the cash
    // method's 650.50 is the sales plus the deposits in cash. Changing one figure means changing
    // the sums it is part of.
    return json::parse(QStringLiteral(R"({
        "ver_arqueo": true,
        "resumen": {
            "efectivo": {"esperado": "1048.00", "fondo_inicial": "500.00", "ventas": "450.50",
                         "depositos": "200.00", "abonos": "0.00", "recargas_monedero": "0.00",
                         "entradas": "0.00", "salidas": "70.00", "devoluciones": "32.50"},
            "ventas": {"por_metodo": [
                {"metodo": "efectivo", "etiqueta": "Efectivo", "monto": "650.50"},
                {"metodo": "tarjeta", "etiqueta": "Tarjeta", "monto": "238.00"},
                {"metodo": "transferencia", "etiqueta": "Transferencia", "monto": "95.00"}]},
            "depositos": {"total": "500.00", "por_metodo": [
                {"metodo": "efectivo", "etiqueta": "Efectivo", "monto": "200.00"},
                {"metodo": "tarjeta", "etiqueta": "Tarjeta", "monto": "300.00"}]}
        }
    })"));
}

// A failed picture does not stop the run: the results are joined with &=, so the second size is
// still tried and the failure still reaches the exit code.
bool saveBoth(MyApp &root, const QString &out, const QString &name, const bool dark)
{
    const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    bool ok =
        render::saveAt(&root, QSize(1280, 800), out + "/" + name + "-wide" + look + ".png", 300);
    ok &=
        render::saveAt(&root, QSize(390, 844), out + "/" + name + "-compact" + look + ".png", 300);
    // The compact size was the last one drawn, so the window goes back to wide before the caller
    // opens anything else.
    root.resize(1280, 800);
    render::settle(200);
    return ok;
}

// The turn sheet scrolled down to its tickets: folio, time and ways of payment, whole.
bool saveTickets(MyApp &root, const QString &out, const bool dark)
{
    bool ok = true;
    for (const bool compact : {false, true}) {
        root.resize(compact ? render::kCompact : render::kWide);
        render::settle(300);
        // Looked up again after each change of size, so no pointer from the previous layout is
        // used.
        auto *body = root.findChild<CutDetailBody *>();
        QScrollArea *area = nullptr;
        // A scroll area keeps its content inside a viewport widget, so the area is not the direct
        // parent and the search has to climb. Without a body the loop does not run and the area
        // stays null, which the check below tests before it touches the body.
        for (QWidget *w = body ? body->parentWidget() : nullptr; w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        if (!area || !body->tickets()) {
            std::fprintf(stderr, "the turn sheet shows no tickets\n");
            return false;
        }
        // The scroll range depends on the laid out height, so the maximum is read after the pause
        // that follows the resize.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        ok &= render::saveStill(
            &root,
            out + QStringLiteral("/cash-turn-tickets-%1-%2.png")
                      .arg(compact ? u"compact"_s : u"wide"_s, dark ? u"dark"_s : u"light"_s),
            300);
    }
    root.resize(render::kWide);
    render::settle(200);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to precede the application object, which settles the platform plugin when it is built.
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    // Declared before the services so that it is destroyed after them: the folder must still exist
    // while they shut down.
    QTemporaryDir dir;
    const std::optional<AppServices> started = render::startServices(render::offlineOptions(dir));
    if (!started)
        return 1;
    const AppServices &services = *started;
    // The shop is stored before the login and before the window exists, so the screens find it on
    // their first load.
    seedShop(*services.localStore->store(), *services.preferences);
    render::logInAdmin(services);

    auto root = render::showApp(services);
    AppNav::go(root->pageStack()->currentPage(), QStringLiteral("/cash-management"));
    render::settle(500);
    auto *screen = root->findChild<CashManagementScreen *>();
    if (!screen) {
        std::fprintf(stderr, "the cash screen did not open\n");
        return 1;
    }
    bool ok = true;
    // The second pass uses the same screen pointer, so each pass has to end as it began, with
    // overlays closed and both pushed pages popped.
    for (const bool dark : {false, true}) {
        root->state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        render::settle(300);
        // Needed on the second pass too, because the first one leaves the turns tab selected.
        screen->tabBar()->setCurrent(0);
        ok &= saveBoth(*root, out, QStringLiteral("cash-registers"), dark);
        screen->tabBar()->setCurrent(1);
        ok &= saveBoth(*root, out, QStringLiteral("cash-turns"), dark);

        // The detail of a turn that came out 20 short.
        for (const CashCut &cut : screen->cutsTab()->shown()) {
            // The uid of the seeded turn with a variance of -20. If it is not among the turns
            // shown, no detail opens and the tickets step reports it.
            if (cut.uid == QStringLiteral("corte-b27d90"))
                screen->cutsTab()->openDetail(cut);
        }
        render::settle(500);
        ok &= saveBoth(*root, out, QStringLiteral("cash-turn-detail"), dark);
        ok &= saveTickets(*root, out, dark);
        // The turn sheet lies over the window and would otherwise cover the count page pushed
        // next.
        render::closeOverlays(root.get());

        // The count of today's turn of "Caja 1", by bills and coins.
        const CashRegister caja = *root->state()->cash().registerByUid(QStringLiteral("caja-1"));
        auto *count = new CloseTurnCountPage(*root->state(), caja);
        root->pageStack()->push(count, PageStack::settingsOf(screen));
        render::settle(400);
        // Face value and number of pieces: 500 + 200 + 200 + 100 + 60 + 0.50 = 1060.50. That is
        // 12.50 more than the 1048.00 in the server's figures, so the result page has a difference
        // to show. Each value must be one the count page has a field for.
        const std::pair<double, const char *> counted[] = {{500, "1"}, {200, "1"}, {100, "2"},
                                                           {50, "2"},  {20, "3"},  {0.5, "1"}};
        for (const auto &[value, text] : counted)
            count->countEdit(value)->setText(QString::fromLatin1(text));
        render::settle(200);
        ok &= saveBoth(*root, out, QStringLiteral("close-count"), dark);

        // Takes the total and the breakdown from the count page, so the fields must be filled in
        // first and the page must still be on the stack.
        auto *result = new CloseTurnResultPage(*root->state(), caja, count->counted(),
                                               count->breakdown(), todaysResult());
        root->pageStack()->push(result, PageStack::settingsOf(screen));
        render::settle(400);
        ok &= saveBoth(*root, out, QStringLiteral("close-result"), dark);
        // Tall enough for the other methods' money and the deposits they took.
        ok &= render::saveAt(root.get(), QSize(1280, 1300),
                             out + QStringLiteral("/close-result-tall") +
                                 (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")),
                             300);
        // Undoes the tall size so that the next theme starts from the wide window.
        root->resize(1280, 800);
        render::settle(200);
        // Two pages were pushed, so two are popped, the result first and then the count, with a
        // pause after each before the stack changes again.
        root->pageStack()->pop();
        render::settle(300);
        root->pageStack()->pop();
        render::settle(300);
    }
    return ok ? 0 : 1;
}
