/*
 * Checks the sales history in two parts. Plain tests cover the functions behind it: filter periods
 * and counts, register choices, returnable items and reprint values. The fixture tests then store
 * sales, open the screen and work through its rows, detail sheets and dialogs as a user would. The
 * screen answers searches on a worker and overlays close on the event loop, so each step waits for
 * its result before the next one reads anything. Amounts are kept small, mostly 20 a piece, so
 * that the expected totals can be added up by hand.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/models/branch.h"
#include "app/models/sale_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_payment_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/sales_provider.h"
#include "app/screens/customers/sale_credit_section.h"
#include "app/screens/sales/sales_detail_actions.h"
#include "app/screens/sales/sales_toolbar_filters.h"
#include "app/screens/sales/widgets/sales_modals.h"
#include "app/screens/sales_screen.h"
#include "app/services/printing/printer_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/filters_button.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "platform/preferences/preferences.h"
#include "platform/store/local_store_error.h"
#include "sales_screen_helpers.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

// Builds a cart line at a price of 10. The factor is how many base units one sold unit holds: 2 at
// a factor of 12 are 24 to return.
CartItem line(const QString &product, const QString &name, const double quantity,
              const double factor = 1)
{
    CartItem item;
    item.productId = product;
    // An empty name leaves the field as it was, which is how the tests get a line with no name.
    if (!name.isEmpty())
        item.productName = name;
    item.productPrice = 10;
    // With no tax stored on the line, the tax breakdown has to come from the catalogue.
    item.taxAmount.reset();
    item.quantity = quantity;
    item.factorConversion = factor;
    return item;
}

// Adds the steps shared by the tests of the screen: opening it with its first answer in, returning
// a unit and storing a credit sale.
class SalesScreenTest : public SalesScreensTest
{
protected:
    // Returns once the view is complete and no query is under way, so the rows and the headline
    // can be read at once.
    SalesScreen *open()
    {
        auto *screen = show(new SalesScreen(state()));
        EXPECT_TRUE(
            waitUntil([screen] { return screen->viewComplete() && !screen->queryPending(); }));
        return screen;
    }
    // One unit of the first product of the sale in `row` given back from its detail.
    void giveBackOne(SalesScreen *screen, const int row)
    {
        tapRow(screen->list(), row);
        ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
        buttonIn(top(), u"Devolución"_s)->click();
        SaleReturnDialog *dialog = nullptr;
        // Keeps looking in whatever overlay is topmost, because right after the click that may
        // still be the detail sheet, which has no return dialog in it.
        ASSERT_TRUE(waitUntil([&] {
            dialog = top() ? top()->findChild<SaleReturnDialog *>() : nullptr;
            return dialog != nullptr;
        }));
        dialog->plusButton(0)->click();
        dialog->confirmButton()->click();
        ASSERT_TRUE(waitForSnack(u"Devolución aplicada correctamente"_s));
        // Waits until no overlay is left; otherwise the next tap on the list could find the old
        // sheet still open.
        ASSERT_TRUE(waitUntil([this] { return top() == nullptr; }));
    }
    // 3 rice at 20 = 60 on credit for "cli-1" at the shop's register, `downPayment` of it paid
    // down in cash.
    void storeCreditSale(const QString &uid, const double downPayment = 0)
    {
        // A down payment of 15 is stored as 15 received in cash and 45 owed. With none, no payment
        // is recorded and the full 60 is owed.
        Sale credit;
        credit.uid = uid;
        credit.date = DateTime::now();
        CartItem rice;
        rice.productId = u"p-arroz"_s;
        rice.productName = u"Arroz"_s;
        rice.productPrice = 20;
        rice.quantity = 3;
        credit.items = {rice};
        credit.subtotal = credit.total = 60;
        credit.branchId = QString::fromLatin1(CheckoutShop::kBranch);
        credit.registerId = QString::fromLatin1(CheckoutShop::kRegister);
        credit.customerId = u"cli-1"_s;
        // The payment record is left out when nothing was paid, so the sale does not carry a cash
        // payment of zero.
        if (downPayment > 0) {
            credit.splitPayments = std::vector<PaymentRecord>{{u"efectivo"_s, downPayment}};
            credit.amountReceived = downPayment;
        }
        credit.creditDetails =
            CreditDetails{.downPayment = downPayment, .saldoPendiente = 60 - downPayment};
        credit.syncStatus = u"pendiente"_s;
        runTask(state().sales().addSale(credit));
    }
    // Reads the first column from top to bottom, which holds the folios, so tests can compare the
    // order of the list.
    QStringList rows(SalesScreen *screen)
    {
        QStringList out;
        const DataListModel &model = screen->list()->model();
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.cell(r, 0);
        return out;
    }
};

} // namespace

// The day is passed in, so this test does not depend on the clock. A preset of n days goes back n
// days from today and includes both ends.
TEST(SalesToolbarFilters, PresetsCoverWholeDaysIncludingToday)
{
    const QDate today(2025, 6, 10);
    const auto kept = [&](const int days, const DateTime &when) {
        const auto [from, to] =
            SalesToolbarFilters::periodOf(SalesToolbarFilters::_presetRange(days, today));
        const qint64 at = when.microsecondsSinceEpoch();
        // Both ends belong to the period, so the upper one has to be the last microsecond kept and
        // not the next midnight.
        return at >= from && at <= to;
    };
    EXPECT_TRUE(kept(0, DateTime::local(2025, 6, 10, 0, 0, 0)));
    EXPECT_TRUE(kept(0, DateTime::local(2025, 6, 10, 23, 59, 59)));
    // The last second's fraction is still the day's, as home and the reports count it.
    EXPECT_TRUE(kept(0, DateTime::local(2025, 6, 10, 23, 59, 59, 500)));
    // One step outside on either side: the first instant of tomorrow and the last millisecond of
    // yesterday.
    EXPECT_FALSE(kept(0, DateTime::local(2025, 6, 11, 0, 0, 0)));
    EXPECT_FALSE(kept(0, DateTime::local(2025, 6, 9, 23, 59, 59, 999)));
    // 6 days back from 10 June is 4 June, which makes seven days with today.
    EXPECT_TRUE(kept(6, DateTime::local(2025, 6, 4, 0, 0, 0)));
    EXPECT_FALSE(kept(6, DateTime::local(2025, 6, 3, 23, 59, 59)));
    // 29 days back from 10 June is 12 May, thirty days in all; the evening of the 11th is already
    // outside.
    EXPECT_TRUE(kept(29, DateTime::local(2025, 5, 12, 8, 0)));
    EXPECT_FALSE(kept(29, DateTime::local(2025, 5, 11, 23, 0)));
}

// The newest-first order is the default and counts as nothing set; any other order counts as one.
TEST(SalesToolbarFilters, TheFiltersButtonCountsWhatIsSet)
{
    struct Case
    {
        const char *name;
        std::function<void(SalesFilters &)> set;
        int count;
    };
    const std::vector<Case> cases{
        {"nothing", [](auto &) {}, 0},
        {"only the order", [](auto &f) { f.sort = SalesSortOption::totalDesc; }, 1},
        {"order back to newest", [](auto &f) { f.sort = SalesSortOption::dateDesc; }, 0},
        {"every one",
         [](auto &f) {
             // Payment, branch, register, days, credit, returns and order: seven settings. The
             // range of days counts as one, though it has two dates.
             f.payment = PaymentMethod::card;
             f.branch = u"b"_s;
             f.cashRegister = u"r"_s;
             f.days = DayRange{QDate(2025, 3, 3), QDate(2025, 3, 5)};
             f.creditOnly = true;
             f.withReturn = true;
             f.sort = SalesSortOption::dateAsc;
         },
         7},
    };
    for (const Case &c : cases) {
        // Fresh filters for each case, so that no setting carries over to the next.
        SalesFilters filters;
        c.set(filters);
        EXPECT_EQ(filters.activeCount(), c.count) << c.name;
    }
}

// Choices pair the uid of a register with its name and branch, as in "Caja 1 (Centro)". With no
// branch chosen, all three are offered.
TEST(SalesToolbarFilters, RegistersNarrowToTheChosenBranch)
{
    std::vector<CashRegister> registers(3);
    registers[0].uid = u"r1"_s, registers[0].name = u"Caja 1"_s, registers[0].branchId = u"a"_s;
    registers[1].uid = u"r2"_s, registers[1].name = u"Caja 2"_s, registers[1].branchId = u"b"_s;
    registers[2].uid = u"r3"_s, registers[2].name = u"Caja 3"_s, registers[2].branchId = u"x"_s;
    // Stands in for the branch lookup: "a" is Centro, and any other uid reads as Matriz.
    const auto name = [](const QString &uid) { return uid == u"a"_s ? u"Centro"_s : u"Matriz"_s; };
    using Choices = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(SalesToolbarFilters::registerChoices(registers, u"a"_s, name),
              (Choices{{u"r1"_s, u"Caja 1 (Centro)"_s}}));
    EXPECT_EQ(SalesToolbarFilters::registerChoices(registers, std::nullopt, name).size(), 3u);
    EXPECT_EQ(SalesToolbarFilters::registerChoices(registers, std::nullopt, name)[2].second,
              u"Caja 3 (Matriz)"_s);
}

TEST(SaleReturnItems, OneItemPerProductInBaseUnitsSortedByCodeUnits)
{
    Sale sale;
    // The two lines of p-agua become one of 2 + 1 = 3 under the first name. The box is 2 x 12 = 24
    // units, 5 of them returned. The product fully returned, the line with no product and the one
    // of quantity 0 are left out.
    sale.items = {line(u"p-agua"_s, u"agua"_s, 2),
                  line(u"p-zan"_s, u"Zanahoria"_s, 1),
                  line(u"p-caja"_s, u"Jabón caja"_s, 2, 12),
                  line(u"p-agua"_s, u"agua gratis"_s, 1),
                  line(u"p-done"_s, u"Todo devuelto"_s, 3),
                  line(QString(), u"Sin id"_s, 1),
                  line(u"p-cero"_s, QString(), 0)};
    // Being a gift does not keep the line out: its unit is part of the 3 that can be returned.
    sale.items[3].isPromoGift = true;
    const std::vector<ReturnableSaleItem> items =
        buildReturnableItems(sale, {{u"p-caja"_s, 5}, {u"p-done"_s, 3}});
    // Capitals come before small letters in code unit order, so "Zanahoria" stands ahead of
    // "agua".
    const std::vector<ReturnableSaleItem> expected{
        {u"p-caja"_s, u"Jabón caja"_s, 24, 5},
        {u"p-zan"_s, u"Zanahoria"_s, 1, 0},
        {u"p-agua"_s, u"agua"_s, 3, 0},
    };
    EXPECT_EQ(items, expected);
    // 24 sold less 5 returned.
    EXPECT_EQ(items[0].available(), 19);
    Sale unnamed;
    unnamed.items = {line(u"p-x"_s, QString(), 1)};
    EXPECT_EQ(buildReturnableItems(unnamed, {}).front().name, u"Sin nombre"_s);
}

TEST(SaleReprint, TheReceiptTakesTheStoredSaleAndTheBranchSettings)
{
    // No folio and no payment label yet: the first checks show what the receipt falls back on, and
    // both are filled in further down.
    Sale sale;
    sale.uid = u"1718"_s;
    sale.items = {line(u"p1"_s, u"Jabón"_s, 2)};
    sale.subtotal = 20;
    sale.tax = 3.2;
    sale.total = 23.2;
    sale.amountReceived = 50;
    sale.change = 26.8;
    sale.paymentMethod = PaymentMethod::transfer;
    Branch branch;
    branch.name = u"Matriz"_s;
    branch.address = u"Av. Juárez 120"_s;
    const auto settings = [](const QString &width, const QString &showRfc) {
        return TicketSettings({{u"businessName"_s, u"Abarrotes Luz"_s},
                               {u"paperWidth"_s, width},
                               {u"showRfc"_s, showRfc},
                               {u"showTax"_s, u"true"_s}});
    };
    struct Case
    {
        QString width;
        int paper;
    };
    // The paper is one of two widths: 58 and 50 give 58, while 60, 80 and a text that is no number
    // give 80.
    for (const Case &c : {Case{u"58"_s, 58}, Case{u"60"_s, 80}, Case{u"abc"_s, 80},
                          Case{u"80"_s, 80}, Case{u"50"_s, 58}}) {
        const ReceiptValues values = SalesDetailActions::reprintValues(
            sale, branch, settings(c.width, u"false"_s), {{u"IVA (16.0%)"_s, 3.2}}, false);
        EXPECT_EQ(values.paperWidth, c.paper) << qPrintable(c.width);
        EXPECT_EQ(values.businessName, u"Abarrotes Luz"_s);
        // Absent from the settings: the branch's own address, the default farewell.
        EXPECT_EQ(values.address, u"Av. Juárez 120"_s);
        EXPECT_EQ(values.farewell, u"GRACIAS POR SU COMPRA"_s);
        // Without a folio the uid of the sale is printed in its place.
        EXPECT_EQ(values.folio, u"1718"_s);
        // Without a label the name comes from the payment method; once a label is set, it wins.
        EXPECT_EQ(values.paymentMethod, u"transferencia"_s);
        // 20 + 3.20 of tax is the 23.20 charged, so no discount is left over.
        EXPECT_EQ(values.discount, 0);
        EXPECT_EQ(values.total, 23.2);
        EXPECT_EQ(values.change, 26.8);
        EXPECT_FALSE(values.showRfc);
        // The tax line is asked for in the settings; address and phone are missing from them and
        // are shown by default.
        EXPECT_TRUE(values.showTax && values.showAddress && values.showPhone);
        EXPECT_EQ(values.taxBreakdown.size(), 1u);
    }
    sale.folio = u"SUC1-CAJA1-000007"_s;
    sale.paymentLabel = u"Mixto"_s;
    const ReceiptValues labelled =
        SalesDetailActions::reprintValues(sale, branch, TicketSettings(), {}, false);
    EXPECT_EQ(labelled.folio, u"SUC1-CAJA1-000007"_s);
    EXPECT_EQ(labelled.paymentMethod, u"Mixto"_s);
    // With empty settings the name of the branch takes the place of the business name.
    EXPECT_EQ(labelled.businessName, u"Matriz"_s);

    // Sold at 10 % off, the reprint says so, so its figures add up as the receipt's did:
    // 20.00 + 2.88 of tax - 2.00 = 20.88, or 20.00 with the tax inside - 2.00 = 18.00.
    Sale discounted = sale;
    discounted.tax = 2.88;
    discounted.total = 20.88;
    // Compared with a tolerance because the discount is worked out from decimal amounts that have
    // no exact binary form.
    EXPECT_NEAR(
        SalesDetailActions::reprintValues(discounted, branch, TicketSettings(), {}, false).discount,
        2, 1e-9);
    // The last argument now says that prices include tax, so the tax of 0 has nothing to add to
    // the subtotal.
    discounted.tax = 0;
    discounted.total = 18;
    EXPECT_NEAR(
        SalesDetailActions::reprintValues(discounted, branch, TicketSettings(), {}, true).discount,
        2, 1e-9);
}

// Three lines give one entry: the rice is taxed at 0 % and the third product is not in the
// catalogue, so neither adds a line to the breakdown.
TEST_F(SalesScreenTest, TaxesOfAStoredSaleComeFromTheCataloguesTaxNow)
{
    Sale sale;
    sale.items = {line(u"p-refresco"_s, u"Refresco"_s, 2), line(u"p-arroz"_s, u"Arroz"_s, 1),
                  line(u"p-borrado"_s, u"Ya no existe"_s, 1)};
    // Raised from 10 so that the expected tax is a round figure.
    sale.items[0].productPrice = 100;
    const std::vector<TaxBreakdownEntry> taxes =
        SalesDetailActions::_buildTaxBreakdown(sale, state().products(), state().enterprise());
    // The shop's prices include no tax: 2 x 100.00 at 16 % with no tax per unit adds 32.00.
    ASSERT_FALSE(state().enterprise().pricesIncludeTax());
    ASSERT_EQ(taxes.size(), 1u);
    EXPECT_EQ(taxes[0].label, u"IVA (16.0%)"_s);
    EXPECT_DOUBLE_EQ(taxes[0].amount, 32);
}

// The detail says what the receipt printed: its tax (prices include tax, so the stored one is
// 0), the register by its name, whole quantities without a decimal.
TEST_F(SalesScreenTest, TheDetailShowsWhatTheReceiptPrinted)
{
    // The setting is written to the preferences first and then read by init(); without that second
    // call the state would keep the value it loaded at the start.
    state().services().preferences->setBool(EnterpriseProvider::kPricesIncludeTaxKey, true);
    runTask(state().enterprise().init());
    ASSERT_TRUE(state().enterprise().pricesIncludeTax());
    const Sale sold = sell(u"v1"_s, {{u"p-refresco"_s, 2}, {u"p-arroz"_s, 1}});
    // The stored tax has to be 0 here, or the sheet could show the right figure without working it
    // out.
    ASSERT_EQ(sold.tax, 0);
    SalesScreen *screen = open();
    tapRow(screen->list(), 0);
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    // Rows are gathered by label so the checks below do not depend on their order.
    QHash<QString, QString> rows;
    for (const DetailRow *row : sheet()->findChildren<DetailRow *>())
        rows.insert(row->label(), row->value());
    QStringList details;
    for (const KitLabel *label : sheet()->findChildren<KitLabel *>())
        details << label->text();
    // The texts were copied above, so the sheet can be closed before they are checked.
    top()->finish();

    // The receipt: the IVA (16 %) in 2 x 20.00 of refresco, 40 - 40 / 1.16; the rice's 0 %
    // prints nothing.
    const ReceiptValues receipt = SalesDetailActions::reprintValues(
        sold, *state().branches().currentBranch(), TicketSettings(),
        SalesDetailActions::_buildTaxBreakdown(sold, state().products(), state().enterprise()),
        true);
    const QByteArray paper = PrinterService::_buildEscPosReceiptBytes(receipt, {});
    EXPECT_TRUE(paper.contains("IVA (16.0%):")) << paper.toStdString();
    EXPECT_TRUE(paper.contains("$5.52"));
    // 40 - 40 / 1.16 is 5.517, shown as 5.52 on the sheet and on the paper alike.
    EXPECT_EQ(rows.value(u"Impuesto"_s), AppFormat::money(5.52));
    EXPECT_EQ(rows.value(u"Caja"_s), u"Caja 1"_s);
    EXPECT_TRUE(details.contains(u"2 x "_s + AppFormat::money(20)))
        << qPrintable(details.join('|'));
}

// The seed stores products, customers and a register but no sales, so the screen opens straight
// onto its empty state.
TEST_F(SalesScreenTest, EmptyHistory)
{
    SalesScreen *screen = open();
    EXPECT_EQ(screen->subtitle(), u"0 ventas por $0.00 en la vista actual."_s);
    EXPECT_TRUE(screen->list()->showsEmpty());
    EXPECT_EQ(screen->list()->emptyState()->message(),
              u"Las ventas que realices aparecerán aquí.\nDispara tu primera venta desde el "
              u"Catálogo."_s);
}

// A rental shop and a car park charge at their own modules: the empty history says where.
TEST_F(SalesScreenTest, TheEmptyHistorySaysWhereTheBusinessSells)
{
    const std::pair<const char *, QString> cases[] = {
        {"alquiladora",
         u"Los cobros de tus rentas aparecerán aquí.\nCobra tu primera renta desde Rentas."_s},
        {"estacionamiento", u"Los cobros de las salidas aparecerán aquí.\nCobra la primera desde "
                            u"Estacionamiento."_s},
    };
    for (const auto &[type, message] : cases) {
        state().services().preferences->setString(EnterpriseProvider::kBusinessTypeKey,
                                                  QString::fromLatin1(type));
        // The business type was changed in the preferences behind the state's back, so it has to
        // be read again before the screen is built.
        state().enterprise().reload();
        ASSERT_EQ(state().enterprise().businessType(), QString::fromLatin1(type));
        SalesScreen *screen = open();
        EXPECT_EQ(screen->list()->emptyState()->message(), message) << type;
        // Deleted before the next case, so that the window does not hold two screens at once.
        delete screen;
    }
}

TEST_F(SalesScreenTest, SearchAndFiltersNarrowTheListAndTheTotal)
{
    // The minutes set the order of the list: v3 is the newest and comes first.
    sell(u"v1"_s, {{u"p-refresco"_s, 1}}, 30);
    sell(u"v2"_s, {{u"p-arroz"_s, 2}}, 20);
    const Sale third = sell(u"v3"_s, {{u"p-leche"_s, 1}}, 10);
    // Put straight into the store and not through addSale(), so it gets no folio. It is also 40
    // days old, which places it last and outside today's filter.
    Sale noFolio;
    noFolio.uid = u"sin-folio"_s;
    noFolio.date = DateTime::now().addDays(-40);
    noFolio.branchId = u"suc-2"_s;
    noFolio.total = 5;
    sales(db()).put(noFolio);
    SalesScreen *screen = open();
    // 20 + 40 + 20 + 5 = 85.
    EXPECT_EQ(screen->subtitle(), u"4 ventas por $85.00 en la vista actual."_s);
    EXPECT_EQ(rows(screen).first(), u"Venta #"_s + third.folio);
    // With no folio the row shows the id of the record.
    EXPECT_EQ(rows(screen).last(), u"Venta #"_s + QString::number(noFolio.id));

    // Typed in capitals to show that case does not matter. It matches by the product in the sale,
    // the 2 rice for 40.
    screen->toolbar()->search()->edit()->setText(u"ARROZ"_s);
    ASSERT_TRUE(waitUntil([screen] { return screen->view().positions.size() == 1; }));
    EXPECT_EQ(screen->subtitle(), u"1 venta por $40.00 en la vista actual."_s);
    screen->toolbar()->search()->edit()->clear();
    ASSERT_TRUE(waitUntil([screen] { return screen->view().positions.size() == 4; }));

    SalesFilters today;
    // Today's range drops the old sale and leaves three.
    today.days = SalesToolbarFilters::_presetRange(0, QDate(2025, 6, 10));
    today.sort = SalesSortOption::totalDesc;
    screen->setFilters(today, nullptr);
    ASSERT_TRUE(waitUntil(
        [screen] { return screen->view().positions.size() == 3 && !screen->queryPending(); }));
    // The range of days is one setting and the order by total is the other.
    EXPECT_EQ(screen->toolbar()->filtersButton()->count(), 2);
    // By total, v2 at 40 goes ahead of the two sales of 20.
    EXPECT_EQ(rows(screen).first(), u"Venta #"_s + CheckoutShop::sale(db(), u"v2"_s)->folio);
}

// Keystrokes typed while the answers before them are still on the worker: the list ends on
// the last one's answer, and a late answer never replaces a newer one.
TEST_F(SalesScreenTest, OverlappingKeystrokesEndOnTheLastAnswer)
{
    sell(u"v1"_s, {{u"p-refresco"_s, 1}}, 30);
    sell(u"v2"_s, {{u"p-arroz"_s, 2}}, 20);
    const Sale leche = sell(u"v3"_s, {{u"p-leche"_s, 1}}, 10);
    SalesScreen *screen = open();
    ASSERT_EQ(screen->view().positions.size(), 3u);
    // The last text is shorter than the one before it and matches only the milk, while the first
    // three match other sales. A late answer to one of those would leave the wrong row.
    for (const QString &typed : {u"r"_s, u"re"_s, u"ref"_s, u"lech"_s, u"le"_s}) {
        screen->setSearchText(typed);
        // The query leaves for the worker; the next keystroke comes before its answer.
        QCoreApplication::processEvents();
    }
    // Pending ends when the last query has been answered, so the rows below belong to "le".
    ASSERT_TRUE(waitUntil([screen] { return !screen->queryPending(); }));
    EXPECT_EQ(rows(screen), QStringList{u"Venta #"_s + leche.folio});
    EXPECT_EQ(screen->subtitle(),
              u"1 venta por "_s + AppFormat::money(leche.total) + u" en la vista actual."_s);
}

// A return and a cancellation show in their rows and in the headline, which counts as the
// reports do: returns taken off, cancelled sales listed but not counted. "Artículos" counts
// units, as the ticket did.
TEST_F(SalesScreenTest, ReturnsAndCancellationsShowInTheRowsAndTheHeadline)
{
    // 20.00 a piece: 40 + 60 + 20 = 120.
    sell(u"v1"_s, {{u"p-refresco"_s, 2}}, 2);
    // Three units on one line, so a column that counted lines would show 1 and not 3.
    sell(u"v2"_s, {{u"p-arroz"_s, 3}}, 1);
    sell(u"v3"_s, {{u"p-leche"_s, 1}});
    SalesScreen *screen = open();
    EXPECT_EQ(screen->subtitle(), u"3 ventas por $120.00 en la vista actual."_s);
    // A reference to the model of the list, so the later reads see the rows as they are after each
    // change.
    const DataListModel &model = screen->list()->model();
    // Newest first: v3, v2, v1; the "Artículos" column is the sixth.
    EXPECT_EQ(model.cell(1, 5), u"3"_s);
    EXPECT_EQ(model.cell(2, 5), u"2"_s);
    // Gives an empty text when the row has no tag, so it can be polled while the row is being
    // updated.
    const auto tagOf = [&](const int row) {
        const std::optional<DataCellTag> tag = screen->list()->model().look(row, 0).tag;
        return tag ? tag->text : QString();
    };
    // The detail's badge reads as the row's tag.
    const auto detailBadge = [&](const int row) {
        // Opens the detail, copies the label and closes the sheet again, leaving the list ready
        // for the next tap.
        tapRow(screen->list(), row);
        EXPECT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
        const AppBadge *badge = sheet() ? sheet()->findChild<AppBadge *>() : nullptr;
        const QString label = badge ? badge->label() : QString();
        if (top())
            top()->finish();
        EXPECT_TRUE(waitUntil([this] { return top() == nullptr; }));
        return label;
    };

    // One of v1's two sodas back: 20.00 off.
    giveBackOne(screen, 2);
    // The tag and the headline are waited for separately, since the row may change before the
    // query behind the total is answered.
    ASSERT_TRUE(waitUntil([&] { return tagOf(2) == u"Devolución parcial"_s; }));
    ASSERT_TRUE(waitUntil([&] { return !screen->queryPending(); }));
    // 120 less the 20 returned; all three sales still count.
    EXPECT_EQ(screen->subtitle(), u"3 ventas por $100.00 en la vista actual."_s);
    // The total as charged, what came back under it.
    EXPECT_EQ(model.cell(2, 6), u"$40.00"_s);
    EXPECT_EQ(screen->list()->model().look(2, 6).subtitle, u"−$20.00 devuelto"_s);
    EXPECT_EQ(detailBadge(2), u"Devolución parcial"_s);
    // The other one: the whole sale came back; it is still a sale, of nothing.
    giveBackOne(screen, 2);
    ASSERT_TRUE(waitUntil([&] { return tagOf(2) == u"Devuelta"_s; }));
    ASSERT_TRUE(waitUntil([&] { return !screen->queryPending(); }));
    // v1 is now worth 0, so the total is 60 + 20, but the sale is still one of the three.
    EXPECT_EQ(screen->subtitle(), u"3 ventas por $80.00 en la vista actual."_s);
    EXPECT_EQ(detailBadge(2), u"Devuelta"_s);

    // v2 cancelled from its detail: listed, not counted.
    tapRow(screen->list(), 1);
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    buttonIn(top(), u"Cancelar venta"_s)->click();
    confirmReason();
    ASSERT_TRUE(waitForSnack(u"Venta cancelada correctamente"_s));
    ASSERT_TRUE(waitUntil([&] { return tagOf(1) == u"Cancelada"_s && !screen->queryPending(); }));
    EXPECT_EQ(screen->view().positions.size(), 3u);
    EXPECT_EQ(screen->subtitle(),
              u"2 ventas por $20.00 en la vista actual, sin contar 1 cancelada."_s);
    EXPECT_EQ(tagOf(0), u"Activa"_s);
}

TEST_F(SalesScreenTest, BulkCancellationCancelsOnlyTheActiveSalesSelected)
{
    sell(u"v1"_s, {{u"p-refresco"_s, 1}}, 30);
    sell(u"v2"_s, {{u"p-arroz"_s, 2}}, 20);
    sell(u"v3"_s, {{u"p-refresco"_s, 3}}, 10);
    // Cancelled before the screen opens, so the selection below includes a sale that is already
    // cancelled.
    runTask(state().sales().cancelSale(u"v3"_s, u"Error de captura"_s));
    SalesScreen *screen = open();
    DataListView *list = screen->list();
    // A long press starts the selection with the first row, v3, and the two taps after it add v2
    // and v1.
    emit list->canvas()->rowLongPressed(0);
    tapRow(list, 1);
    tapRow(list, 2);
    ASSERT_TRUE(list->bulkBarShown());
    QPushButton *cancel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Three rows are selected but the button says 2, because v3 is already cancelled.
        cancel = buttonIn(list->bulkBar(), u"Cancelar (2)"_s);
        return cancel != nullptr;
    }));
    ASSERT_TRUE(cancel->isEnabled());
    cancel->click();
    ASSERT_TRUE(waitForOverlay());
    EXPECT_TRUE(buttonIn(top(), u"Conservar ventas"_s));
    bool titled = false;
    for (const QLabel *label : top()->findChildren<QLabel *>())
        titled = titled || label->text() == u"Cancelar 2 ventas"_s;
    EXPECT_TRUE(titled);
    confirmReason();
    ASSERT_TRUE(waitForSnack(u"2 ventas canceladas"_s));
    for (const char *uid : {"v1", "v2", "v3"})
        EXPECT_EQ(CheckoutShop::sale(db(), QString::fromLatin1(uid))->status,
                  TransactionStatus::cancelled);
    EXPECT_EQ(CheckoutShop::sale(db(), u"v3"_s)->motivoCancelacion, u"Error de captura"_s);
    // The 1 and the 3 sodas sold are back once each. Cancelling v3 a second time would leave the
    // stock 3 above its start.
    EXPECT_EQ(CheckoutShop::stockOf(db(), u"p-refresco"_s),
              CheckoutShop::startStock(u"p-refresco"_s));
    // Once the cancellation is done the selection is dropped and its bar goes away.
    ASSERT_TRUE(waitUntil([list] { return !list->bulkBarShown(); }));
}

// Before a cancellation is confirmed its sheet says what money goes back, how and out of which
// drawer; with no turn open on the sale's register a cash refund is refused before anything is
// asked, and the sale stays as it was.
TEST_F(SalesScreenTest, ACancellationSaysWhatGoesBackAndFromWhichDrawer)
{
    const Sale sold = sell(u"v1"_s, {{u"p-refresco"_s, 2}, {u"p-arroz"_s, 1}});
    ASSERT_EQ(sold.total, 60);
    SalesScreen *screen = open();
    // Returns the detail sheet so the caller can tell whether something new opened above it or it
    // is still on top.
    const auto cancelFromTheDetail = [&] {
        tapRow(screen->list(), 0);
        EXPECT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
        const AppOverlay *detail = top();
        buttonIn(top(), u"Cancelar venta"_s)->click();
        return detail;
    };
    const AppOverlay *detail = cancelFromTheDetail();
    ASSERT_TRUE(waitForOverlay(detail));
    QHash<QString, QString> refund;
    for (const DetailRow *row : top()->findChildren<DetailRow *>())
        refund.insert(row->label(), row->value());
    // 2 x 20 + 1 x 20 = 60, all of it paid in cash.
    EXPECT_EQ(refund.value(u"Efectivo"_s), AppFormat::money(60));
    EXPECT_TRUE(refund.value(u"El efectivo sale de"_s).startsWith(u"Caja 1 · turno abierto el "_s))
        << qPrintable(refund.value(u"El efectivo sale de"_s));
    buttonIn(top(), u"Conservar venta"_s)->click();
    // Keeping the sale closes the summary and leads back to the same sheet, not to a new one.
    ASSERT_TRUE(waitUntil([&] { return top() == detail; }));
    // The pointer turns null when the overlay is destroyed. Waiting for that keeps the next tap
    // from finding the old sheet.
    const QPointer<AppOverlay> open = top();
    open->finish();
    ASSERT_TRUE(waitUntil([&] { return open.isNull(); }));

    // The turn is closed: nothing to take the cash from.
    CashRegister caja = *state().cash().registerByUid(QString::fromLatin1(CheckoutShop::kRegister));
    ASSERT_FALSE(runTask(state().cash().closeCut(true, user().uid, std::nullopt, caja, 500)));
    // Called to move the read mark, so that a snack from before cannot satisfy the wait below.
    snacks();
    detail = cancelFromTheDetail();
    EXPECT_TRUE(waitForSnack(u"Para devolver "_s + AppFormat::money(60) +
                             u" en efectivo abre un turno en Caja 1, la caja de esta venta."_s));
    // Still the detail on top: the refusal came before a summary was opened.
    EXPECT_EQ(top(), detail);
    EXPECT_EQ(CheckoutShop::sale(db(), u"v1"_s)->status, TransactionStatus::active);
}

// A credit sale's return forgives the debt its share of what came back, never hands cash out
// for what is still owed: the sale's balance, the payment on account and the cancellation's
// summary all read it.
TEST_F(SalesScreenTest, AReturnOfACreditSaleComesOffWhatIsOwed)
{
    // 3 rice at 20 = 60 on credit, 15 down in cash: each piece is 5 paid and 15 owed.
    storeCreditSale(u"v1"_s, 15);
    SalesScreen *screen = open();
    // Reads the rows of whichever overlay is topmost, so it serves both the detail sheet and the
    // cancellation summary.
    const auto detailRows = [this] {
        QHash<QString, QString> rows;
        for (const DetailRow *row : top()->findChildren<DetailRow *>())
            rows.insert(row->label(), row->value());
        return rows;
    };
    // The credit section loads its figures after the sheet appears, so the sheet being open is not
    // enough to read the balance.
    const auto openDetail = [&] {
        tapRow(screen->list(), 0);
        EXPECT_TRUE(waitUntil([this] {
            auto *section = sheet() ? sheet()->findChild<SaleCreditDetailSection *>() : nullptr;
            return section && section->loaded();
        }));
    };

    // One piece back: 5 in cash, 15 off the debt; 60 - 15 down - 15 returned = 30 owed.
    giveBackOne(screen, 0);

    openDetail();
    EXPECT_EQ(detailRows().value(u"Saldo pendiente"_s), AppFormat::money(30));
    // 15 and not the 20 the piece cost, since the other 5 went back in cash.
    EXPECT_EQ(detailRows().value(u"Devoluciones"_s), AppFormat::money(15));
    buttonIn(top(), u"Registrar abono"_s)->click();
    RegisterAbonoDialog *abono = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        abono = top() ? top()->findChild<RegisterAbonoDialog *>() : nullptr;
        return abono && abono->ready();
    }));
    EXPECT_EQ(abono->pending(), 30);
    // 45 was owed before the return. Accepting it would mean the dialog still used the old balance
    // instead of 30.
    QTest::keyClicks(abono->amountField(), u"45"_s);
    QTest::keyClick(abono->amountField(), Qt::Key_Return);
    ASSERT_TRUE(waitForSnack(u"El monto no puede superar el saldo pendiente"_s));
    // The refused dialog stays open, so it is closed by hand before the list is used again.
    const QPointer<AppOverlay> asked = top();
    asked->finish();
    ASSERT_TRUE(waitUntil([&] { return asked.isNull(); }));

    // The rest cancelled: of the 40 left, 10 goes back in cash and the 30 owed is forgiven.
    ASSERT_TRUE(waitUntil([this] { return top() == nullptr; }));
    openDetail();
    const AppOverlay *detail = top();
    buttonIn(top(), u"Cancelar venta"_s)->click();
    ASSERT_TRUE(waitForOverlay(detail));
    // Two pieces are left, each 5 paid and 15 owed: 10 in cash and 30 off the debt.
    const QHash<QString, QString> refund = detailRows();
    EXPECT_EQ(refund.value(u"Efectivo"_s), AppFormat::money(10));
    EXPECT_EQ(refund.value(u"Se descuenta de la deuda"_s), AppFormat::money(30));
}

// What a customer paid on account of a credit sale is not owed any more: cancelling the sale
// takes off the debt only what it still owed, and says plainly that the payments are the
// customer's, to be settled apart.
TEST_F(SalesScreenTest, ACancellationOfACreditSaleKeepsWhatWasPaidOnAccountApart)
{
    // 3 rice at 20 = 60 all on credit; 40 paid on account from the detail.
    storeCreditSale(u"v1"_s);
    SalesScreen *screen = open();
    // Waits for the credit section as well, because the payment dialog and the summary are opened
    // from a sheet whose balance is loaded.
    const auto openDetail = [&] {
        tapRow(screen->list(), 0);
        EXPECT_TRUE(waitUntil([this] {
            auto *section = sheet() ? sheet()->findChild<SaleCreditDetailSection *>() : nullptr;
            return section && section->loaded();
        }));
    };
    openDetail();
    buttonIn(top(), u"Registrar abono"_s)->click();
    RegisterAbonoDialog *abono = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        abono = top() ? top()->findChild<RegisterAbonoDialog *>() : nullptr;
        return abono && abono->ready();
    }));
    QTest::keyClicks(abono->amountField(), u"40"_s);
    QTest::keyClick(abono->amountField(), Qt::Key_Return);
    // An accepted payment closes its dialog, so no overlay left means the 40 went through.
    ASSERT_TRUE(waitUntil([this] { return top() == nullptr; }));

    // Opens the cancellation, copies what it says and backs out through "Conservar venta". Nothing
    // is cancelled, so it can be called again after the return.
    const auto cancellationSummary = [&] {
        openDetail();
        const AppOverlay *detail = top();
        buttonIn(top(), u"Cancelar venta"_s)->click();
        EXPECT_TRUE(waitForOverlay(detail));
        QHash<QString, QString> rows;
        for (const DetailRow *row : top()->findChildren<DetailRow *>())
            rows.insert(row->label(), row->value());
        // The note is found by its object name and stored beside the rows under a key of its own;
        // it is an empty text when the summary has no note.
        const auto *note = top()->findChild<KitLabel *>(u"SaleRefundPaidOnAccount"_s);
        rows.insert(u"nota"_s, note ? note->text() : QString());
        buttonIn(top(), u"Conservar venta"_s)->click();
        EXPECT_TRUE(waitUntil([&] { return top() == detail; }));
        const QPointer<AppOverlay> shown = top();
        shown->finish();
        EXPECT_TRUE(waitUntil([&] { return shown.isNull(); }));
        return rows;
    };
    // 60 - 40 paid = 20 still owed comes off the debt; the 40 are the customer's.
    QHash<QString, QString> rows = cancellationSummary();
    EXPECT_EQ(rows.value(u"Se descuenta de la deuda"_s), AppFormat::money(20));
    EXPECT_EQ(rows.value(u"Abonado, a favor del cliente"_s), AppFormat::money(40));
    // Nothing was paid down in cash at the sale, so the summary has no cash to hand back.
    EXPECT_FALSE(rows.contains(u"Efectivo"_s));
    EXPECT_TRUE(rows.value(u"nota"_s).contains(AppFormat::money(40)))
        << qPrintable(rows[u"nota"_s]);

    // One piece back first (20 off the 20 owed): the rest, 40, was all paid on account.
    giveBackOne(screen, 0);
    rows = cancellationSummary();
    // 60 less the 20 returned is 40, all covered by the payment, so the row for the debt is left
    // out and not shown as zero.
    EXPECT_FALSE(rows.contains(u"Se descuenta de la deuda"_s));
    EXPECT_EQ(rows.value(u"Abonado, a favor del cliente"_s), AppFormat::money(40));
}

// A payment on account in cash goes into the drawer of the sale's register: with no turn open
// there nothing would count it, so it is refused and nothing is stored.
TEST_F(SalesScreenTest, ACashPaymentOnAccountNeedsATurnOpenOnTheSalesRegister)
{
    storeCreditSale(u"v1"_s);
    CashRegister caja = *state().cash().registerByUid(QString::fromLatin1(CheckoutShop::kRegister));
    // The turn is closed before the screen opens, and the sale itself was stored while it was
    // still open.
    ASSERT_FALSE(runTask(state().cash().closeCut(true, user().uid, std::nullopt, caja, 500)));
    SalesScreen *screen = open();
    tapRow(screen->list(), 0);
    ASSERT_TRUE(waitUntil([this] {
        auto *section = sheet() ? sheet()->findChild<SaleCreditDetailSection *>() : nullptr;
        return section && section->loaded();
    }));
    buttonIn(top(), u"Registrar abono"_s)->click();
    RegisterAbonoDialog *abono = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        abono = top() ? top()->findChild<RegisterAbonoDialog *>() : nullptr;
        return abono && abono->ready();
    }));
    // Moves past the snacks shown so far, so the wait below needs a new one.
    snacks();
    // 20 is well under the 60 owed, so the amount cannot be the reason for the refusal.
    QTest::keyClicks(abono->amountField(), u"20"_s);
    QTest::keyClick(abono->amountField(), Qt::Key_Return);
    EXPECT_TRUE(waitForSnack(
        u"Para recibir el abono en efectivo abre un turno en Caja 1, la caja de esta venta."_s));
    // Reads the payments back for this sale: the refusal has to come before anything is written.
    EXPECT_TRUE(runTask(state().customerPayments().fetchPaymentsForSale(u"v1"_s)).empty());
}

// The default user of the fixture is an administrator, so the two rows differ by the state of the
// sale alone: an active one can be returned or cancelled, a cancelled one can only be reprinted.
TEST_F(SalesScreenTest, TheDetailOffersWhatTheSaleAndTheUserAllow)
{
    sell(u"v1"_s, {{u"p-refresco"_s, 1}}, 30);
    sell(u"v2"_s, {{u"p-arroz"_s, 2}}, 20);
    runTask(state().sales().cancelSale(u"v1"_s, u"Error de captura"_s));
    SalesScreen *screen = open();
    const auto detail = [&](const int row) {
        tapRow(screen->list(), row);
        EXPECT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
        QStringList labels;
        for (const QPushButton *b : top()->findChildren<QPushButton *>()) {
            // Hidden buttons and those without text, such as icon buttons, are not part of the
            // offer being compared.
            if (b->isVisible() && !b->text().isEmpty())
                labels << b->text();
        }
        const QPointer<AppOverlay> open = top();
        open->finish();
        EXPECT_TRUE(waitUntil([&open] { return open.isNull(); }));
        return labels;
    };
    // Row 0 is v2, the newer and active sale; row 1 is the cancelled v1.
    EXPECT_EQ(detail(0), (QStringList{u"Reimprimir"_s, u"Devolución"_s, u"Cancelar venta"_s}));
    EXPECT_EQ(detail(1), (QStringList{u"Reimprimir"_s}));
}

TEST_F(SalesScreenTest, ReturnDialogStepsByOneUnitUpToWhatIsLeft)
{
    ProductQuantities sent;
    int attempts = 0;
    // Plays the part of the store: the first call is refused with an error and the second
    // succeeds. It writes to locals by reference, which is fine as the dialog's task is run to its
    // end before the test returns.
    SaleReturnDialog::Confirm confirm = [&](ProductQuantities quantities) -> QCoro::Task<void> {
        ++attempts;
        sent = quantities;
        if (attempts == 1)
            throw LocalStoreError(u"La cantidad de devolución excede lo disponible."_s);
        co_return;
    };
    // The task is kept and not awaited yet, so the test can press the buttons while the dialog is
    // open. The cheese has 1.5 left to return and the rice 1 of 2.
    auto answer = SaleReturnDialog::open(
        &window, {{u"p-queso"_s, u"Queso"_s, 1.5, 0}, {u"p-arroz"_s, u"Arroz"_s, 2, 1}}, confirm);
    ASSERT_TRUE(waitForOverlay());
    auto *dialog = top()->findChild<SaleReturnDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->detailText(0), u"Vendidos: 1.5 · Devueltos: 0 · Disponibles: 1.5"_s);
    // With nothing chosen there is nothing to return, so both confirming and stepping down are
    // off.
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    EXPECT_FALSE(dialog->minusButton(0)->isEnabled());
    // A step is one unit, cut to what is left: 0 to 1, then 1.5 and not 2.
    const QList<double> up{1, 1.5};
    for (const double expected : up) {
        dialog->plusButton(0)->click();
        EXPECT_EQ(dialog->chosen(0), expected);
    }
    EXPECT_FALSE(dialog->plusButton(0)->isEnabled());
    dialog->minusButton(0)->click();
    // Down from 1.5 is 0.5, and the next step stops at 0 and does not go below it.
    EXPECT_EQ(dialog->chosen(0), 0.5);
    dialog->minusButton(0)->click();
    EXPECT_EQ(dialog->chosen(0), 0);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    dialog->plusButton(0)->click();
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());

    // Refused: the sentence, the dialog open with what was chosen.
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(waitForSnack(u"La cantidad de devolución excede lo disponible."_s));
    // The rice was left at 0, so it is not in what is sent.
    EXPECT_EQ(sent, (ProductQuantities{{u"p-queso"_s, 1}}));
    // After the error the dialog is no longer applying and keeps its quantities, so the user can
    // try again at once.
    EXPECT_FALSE(dialog->applying());
    EXPECT_EQ(dialog->chosen(0), 1);
    dialog->confirmButton()->click();
    // The second attempt goes through, and the task started at the top ends with true.
    EXPECT_TRUE(runTask(std::move(answer)));
    EXPECT_EQ(attempts, 2);
}
