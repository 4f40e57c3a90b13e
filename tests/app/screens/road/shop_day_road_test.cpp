#include <gtest/gtest.h>

#include <functional>
#include <cmath>
#include <map>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "app/models/cash_cut.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/product_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/repositories/cash_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/cash_management/cash_cut_detail.h"
#include "app/screens/cash_management/cash_management_tabs.h"
#include "app/screens/cash_management/close_turn_page.h"
#include "app/screens/cash_management_screen.h"
#include "app/models/ticket_settings.h"
#include "app/services/printing/printer_service.h"
#include "app/widgets/ui/detail_row.h"
#include "app/screens/cash_management/close_turn_result.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/checkout_parts.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/pos_screen.h"
#include "app/screens/home/home_screen.h"
#include "app/screens/inventory/inventory_screen.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/screens/inventory/kardex_tab.h"
#include "app/screens/inventory/stock_tab.h"
#include "app/screens/reports/report_parts.h"
#include "app/screens/reports/report_summary_tabs.h"
#include "app/screens/reports/reports_screen.h"
#include "app/models/stock_movement.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/form_page.h"
#include "app/screens/sales/widgets/sales_modals.h"
#include "app/screens/sales_screen.h"
#include "app/screens/customers/customer_statement.h"
#include "app/screens/customers/customers_screen.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/screens/customers/sale_credit_section.h"
#include "app/screens/layaways/layaway_sheets.h"
#include "app/screens/layaways_screen.h"
#include "app/services/layaway_api.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/cart/cart_customer.h"
#include "app/widgets/pos/cart/cart_discount_dialog.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/cart/cart_widgets.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "app/widgets/pos/quick_action_tile.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_switch_field.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/demo_road.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The demo shelf's figures, written out: price with tax included and cost, per piece.
struct Item
{
    const char *uid;
    double price;
    double cost;
};
constexpr Item kRice{"prod-arroz-1kg", 32.50, 24.00};
constexpr Item kSoda{"prod-refresco-cola-600", 19.00, 13.50};
constexpr Item kTuna{"prod-atun-140g", 21.00, 15.00};
constexpr Item kBeans{"prod-frijol-negro-1kg", 38.00, 28.50};
constexpr Item kCoffee{"prod-cafe-soluble-120g", 79.00, 58.00};

// The day, worked out by hand.
//   1 cash      2 rice            65.00  paid 100, change 35      cost 48.00
//   2 cash      3 soda            57.00  paid exact; cancelled    (out)
//   3 card      2 tuna            42.00                           cost 30.00
//   4 mixed     2 beans           76.00  card 40 + cash 36        cost 57.00
//   5 credit    1 coffee          79.00  Doña Lupita, nothing down cost 58.00
//   6 cash      4 rice, 10 % off 117.00  paid 120, change 3       cost 96.00
//   return of 1 rice of sale 1: 32.50 back in cash, cost 24 back
// Net sales 65 + 42 + 76 + 79 + 117 − 32.50 = 346.50; cost 48 + 30 + 57 + 58 + 96 − 24 = 265.00;
// profit 81.50.
// Cash: opening 500 + sales 65 + 36 + 117 − refund 32.50 + credit payment 30 + wallet 100
// + layaway 50 + in 200 − out 80 = 985.50.
constexpr double kNetSales = 65 + 42 + 76 + 79 + 117 - 32.50;
constexpr double kCost = 48 + 30 + 57 + 58 + 96 - 24;
constexpr double kProfit = kNetSales - kCost;
// What each product's stock moved by: sold, given back, cancelled.
const std::vector<std::pair<Item, double>> kStockMoves = {
    {kRice, -2 - 4 + 1}, {kSoda, -3 + 3}, {kTuna, -2}, {kBeans, -2}, {kCoffee, -1}};
constexpr double kOpening = 500;
constexpr double kCashAfterSales = kOpening + 65 + 36 + 117;
constexpr double kMoneyOnAccount = -32.50 + 30 + 100 + 50;
constexpr double kMovementIn = 200;
constexpr double kMovementOut = 80;
constexpr double kExpectedCash = kCashAfterSales + kMoneyOnAccount + kMovementIn - kMovementOut;

class ShopDay
{
public:
    explicit ShopDay(MyApp &root) : root(root), state(*root.state()) {}

    AppOverlay *top() const
    {
        const QList<AppOverlay *> open = AppOverlay::openIn(&root);
        return open.isEmpty() ? nullptr : open.last();
    }
    bool noOverlay() const
    {
        return waitUntil([this] { return AppOverlay::openIn(&root).isEmpty(); });
    }
    QuickActionTile *tile(const QString &title) const
    {
        for (QuickActionTile *candidate :
             top() ? top()->findChildren<QuickActionTile *>() : QList<QuickActionTile *>()) {
            if (candidate->title() == title)
                return candidate;
        }
        return nullptr;
    }

    bool toTheTill()
    {
        pos = open<PosScreen>(u"/pos"_s);
        return pos && waitUntil([&] {
                   return pos->branchRegisterButton() && pos->branchRegisterButton()->width() > 0;
               });
    }

    // "/pos" with Caja 1's turn opened with the opening amount.
    bool openTurn() { return toTheTill() && openTurnAtTheTill(root, *pos, u"Caja 1"_s, kOpening); }

    // Scans each product's code into the sale screen's search, opens the ticket sheet, lets
    // `onTicket` act on it, presses "Cobrar", lets `pay` fill the checkout and confirms it.
    // Answers the receipt's folio (empty when the road broke); its total is `total`.
    QString sell(double total, const std::vector<std::pair<Item, int>> &lines,
                 const std::function<void(CheckoutModal &)> &pay,
                 const std::function<void(CartModal &)> &onTicket = {})
    {
        CartProvider &cart = state.cart();
        // The last sale's sheets are gone before this one's are looked for.
        if (!waitUntil([&] {
                return !root.findChild<CartModal *>() && !root.findChild<CheckoutModal *>() &&
                       !root.findChild<ReceiptModal *>();
            }))
            return failed("the last sale's sheets stayed");
        for (const auto &[item, quantity] : lines) {
            const QString uid = QString::fromLatin1(item.uid);
            const QString code = *state.products().defaultPresentationFor(uid)->barcode;
            for (int n = 1; n <= quantity; ++n) {
                pos->searchField()->clear();
                QTest::keyClicks(pos->searchField(), code);
                QTest::keyClick(pos->searchField(), Qt::Key_Return);
                const bool added = waitUntil([&] {
                    for (const CartItem &line : cart.items()) {
                        if (line.productId == uid && line.quantity == n)
                            return true;
                    }
                    return false;
                });
                if (!added) {
                    ADD_FAILURE() << item.uid << " not on the ticket";
                    return {};
                }
            }
        }
        CartModal *ticket = openTheTicket(root, *pos);
        if (!ticket)
            return failed("no ticket sheet");
        if (onTicket)
            onTicket(*ticket);
        QTest::mouseClick(ticket->footer()->chargeButton(), Qt::LeftButton);
        CheckoutModal *checkout = nullptr;
        if (!waitUntil([&] { return (checkout = root.findChild<CheckoutModal *>()); }))
            return failed("no checkout");
        pay(*checkout);
        QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
        ReceiptModal *receipt = nullptr;
        if (!waitUntil([&] { return (receipt = root.findChild<ReceiptModal *>()); }))
            return failed("no receipt");
        EXPECT_NEAR(receipt->receipt().total, total, 0.005) << "the receipt's total";
        const QString folio = receipt->receipt().folio;
        QTest::mouseClick(receipt->doneButton(), Qt::LeftButton);
        if (!noOverlay() || !cart.items().empty())
            return failed("the receipt stayed or the ticket was not emptied");
        return folio;
    }

    static QString failed(const char *why)
    {
        ADD_FAILURE() << why;
        return {};
    }

    static void payCash(CheckoutModal &checkout, double received)
    {
        checkout.receivedField()->clear();
        QTest::keyClicks(checkout.receivedField(), QString::number(received, 'f', 2));
    }
    static void payWith(CheckoutModal &checkout, const QString &method)
    {
        for (PaymentMethodButton *tile : checkout.tiles()) {
            if (tile->key() == method)
                QTest::mouseClick(tile, Qt::LeftButton);
        }
    }

    // The register's cash actions from the sale screen's branch and register button.
    bool cashActions() { return openCashActions(root, *pos); }

    bool moveCash(const QString &action, double amount, const QString &reason)
    {
        if (!cashActions())
            return false;
        QTest::mouseClick(tile(action), Qt::LeftButton);
        if (!waitUntil([&] { return top() && top()->findChild<QLineEdit *>(u"Motivo"_s); }))
            return false;
        QLineEdit *field = top()->findChild<QLineEdit *>(u"Monto"_s);
        field->selectAll();
        QTest::keyClicks(field, QString::number(amount));
        QTest::keyClicks(top()->findChild<QLineEdit *>(u"Motivo"_s), reason);
        QTest::mouseClick(top()->findChild<EntitySheetBody *>()->primaryButton(), Qt::LeftButton);
        return noOverlay();
    }

    // The screen of `route`, opened from the navigation and shown.
    template <class T> T *open(const QString &route) { return openFromTheMenu<T>(root, route); }

    static void tapRow(DataListView *list, int row)
    {
        DataListCanvas *canvas = list->canvas();
        const QPoint at = canvas->rowRect(row).center();
        QTest::mousePress(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    QPushButton *button(const QString &text) const
    {
        QPushButton *found = nullptr;
        waitUntil([&] {
            for (QPushButton *candidate :
                 top() ? top()->findChildren<QPushButton *>() : QList<QPushButton *>()) {
                if ((candidate->text() == text || candidate->objectName() == text) &&
                    candidate->isVisible())
                    found = candidate;
            }
            return found != nullptr;
        });
        return found;
    }

    // The sales history found by the folio, and the sale's detail sheet opened.
    bool saleDetail(const QString &folio)
    {
        auto *history = open<SalesScreen>(u"/sales"_s);
        if (!history)
            return false;
        QLineEdit *search = history->toolbar()->search()->edit();
        search->clear();
        QTest::keyClicks(search, folio);
        if (!waitUntil([&] {
                return history->viewComplete() && !history->queryPending() &&
                       history->view().positions.size() == 1 &&
                       history->list()->model().cell(0, 0) == u"Venta #"_s + folio;
            }))
            return false;
        tapRow(history->list(), 0);
        return waitUntil([&] { return top() && top()->findChild<EntitySheetBody *>(); });
    }

    // The ticket's customer chosen from the ticket sheet's customer search, found by the phone
    // as the search finds customers.
    void chooseCustomer(CartModal &ticket, const QString &uid)
    {
        QTest::mouseClick(ticket.body()->findChild<QAbstractButton *>(u"customerBox"_s),
                          Qt::LeftButton);
        CustomerSearchSheet *search = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (search = root.findChild<CustomerSearchSheet *>()); }));
        QTest::keyClicks(search->field(), state.customers().getCustomerByUid(uid)->phone);
        ASSERT_TRUE(waitUntil([&] { return search->rows().size() == 1; }));
        QTest::mouseClick(search->rows().front(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] {
            return state.cart().selectedCustomer() && state.cart().selectedCustomer()->uid == uid;
        }));
    }

    // `amount` paid on the credit sale of `folio`, typed into "Registrar abono" of its detail.
    bool payOnAccount(const QString &folio, const QString &amount)
    {
        if (!saleDetail(folio) || !waitUntil([&] {
                auto *section = top()->findChild<SaleCreditDetailSection *>();
                return section && section->loaded();
            }))
            return false;
        button(u"Registrar abono"_s)->click();
        RegisterAbonoDialog *abono = nullptr;
        if (!waitUntil([&] {
                abono = root.findChild<RegisterAbonoDialog *>();
                return abono && abono->ready();
            }))
            return false;
        QTest::keyClicks(abono->amountField(), amount);
        QTest::keyClick(abono->amountField(), Qt::Key_Return);
        return true;
    }

    // Today's totals as "/inicio" shows them, after an F5 (the desktop's pull to refresh).
    std::optional<ReportTotals> homeToday(const std::function<bool(const ReportTotals &)> &ready)
    {
        auto *home = open<HomeScreen>(u"/inicio"_s);
        if (!home)
            return std::nullopt;
        const auto shown = [&] {
            return !home->loading() && home->summaries().contains(u"hoy"_s) &&
                   ready(home->summaries().at(u"hoy"_s).actual);
        };
        // Shown before: the user refreshes it.
        if (home->summaries().contains(u"hoy"_s))
            QTest::keyClick(home, Qt::Key_F5);
        if (!waitUntil(shown, 30s))
            return std::nullopt;
        const ReportTotals today = home->summaries().at(u"hoy"_s).actual;
        const auto texts = [&] {
            QStringList shownTexts;
            for (KitLabel *label : home->findChildren<KitLabel *>()) {
                if (label->isVisible())
                    shownTexts << label->text();
            }
            return shownTexts;
        };
        for (const double figure : {today.ventas, today.costo, today.utilidad})
            EXPECT_TRUE(waitUntil([&] { return texts().contains(AppFormat::money(figure)); }))
                << AppFormat::money(figure).toStdString()
                << " not on the home screen: " << texts().join(u" | "_s).toStdString();
        return today;
    }

    // Today's key figures of "/reports", by their labels.
    std::map<QString, QString> reportsToday()
    {
        std::map<QString, QString> figures;
        auto *reports = open<ReportsScreen>(u"/reports"_s);
        if (!reports)
            return figures;
        reports->periodButtons()->button(u"hoy"_s)->click();
        QTest::keyClick(reports, Qt::Key_F5);
        ReportResumenTab *tab = nullptr;
        if (!waitUntil(
                [&] {
                    tab = reports->findChild<ReportResumenTab *>();
                    return reports->summaries().contains(u"hoy"_s) && tab &&
                           !tab->kpiRows().empty();
                },
                30s))
            return figures;
        for (const ReportKpiRow *kpi : tab->kpiRows())
            figures[kpi->label()] = kpi->valueText();
        return figures;
    }

    // Each product's stock as "Existencias" shows it and as the kardex's newest movement in
    // the warehouse leaves it.
    std::map<QString, std::pair<double, double>> stockAndKardex()
    {
        std::map<QString, std::pair<double, double>> seen;
        auto *screen = open<InventoryScreen>(u"/inventory"_s);
        if (!screen)
            return seen;
        screen->tabBar()->setCurrent(0);
        StockTab *stockTab = screen->stockTab();
        if (!waitUntil([&] { return stockTab->isVisible() && !stockTab->view().rows.empty(); }))
            return seen;
        const std::vector<Product> &catalogue = state.products().products();
        for (const auto &[item, moved] : kStockMoves) {
            for (const StockRow &row : stockTab->view().rows) {
                if (catalogue.at(std::size_t(row.index)).uid == QLatin1String(item.uid))
                    seen[QString::fromLatin1(item.uid)].first = row.total;
            }
        }
        screen->tabBar()->setCurrent(1);
        KardexTab *kardex = screen->kardexTab();
        if (!waitUntil([&] { return kardex->isVisible() && !kardex->busy(); }))
            return seen;
        for (const auto &[item, moved] : kStockMoves) {
            auto &[existencias, ledger] = seen[QString::fromLatin1(item.uid)];
            ledger = NAN;
            // Newest first.
            for (const StockMovement &movement : kardex->rows()) {
                if (movement.productId == QLatin1String(item.uid) &&
                    movement.warehouseId == u"alm-matriz"_s) {
                    ledger = movement.balanceAfter;
                    break;
                }
            }
        }
        return seen;
    }

    MyApp &root;
    AppState &state;
    PosScreen *pos = nullptr;
};

// A shop's day on the demo company through the real widgets: a turn opened, sales paid every
// way, a return, a cancellation, money on account, cash movements and the close with the exact
// count. Every figure is the hand-worked table above.
TEST(ShopDayRoad, EveryFigureOfTheDayIsTheOneWorkedOutByHand)
{
    DemoRoad road;
    ASSERT_TRUE(road.startLoggedIn());
    MyApp &root = *road.root;
    FakeVendorServer &server = road.server;
    AppState &state = *root.state();
    ASSERT_TRUE(road.waitForTheShop(
        41,
        [](AppState &s) {
            return s.customers().getCustomerByUid(u"cli-dona-lupita"_s).has_value();
        },
        60s));

    ShopDay day(root);
    const std::optional<ReportTotals> before =
        day.homeToday([](const ReportTotals &) { return true; });
    ASSERT_TRUE(before);
    std::map<QString, double> stockBefore;
    for (const auto &[item, moved] : kStockMoves)
        stockBefore[QString::fromLatin1(item.uid)] =
            state.products()
                .productByUid(QString::fromLatin1(item.uid))
                ->getStockForWarehouse(u"alm-matriz"_s);
    ASSERT_TRUE(day.openTurn());
    const QString turn = state.cash().currentOpenCutForRegister(u"caja-1"_s)->uid;

    // The sales of the table.
    const QString cashSale =
        day.sell(65, {{kRice, 2}}, [](CheckoutModal &c) { ShopDay::payCash(c, 100); });
    ASSERT_FALSE(cashSale.isEmpty());
    const QString cancelled =
        day.sell(57, {{kSoda, 3}}, [](CheckoutModal &c) { ShopDay::payCash(c, 57); });
    ASSERT_FALSE(cancelled.isEmpty());
    ASSERT_FALSE(
        day.sell(42, {{kTuna, 2}}, [](CheckoutModal &c) { ShopDay::payWith(c, u"tarjeta"_s); })
            .isEmpty());
    ASSERT_FALSE(day.sell(76, {{kBeans, 2}},
                          [](CheckoutModal &c) {
                              QTest::mouseClick(c.mixedSwitch(), Qt::LeftButton);
                              QTest::keyClicks(c.amountField(u"tarjeta"_s), u"40"_s);
                              QTest::keyClicks(c.amountField(u"efectivo"_s), u"36"_s);
                          })
                     .isEmpty());
    // On credit to Doña Lupita, chosen from the ticket sheet's customer search.
    const QString creditSale = day.sell(
        79, {{kCoffee, 1}},
        [](CheckoutModal &c) { QTest::mouseClick(c.creditSwitch(), Qt::LeftButton); },
        [&](CartModal &ticket) { day.chooseCustomer(ticket, u"cli-dona-lupita"_s); });
    ASSERT_FALSE(creditSale.isEmpty());
    // 10 % off the whole ticket from the ticket sheet's discount dialog.
    ASSERT_FALSE(day.sell(
                        117, {{kRice, 4}}, [](CheckoutModal &c) { ShopDay::payCash(c, 120); },
                        [&](CartModal &ticket) {
                            auto *apply =
                                ticket.footer()->findChild<CartLink *>(u"applyDiscount"_s);
                            ASSERT_TRUE(apply);
                            QTest::mouseClick(apply, Qt::LeftButton);
                            CartDiscountDialog *dialog = nullptr;
                            ASSERT_TRUE(waitUntil(
                                [&] { return (dialog = root.findChild<CartDiscountDialog *>()); }));
                            QTest::keyClicks(dialog->valueField(), u"10"_s);
                            QTest::keyClick(dialog->valueField(), Qt::Key_Return);
                            ASSERT_TRUE(waitUntil(
                                [&] { return root.findChild<CartDiscountDialog *>() == nullptr; }));
                            EXPECT_DOUBLE_EQ(state.cart().total(), 117);
                        })
                     .isEmpty());

    const auto stock = [&](const Item &item) {
        const Product *product = state.products().productByUid(QString::fromLatin1(item.uid));
        return product ? product->getStockForWarehouse(u"alm-matriz"_s) : -1.0;
    };
    const auto finishOverlays = [&] {
        for (AppOverlay *overlay : AppOverlay::openIn(&root))
            overlay->finish();
        return day.noOverlay();
    };

    // One bag of rice of the first sale comes back, refunded in cash.
    const double riceSold = stock(kRice);
    ASSERT_TRUE(day.saleDetail(cashSale));
    day.button(u"Devolución"_s)->click();
    SaleReturnDialog *giveBack = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (giveBack = root.findChild<SaleReturnDialog *>()); }));
    giveBack->plusButton(0)->click();
    EXPECT_EQ(giveBack->refundText(), u"Reembolso al cliente $32.50"_s);
    giveBack->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return stock(kRice) == riceSold + 1; }));
    ASSERT_TRUE(finishOverlays());

    // The soda sale is cancelled: its three bottles go back on the shelf.
    const double sodaSold = stock(kSoda);
    ASSERT_TRUE(day.saleDetail(cancelled));
    day.button(u"Cancelar venta"_s)->click();
    ReasonPicker *picker = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (picker = day.top() ? day.top()->findChild<ReasonPicker *>() : nullptr); }));
    picker->choices()->button(0)->click();
    day.button(u"confirmReason"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return stock(kSoda) == sodaSold + 3; }));
    ASSERT_TRUE(finishOverlays());

    // 30 paid in cash on the credit sale, from its detail.
    const auto lupita = [&] { return *state.customers().getCustomerByUid(u"cli-dona-lupita"_s); };
    const double owed = lupita().creditBalance;
    ASSERT_TRUE(day.payOnAccount(creditSale, u"30"_s));
    ASSERT_TRUE(waitUntil([&] { return lupita().creditBalance == owed - 30; }));
    ASSERT_TRUE(finishOverlays());

    // 100 into her wallet in cash, from her details.
    const double wallet = lupita().saldoMonedero;
    auto *customers = day.open<CustomersScreen>(u"/customers"_s);
    ASSERT_TRUE(customers);
    int row = -1;
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < customers->visible().size(); ++i) {
            if (customers->visible()[i].uid == u"cli-dona-lupita"_s)
                row = i;
        }
        return row >= 0;
    }));
    ShopDay::tapRow(customers->list(), row);
    day.button(u"customerRecharge"_s)->click();
    QLineEdit *recharge = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (recharge =
                    day.top() ? day.top()->findChild<QLineEdit *>(u"rechargeAmount"_s) : nullptr);
    }));
    QTest::keyClicks(recharge, u"100"_s);
    day.top()->findChild<EntitySheetBody *>()->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return lupita().saldoMonedero == wallet + 100; }));
    ASSERT_TRUE(finishOverlays());

    // 50 in cash on one of the shop's open layaways.
    auto *layaways = day.open<LayawaysScreen>(u"/layaways"_s);
    ASSERT_TRUE(layaways);
    ASSERT_TRUE(waitUntil([&] { return !layaways->loading() && !layaways->rows().empty(); }));
    QString layaway;
    std::size_t paidBefore = 0;
    for (std::size_t i = 0; i < layaways->rows().size() && layaway.isEmpty(); ++i) {
        const Json &candidate = layaways->rows()[i];
        if (LayawayApi::monto(candidate.value("saldo", Json())) >= 50 &&
            layaways::text(candidate, "estado") != u"cancelado"_s) {
            layaway = layaways::text(candidate, "uid");
            paidBefore = candidate.value("abonos", Json::array()).size();
            ShopDay::tapRow(layaways->list(), int(i));
        }
    }
    ASSERT_FALSE(layaway.isEmpty());
    day.button(u"payLayaway"_s)->click();
    layaways::PaymentForm *payment = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (payment = day.top() ? day.top()->findChild<layaways::PaymentForm *>() : nullptr);
    }));
    payment->amountField()->selectAll();
    QTest::keyClicks(payment->amountField(), u"50"_s);
    day.top()->findChild<EntitySheetBody *>()->primaryButton()->click();
    ASSERT_TRUE(waitUntil(
        [&] {
            const Json *stored = server.record(u"apartados"_s, layaway);
            return stored && stored->value("abonos", Json::array()).size() == paidBefore + 1;
        },
        30s));
    ASSERT_TRUE(finishOverlays());
    ASSERT_TRUE(day.toTheTill());

    // Cash in and out of the drawer from the register's actions.
    ASSERT_TRUE(day.moveCash(u"Registrar entrada"_s, kMovementIn, u"Cambio del banco"_s));
    ASSERT_TRUE(day.moveCash(u"Registrar salida"_s, kMovementOut, u"Pago de garrafones"_s));
    ASSERT_TRUE(waitUntil([&] { return state.cash().movementsByCut(turn).size() == 2u; }));

    // "Cerrar turno" counting exactly what the table says is in the drawer, at once: a
    // synchronisation may still be running from the last operations, and the close's own run
    // follows it, so the server's expected cash holds them all.
    CloseTurnResultPage *result = closeTheTurn(root, *day.pos, kExpectedCash);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->expected());
    EXPECT_NEAR(*result->expected(), kExpectedCash, 0.005);
    EXPECT_EQ(result->alert()->title(), u"La caja cuadra"_s);
    const QStringList rows = closeTurnRows(*result);
    for (const QString &row : {
             u"Contaste: $985.50"_s,
             u"Debería haber: $985.50"_s,
             u"Fondo inicial: $500.00"_s,
             u"Ventas en efectivo: $218.00"_s, // 65 + 36 + 117
             u"Abonos en efectivo: $80.00"_s,  // credit 30 + layaway 50
             u"Recargas de monedero: $100.00"_s,
             u"Entradas: $200.00"_s,
             u"Salidas: \u2212$80.00"_s, // out of the drawer: they read with their sign
             u"Devoluciones en efectivo: \u2212$32.50"_s,
             u"Tarjeta: $82.00"_s, // 42 + 40
             u"Crédito: $79.00"_s,
         })
        EXPECT_TRUE(rows.contains(row))
            << row.toStdString() << " not in " << rows.join(u" | "_s).toStdString();
    ASSERT_TRUE(saveTheClose(root, *result));

    // Existencias and the kardex agree on every product touched, before and after a sync.
    const auto stockAgrees = [&](const char *when) {
        const std::map<QString, std::pair<double, double>> seen = day.stockAndKardex();
        for (const auto &[item, moved] : kStockMoves) {
            const QString uid = QString::fromLatin1(item.uid);
            ASSERT_TRUE(seen.contains(uid)) << when << " " << item.uid;
            const auto &[existencias, ledger] = seen.at(uid);
            EXPECT_DOUBLE_EQ(existencias, stockBefore[uid] + moved) << when << " " << item.uid;
            EXPECT_DOUBLE_EQ(ledger, stockBefore[uid] + moved) << when << " " << item.uid;
        }
    };
    stockAgrees("before the sync");
    runTask(state.sync().sincronizarTodo(), 60s);
    ASSERT_FALSE(state.sync().sincronizando());
    stockAgrees("after the sync");

    // Today's figures on "/inicio" and "/reports" moved by the table's and no more.
    const double net = before->ventas + kNetSales;
    const double cost = before->costo + kCost;
    const double profit = before->utilidad + kProfit;
    const std::optional<ReportTotals> after = day.homeToday(
        [&](const ReportTotals &today) { return std::abs(today.ventas - before->ventas) > 0.001; });
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->ventas, net, 0.005);
    EXPECT_NEAR(after->costo, cost, 0.005);
    EXPECT_NEAR(after->utilidad, profit, 0.005);
    const std::map<QString, QString> reports = day.reportsToday();
    ASSERT_TRUE(reports.contains(u"Ventas netas"_s));
    EXPECT_EQ(reports.at(u"Ventas netas"_s), AppFormat::money(net));
    EXPECT_EQ(reports.at(u"Costo de ventas"_s), AppFormat::money(cost));
    EXPECT_EQ(reports.at(u"Utilidad bruta"_s), AppFormat::money(profit));
}

// What the sale screen's receipts showed, as each was shown.
class ReceiptsShown final : public QObject
{
public:
    ReceiptsShown() { qApp->installEventFilter(this); }
    ~ReceiptsShown() override { qApp->removeEventFilter(this); }
    ReceiptsShown(const ReceiptsShown &) = delete;
    ReceiptsShown &operator=(const ReceiptsShown &) = delete;

    std::vector<SaleReceipt> receipts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (const auto *modal = qobject_cast<ReceiptModal *>(watched))
                receipts.push_back(modal->receipt());
        }
        return false;
    }
};

using catalogscreens::SnackLog;

// The close of the register's turn from the till's cash actions, the count typed as one total:
// the result page's alert, expected cash and rows ("label: value"); Enter on "Turno cerrado".
struct TurnClosed
{
    QString alert;
    std::optional<double> expected;
    QStringList rows;
};

std::optional<TurnClosed> closeTheTurn(ShopDay &day, const double counted)
{
    if (!day.toTheTill() || !day.cashActions())
        return std::nullopt;
    QTest::mouseClick(day.tile(u"Cerrar turno"_s), Qt::LeftButton);
    CloseTurnCountPage *count = nullptr;
    if (!waitUntil([&] { return (count = day.root.findChild<CloseTurnCountPage *>()); }))
        return std::nullopt;
    QTest::mouseClick(count->modeButton(), Qt::LeftButton);
    QTest::keyClicks(count->totalEdit(), QString::number(counted, 'f', 2));
    QTest::keyClick(count->totalEdit(), Qt::Key_Return);
    CloseTurnResultPage *result = nullptr;
    if (!waitUntil([&] { return (result = day.root.findChild<CloseTurnResultPage *>()); }, 30s))
        return std::nullopt;
    TurnClosed closed{result->alert()->title(), result->expected(), {}};
    for (const auto &[name, value] : result->rows())
        closed.rows << name + u": "_s + value;
    QTest::mouseClick(result->page()->saveButton(), Qt::LeftButton);
    CloseTurnDoneDialog *done = nullptr;
    if (!waitUntil([&] { return (done = day.root.findChild<CloseTurnDoneDialog *>()); }) ||
        !waitUntil([&] { return done->isVisible(); }))
        return std::nullopt;
    // Enter says "Listo".
    QWidget *focused = QApplication::focusWidget();
    QTest::keyClick(focused && day.root.isAncestorOf(focused) ? focused : done, Qt::Key_Return);
    if (!day.noOverlay())
        return std::nullopt;
    return closed;
}

// A turn as "Cajas y cortes" shows it once its server figures are in: its detail's rows
// ("label: value"), result and tickets ("folio · tag · total", newest first).
struct CutShown
{
    QString result;
    QStringList rows;
    QStringList tickets;
};

std::optional<CutShown> theCut(ShopDay &day, const QString &turnUid, const bool closed)
{
    AppState &state = day.state;
    // The close's own synchronisation brings the server's figures; one more run if it has not.
    if (closed &&
        !waitUntil(
            [&] {
                const std::optional<CashCut> cut =
                    LocalCashRepository(*state.services().localStore->store()).cutByUid(turnUid);
                if (cut && cut->varianceAmount)
                    return true;
                if (!state.sync().sincronizando())
                    state.sync().sincronizarTodo();
                return false;
            },
            60s))
        return std::nullopt;
    auto *screen = day.open<CashManagementScreen>(u"/cash-management"_s);
    if (!screen)
        return std::nullopt;
    screen->cutsTab()->rebuild();
    screen->tabBar()->setCurrent(1);
    CashCutsTab *tab = screen->cutsTab();
    int row = -1;
    if (!waitUntil([&] {
            for (std::size_t i = 0; i < tab->shown().size(); ++i) {
                if (tab->shown()[i].uid == turnUid)
                    row = int(i);
            }
            return row >= 0 && tab->list()->showsRows();
        }))
        return std::nullopt;
    ShopDay::tapRow(tab->list(), row);
    CutDetailBody *body = nullptr;
    if (!waitUntil(
            [&] { return (body = day.top() ? day.top()->findChild<CutDetailBody *>() : nullptr); }))
        return std::nullopt;
    CutShown shown{body->resultText(), {}, {}};
    for (const auto &[name, value] : body->rows())
        shown.rows << name + u": "_s + value;
    if (const DataListView *tickets = body->tickets()) {
        const DataListModel &model = tickets->model();
        for (int i = 0; i < model.rowCount(); ++i) {
            const std::optional<DataCellTag> tag = model.look(i, 0).tag;
            shown.tickets << model.cell(i, 0) + u" · "_s + (tag ? tag->text : QString()) +
                                 u" · "_s + model.cell(i, 1);
        }
    }
    day.top()->finish();
    if (!day.noOverlay())
        return std::nullopt;
    return shown;
}

// The sale's detail from the sales history, "Cancelar venta" pressed: the refund the sheet
// shows ("label: value"), or none when it did not open.
std::optional<QStringList> askToCancel(ShopDay &day, const QString &folio)
{
    if (!day.saleDetail(folio))
        return std::nullopt;
    const AppOverlay *detail = day.top();
    day.button(u"Cancelar venta"_s)->click();
    ReasonPicker *picker = nullptr;
    if (!waitUntil([&] {
            return (picker = day.top() && day.top() != detail
                                 ? day.top()->findChild<ReasonPicker *>()
                                 : nullptr);
        }))
        return std::nullopt;
    QStringList refund;
    for (const DetailRow *row : day.top()->findChildren<DetailRow *>())
        refund << row->label() + u": "_s + row->value();
    return refund;
}

// Confirms the open cancellation with its first reason, until it is done.
bool confirmTheCancellation(ShopDay &day, const SnackLog &snacks)
{
    day.top()->findChild<ReasonPicker *>()->choices()->button(0)->click();
    day.button(u"confirmReason"_s)->click();
    return snacks.waitFor(u"Venta cancelada correctamente"_s) && day.noOverlay();
}

void expectRows(const QStringList &shown, const QStringList &expected, const char *where)
{
    for (const QString &row : expected)
        EXPECT_TRUE(shown.contains(row)) << where << ": " << row.toStdString() << " not in "
                                         << shown.join(u" | "_s).toStdString();
}

// A turn closed counting exactly what it expected stays as it closed when one of its sales is
// cancelled later: the refund needs a turn open on the sale's register, and comes out of that
// turn's drawer. Worked out by hand:
//   first turn:  opening 500 + rice 65.00 + soda 57.00 (both cash) = 622.00, counted 622.00
//   the soda cancelled with no turn open: refused, the sale stays as it was
//   second turn: opening 500, the soda cancelled in it: 500 - 57.00 = 443.00, counted 443.00
TEST(ShopDayRoad, ACancellationAfterTheCloseLeavesTheClosedCutAsItClosed)
{
    DemoRoad road;
    ASSERT_TRUE(road.startLoggedIn());
    MyApp &root = *road.root;
    AppState &state = *root.state();
    ASSERT_TRUE(road.waitForTheShop(41));
    ShopDay day(root);
    SnackLog snacks(&root);

    ASSERT_TRUE(day.openTurn());
    const QString first = state.cash().currentOpenCutForRegister(u"caja-1"_s)->uid;
    const QString rice =
        day.sell(65, {{kRice, 2}}, [](CheckoutModal &c) { ShopDay::payCash(c, 65); });
    const QString soda =
        day.sell(57, {{kSoda, 3}}, [](CheckoutModal &c) { ShopDay::payCash(c, 57); });
    ASSERT_FALSE(rice.isEmpty());
    ASSERT_FALSE(soda.isEmpty());
    const std::optional<TurnClosed> firstClose = closeTheTurn(day, 622);
    ASSERT_TRUE(firstClose);
    EXPECT_EQ(firstClose->alert, u"La caja cuadra"_s);
    EXPECT_NEAR(firstClose->expected.value_or(-1), 622, 0.005);
    const std::optional<CutShown> closed = theCut(day, first, true);
    ASSERT_TRUE(closed);
    expectRows(closed->rows,
               {u"Total vendido: $122.00"_s, u"Tickets: 2"_s, u"Debería haber: $622.00"_s,
                u"Contado: $622.00"_s},
               "the first cut at its close");
    EXPECT_EQ(closed->result, u"Cuadra"_s);

    // No turn to take the 57.00 from: refused before anything is asked.
    ASSERT_TRUE(day.saleDetail(soda));
    const AppOverlay *detail = day.top();
    day.button(u"Cancelar venta"_s)->click();
    EXPECT_TRUE(snacks.waitFor(
        u"Para devolver $57.00 en efectivo abre un turno en Caja 1, la caja de esta venta."_s));
    EXPECT_EQ(day.top(), detail);
    EXPECT_EQ(day.top()->findChild<ReasonPicker *>(), nullptr);
    day.top()->finish();
    ASSERT_TRUE(day.noOverlay());

    // With the next turn open the sheet says where the money comes from before it is agreed.
    ASSERT_TRUE(day.openTurn());
    const QString second = state.cash().currentOpenCutForRegister(u"caja-1"_s)->uid;
    const QString openedAt = state.cash()
                                 .currentOpenCutForRegister(u"caja-1"_s)
                                 ->openedAt.toLocal()
                                 .toQDateTime()
                                 .toString(u"HH:mm"_s);
    const std::optional<QStringList> refund = askToCancel(day, soda);
    ASSERT_TRUE(refund);
    expectRows(
        *refund,
        {u"Efectivo: $57.00"_s, u"El efectivo sale de: Caja 1 · turno abierto a las "_s + openedAt},
        "the cancellation's sheet");
    ASSERT_TRUE(confirmTheCancellation(day, snacks));
    runTask(state.sync().sincronizarTodo(), 60s);

    // The first cut reads as it closed; its soda is marked, still sold there.
    const std::optional<CutShown> after = theCut(day, first, true);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->rows, closed->rows);
    EXPECT_EQ(after->result, u"Cuadra"_s);
    ASSERT_EQ(after->tickets.size(), 2);
    EXPECT_EQ(after->tickets.front(), soda + u" · Cancelada después del corte · $57.00"_s);
    EXPECT_EQ(road.server.record(u"cortes"_s, first)->at("diferencia"), "0.00");

    // The refund left the second turn's drawer.
    const std::optional<TurnClosed> secondClose = closeTheTurn(day, 443);
    ASSERT_TRUE(secondClose);
    EXPECT_EQ(secondClose->alert, u"La caja cuadra"_s);
    EXPECT_NEAR(secondClose->expected.value_or(-1), 443, 0.005);
    expectRows(secondClose->rows,
               {u"Fondo inicial: $500.00"_s, u"Ventas en efectivo: $0.00"_s,
                u"Devoluciones en efectivo: \u2212$57.00"_s, u"Debería haber: $443.00"_s},
               "the second close");
    const std::optional<CutShown> secondCut = theCut(day, second, true);
    ASSERT_TRUE(secondCut);
    EXPECT_EQ(secondCut->result, u"Cuadra"_s);
    EXPECT_EQ(road.server.record(u"cortes"_s, second)->at("diferencia"), "0.00");
}

// A turn's cut and its close count the same sales, worked out by hand: not the transfer of
// 217.00 made on the register a minute before the turn opened, the cancelled soda listed and
// marked but not added, and the tax of the discounted ticket on what it charged.
//   opening 500; 1 rice x2 65.00 cash (100 handed); 2 soda x3 57.00 cash, cancelled;
//   3 tuna x2 42.00 card; 4 soda x2 38.00 less 10 % = 34.20 cash (40 handed);
//   1 rice of ticket 1 back: 32.50 in cash
//   sold 65.00 + 42.00 + 34.20 = 141.20 in 3 tickets; discounts 3.80;
//   tax included: the soda's 38.00 - 38.00 / 1.16 = 5.24 before the discount,
//   34.20 - 34.20 / 1.16 = 4.72 after it (rice and tuna carry none)
//   cash 65.00 + 34.20 = 99.20; expected 500 + 99.20 - 32.50 = 566.70; card 42.00
TEST(ShopDayRoad, ATurnsCutCountsItsOwnSalesAndTheTaxOfWhatWasCharged)
{
    DemoRoad road;
    ASSERT_TRUE(road.startLoggedIn());
    MyApp &root = *road.root;
    AppState &state = *root.state();
    ASSERT_TRUE(road.waitForTheShop(41));
    ShopDay day(root);
    SnackLog snacks(&root);

    // Made on the register before the turn opened, on another device.
    const QDateTime early = QDateTime::currentDateTimeUtc().addSecs(-60);
    road.server.seedRecord(
        u"ventas"_s,
        {{"uid", "venta-madrugada"},
         {"fecha", early.toString(Qt::ISODateWithMs).toStdString()},
         {"detalles", Json::array({{{"producto_uid", kCoffee.uid},
                                    {"presentacion_uid", std::string(kCoffee.uid) + "-base"},
                                    {"nombre_producto", "Café soluble 120 g"},
                                    {"precio_unitario", "79.00"},
                                    {"cantidad", 2},
                                    {"monto_impuesto", "0.00"}},
                                   {{"producto_uid", kBeans.uid},
                                    {"presentacion_uid", std::string(kBeans.uid) + "-base"},
                                    {"nombre_producto", "Frijol negro 1 kg"},
                                    {"precio_unitario", "59.00"},
                                    {"cantidad", 1},
                                    {"monto_impuesto", "0.00"}}})},
         {"subtotal", "217.00"},
         {"impuesto", "0.00"},
         {"total", "217.00"},
         {"metodo_pago", "transferencia"},
         {"etiqueta_pago", "Transferencia"},
         {"sucursal_uid", "suc-matriz"},
         {"caja_uid", "caja-1"},
         {"folio", "MATRIZ-CAJA1-900001"},
         {"numero_serie", 900001},
         {"estado", "activa"}});
    runTask(state.sync().sincronizarTodo(), 60s);
    ASSERT_TRUE(
        waitUntil([&] { return state.sales().saleByUid(u"venta-madrugada"_s).has_value(); }, 30s));

    ASSERT_TRUE(day.openTurn());
    const QString turn = state.cash().currentOpenCutForRegister(u"caja-1"_s)->uid;
    ReceiptsShown receipts;
    const QString rice =
        day.sell(65, {{kRice, 2}}, [](CheckoutModal &c) { ShopDay::payCash(c, 100); });
    const QString soda =
        day.sell(57, {{kSoda, 3}}, [](CheckoutModal &c) { ShopDay::payCash(c, 57); });
    const QString tuna =
        day.sell(42, {{kTuna, 2}}, [](CheckoutModal &c) { ShopDay::payWith(c, u"tarjeta"_s); });
    ASSERT_FALSE(tuna.isEmpty());
    QStringList ticketRows;
    const QString discounted = day.sell(
        34.20, {{kSoda, 2}}, [](CheckoutModal &c) { ShopDay::payCash(c, 40); },
        [&](CartModal &ticket) {
            const auto footer = [&] {
                QStringList rows;
                const QList<KitLabel *> labels =
                    ticket.footer()->findChildren<KitLabel *>(u"footerLabel"_s);
                for (KitLabel *label : labels) {
                    const auto *amount =
                        label->parentWidget()->findChild<KitLabel *>(u"footerAmount"_s);
                    if (label->isVisibleTo(&ticket) && amount)
                        rows << label->text() + u": "_s + amount->text();
                }
                return rows;
            };
            // Two sodas: the receipt would print their IVA of 5.24 undiscounted.
            EXPECT_TRUE(footer().contains(u"Impuestos incluidos: $5.24"_s))
                << footer().join(u" | "_s).toStdString();
            QTest::mouseClick(ticket.footer()->findChild<CartLink *>(u"applyDiscount"_s),
                              Qt::LeftButton);
            CartDiscountDialog *dialog = nullptr;
            ASSERT_TRUE(
                waitUntil([&] { return (dialog = root.findChild<CartDiscountDialog *>()); }));
            QTest::keyClicks(dialog->valueField(), u"10"_s);
            QTest::keyClick(dialog->valueField(), Qt::Key_Return);
            ASSERT_TRUE(
                waitUntil([&] { return root.findChild<CartDiscountDialog *>() == nullptr; }));
            ASSERT_TRUE(waitUntil([&] {
                return footer().contains(u"Impuestos incluidos: $4.72"_s);
            })) << footer().join(u" | "_s).toStdString();
            ticketRows = footer();
        });
    ASSERT_FALSE(rice.isEmpty());
    ASSERT_FALSE(soda.isEmpty());
    ASSERT_FALSE(discounted.isEmpty());
    EXPECT_TRUE(ticketRows.contains(u"Descuento 10 %: \u2212$3.80"_s))
        << ticketRows.join(u" | "_s).toStdString();

    // Its receipt: the IVA of what was charged, on the screen and on paper.
    ASSERT_EQ(receipts.receipts.size(), 4u);
    const SaleReceipt &receipt = receipts.receipts.back();
    EXPECT_NEAR(receipt.total, 34.20, 0.005);
    EXPECT_DOUBLE_EQ(PrinterService::printedTax(receipt.taxBreakdown, 2), 4.72);
    const QByteArray paper = PrinterService::_buildEscPosReceiptBytes(
        ReceiptModal::printValues(receipt, TicketSettings({{u"showTax"_s, u"true"_s}}),
                                  std::nullopt),
        {});
    EXPECT_TRUE(paper.contains("IVA 16% (16.0%):")) << paper.toStdString();
    EXPECT_TRUE(paper.contains("$4.72")) << paper.toStdString();
    EXPECT_FALSE(paper.contains("$5.24")) << paper.toStdString();
    // The sale's detail in "Ventas" says the same.
    ASSERT_TRUE(day.saleDetail(discounted));
    QHash<QString, QString> detailRows;
    for (const DetailRow *row : day.top()->findChildren<DetailRow *>())
        detailRows.insert(row->label(), row->value());
    EXPECT_EQ(detailRows.value(u"Impuesto"_s), u"$4.72"_s);
    EXPECT_EQ(detailRows.value(u"Total"_s), u"$34.20"_s);
    day.top()->finish();
    ASSERT_TRUE(day.noOverlay());

    // One rice of the first ticket back in cash, then the soda ticket cancelled: its 57.00 go
    // back from this turn's own drawer.
    ASSERT_TRUE(day.saleDetail(rice));
    day.button(u"Devolución"_s)->click();
    SaleReturnDialog *giveBack = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (giveBack = root.findChild<SaleReturnDialog *>()); }));
    giveBack->plusButton(0)->click();
    EXPECT_EQ(giveBack->refundText(), u"Reembolso al cliente $32.50"_s);
    giveBack->confirmButton()->click();
    ASSERT_TRUE(snacks.waitFor(u"Devolución aplicada correctamente"_s));
    ASSERT_TRUE(day.noOverlay());
    const std::optional<QStringList> refund = askToCancel(day, soda);
    ASSERT_TRUE(refund);
    EXPECT_TRUE(refund->contains(u"Efectivo: $57.00"_s)) << refund->join(u" | "_s).toStdString();
    ASSERT_TRUE(confirmTheCancellation(day, snacks));

    // The cut while the turn is open.
    const QStringList handRows = {u"Total vendido: $141.20"_s, u"Tickets: 3"_s,
                                  u"Impuestos incluidos: $4.72"_s, u"Descuentos: $3.80"_s};
    const std::optional<CutShown> open = theCut(day, turn, false);
    ASSERT_TRUE(open);
    expectRows(open->rows, handRows, "the open cut");
    // Newest first; the transfer made before the opening is not among them.
    EXPECT_EQ(open->tickets,
              (QStringList{discounted + u" ·  · $34.20"_s, tuna + u" ·  · $42.00"_s,
                           soda + u" · Cancelada · $57.00"_s, rice + u" ·  · $65.00"_s}));

    // The close counts the same sales.
    const std::optional<TurnClosed> closing = closeTheTurn(day, 566.70);
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->alert, u"La caja cuadra"_s);
    EXPECT_NEAR(closing->expected.value_or(-1), 566.70, 0.005);
    expectRows(closing->rows,
               {u"Fondo inicial: $500.00"_s, u"Ventas en efectivo: $99.20"_s,
                u"Devoluciones en efectivo: \u2212$32.50"_s, u"Debería haber: $566.70"_s,
                u"Tarjeta: $42.00"_s},
               "the close");
    for (const QString &row : closing->rows)
        EXPECT_FALSE(row.startsWith(u"Transferencia"_s)) << row.toStdString();
    const std::optional<CutShown> closedCut = theCut(day, turn, true);
    ASSERT_TRUE(closedCut);
    expectRows(closedCut->rows,
               handRows + QStringList{u"Debería haber: $566.70"_s, u"Contado: $566.70"_s},
               "the closed cut");
    EXPECT_EQ(closedCut->result, u"Cuadra"_s);
}

// --- what the shop is owed, the reports' one basis and the history's headline ----------------

constexpr Item kWater{"prod-agua-1l", 12.00, 7.50};
constexpr Item kSugar{"prod-azucar-1kg", 31.00, 23.00};

// An amount as the screens write it ("$1,234.50", "−$32.50", "-$5.00").
double moneyOf(QString text)
{
    const bool minus = text.startsWith(QChar(0x2212)) || text.startsWith(u'-');
    text.remove(QChar(0x2212)).remove(u'-').remove(u'$').remove(u',');
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    EXPECT_TRUE(ok) << "not an amount: " << text.toStdString();
    return minus ? -value : value;
}

// The demo shop on its feet, its turn open at Caja 1.
struct RoadDay
{
    DemoRoad road;
    std::unique_ptr<ShopDay> day;

    bool start()
    {
        if (!road.startLoggedIn() ||
            !road.waitForTheShop(
                41,
                [](AppState &s) {
                    return s.customers().getCustomerByUid(u"cli-maria-fernanda"_s).has_value() &&
                           s.customers().getCustomerByUid(u"cli-dona-lupita"_s).has_value();
                },
                60s))
            return false;
        day = std::make_unique<ShopDay>(*road.root);
        return day->openTurn();
    }
    AppState &state() const { return *road.root->state(); }
    bool finishOverlays() const
    {
        for (AppOverlay *overlay : AppOverlay::openIn(road.root.get()))
            overlay->finish();
        return day->noOverlay();
    }
    // The sale of `folio` cancelled from its detail in the history.
    bool cancel(const QString &folio)
    {
        if (!day->saleDetail(folio))
            return false;
        day->button(u"Cancelar venta"_s)->click();
        ReasonPicker *picker = nullptr;
        if (!waitUntil([&] {
                return (picker = day->top() ? day->top()->findChild<ReasonPicker *>() : nullptr);
            }))
            return false;
        picker->choices()->button(0)->click();
        day->button(u"confirmReason"_s)->click();
        // Done, the detail closes itself.
        return day->noOverlay();
    }
    // `units` of the first product of the sale of `folio` given back from its detail.
    bool giveBack(const QString &folio, const int units)
    {
        if (!day->saleDetail(folio))
            return false;
        day->button(u"Devolución"_s)->click();
        SaleReturnDialog *dialog = nullptr;
        if (!waitUntil([&] { return (dialog = road.root->findChild<SaleReturnDialog *>()); }))
            return false;
        for (int n = 0; n < units; ++n)
            dialog->plusButton(0)->click();
        dialog->confirmButton()->click();
        return day->noOverlay();
    }
    // Everything sent to the server.
    bool synchronised()
    {
        runTask(state().sync().sincronizarTodo(), 60s);
        return !state().sync().sincronizando();
    }
};

// "/reports" on today, refreshed, with the tab `key` chosen by a click on its title.
ReportsScreen *reportsTab(ShopDay &day, const QString &key)
{
    auto *reports = day.open<ReportsScreen>(u"/reports"_s);
    if (!reports)
        return nullptr;
    if (reports->periodo() != u"hoy"_s) {
        reports->periodButtons()->button(u"hoy"_s)->click();
        QTest::keyClick(reports, Qt::Key_F5);
    }
    if (!waitUntil([&] { return reports->summaries().contains(u"hoy"_s) && !reports->loading(); },
                   30s))
        return nullptr;
    const int at = int(reports->tabKeys().indexOf(key));
    if (at < 0)
        return nullptr;
    QTest::mouseClick(reports->tabBar(), Qt::LeftButton, Qt::NoModifier,
                      reports->tabBar()->tabRect(at).center());
    return waitUntil([&] { return reports->currentTab() == key && reports->page(); }) ? reports
                                                                                      : nullptr;
}

ReportCard *cardIn(QWidget *page, const QString &title)
{
    for (ReportCard *card : page->findChildren<ReportCard *>()) {
        if (card->title() == title)
            return card;
    }
    ADD_FAILURE() << "no card " << title.toStdString();
    return nullptr;
}

// A figure of the grids under `root`, by its label.
QString statIn(QWidget *root, const QString &label)
{
    for (const ReportStats *stats : root->findChildren<ReportStats *>()) {
        for (const ReportStat &item : stats->items()) {
            if (item.label == label)
                return item.value;
        }
    }
    ADD_FAILURE() << "no figure " << label.toStdString();
    return {};
}

// The money of a table's column (by its header) added up, and of each row by its first cell.
std::pair<double, std::map<QString, double>> columnOf(const ReportTableView *table,
                                                      const QString &header)
{
    std::pair<double, std::map<QString, double>> out{0, {}};
    const qsizetype at = table->header().indexOf(header);
    EXPECT_GE(at, 0) << header.toStdString();
    for (const QStringList &row : table->rows()) {
        out.first += moneyOf(row.at(at));
        out.second[row.at(0)] = moneyOf(row.at(at));
    }
    return out;
}

const ReportTableView *tableIn(QWidget *root, const QString &firstHeader)
{
    for (const ReportTableView *table : root->findChildren<ReportTableView *>()) {
        if (!table->header().isEmpty() && table->header().first() == firstHeader)
            return table;
    }
    return nullptr;
}

// The rows of a ranking card: name and money, as shown.
std::vector<std::pair<QString, double>> rankingIn(ReportCard *card)
{
    std::vector<std::pair<QString, double>> rows;
    QWidget *box = card ? card->findChild<QWidget *>(u"ReportRanking"_s) : nullptr;
    if (!box)
        return rows;
    // Each row shows its number, name, money and detail, in that order.
    const QList<KitLabel *> labels = box->findChildren<KitLabel *>();
    for (qsizetype i = 0; i + 3 < labels.size(); i += 4)
        rows.emplace_back(labels[i + 1]->text(), moneyOf(labels[i + 2]->text()));
    return rows;
}

// The amounts of share bars (payment methods, refunds), added up.
double shareBarsIn(ReportCard *card)
{
    double sum = 0;
    for (const KitLabel *figure : card->findChildren<KitLabel *>(u"ReportShareFigure"_s))
        sum += moneyOf(figure->text().section(u" · "_s, 0, 0));
    return sum;
}

// A credit sale and a payment on it, then what the shop is owed in "Reportes" and on
// "/inicio". By hand: the demo's debts, 7,296.00 on nine credit sales (Doña Lupita's 99.00 of
// 2 tunas at 21 and 3 sodas at 19 and her 251.00 since: 350.00; Luz María's 275.50, 33 days
// old, the only one past 30 days), and María Fernanda's 2 sodas and a water, 38 + 12 = 50.00,
// less the 20.00 she paid: 30.00; owed in all 7,326.00 on ten credits, 275.50 overdue. Nobody
// new came: "Nuevos" 0.
TEST(ShopDayRoad, ACreditPaymentLowersWhatTheShopIsOwedEverywhere)
{
    RoadDay shop;
    ASSERT_TRUE(shop.start());
    ShopDay &day = *shop.day;
    AppState &state = shop.state();
    const QString maria = u"cli-maria-fernanda"_s;
    const QString credit = day.sell(
        50, {{kSoda, 2}, {kWater, 1}},
        [](CheckoutModal &c) { QTest::mouseClick(c.creditSwitch(), Qt::LeftButton); },
        [&](CartModal &ticket) { day.chooseCustomer(ticket, maria); });
    ASSERT_FALSE(credit.isEmpty());

    // 20 paid on it from its detail.
    ASSERT_TRUE(day.payOnAccount(credit, u"20"_s));
    ASSERT_TRUE(
        waitUntil([&] { return state.customers().getCustomerByUid(maria)->creditBalance == 30; }));
    ASSERT_TRUE(shop.finishOverlays());
    ASSERT_TRUE(shop.synchronised());

    ReportsScreen *reports = reportsTab(day, u"clientes"_s);
    ASSERT_TRUE(reports);
    QWidget *page = reports->page();
    EXPECT_EQ(statIn(page, u"Por cobrar"_s), AppFormat::money(7326));
    EXPECT_EQ(statIn(page, u"Vencido"_s), AppFormat::money(275.50));
    EXPECT_EQ(statIn(page, u"Créditos abiertos"_s), u"10"_s);
    EXPECT_EQ(statIn(page, u"Nuevos"_s), u"0"_s);
    const ReportTableView *owed = tableIn(page, u"Cliente"_s);
    ASSERT_TRUE(owed);
    const auto [total, byCustomer] = columnOf(owed, u"Saldo"_s);
    EXPECT_DOUBLE_EQ(total, 7326);
    EXPECT_DOUBLE_EQ(byCustomer.at(u"María Fernanda López"_s), 30);
    EXPECT_DOUBLE_EQ(byCustomer.at(u"Guadalupe Hernández"_s), 350);

    auto *home = day.open<HomeScreen>(u"/inicio"_s);
    ASSERT_TRUE(home);
    if (home->summaries().contains(u"hoy"_s))
        QTest::keyClick(home, Qt::Key_F5);
    ASSERT_TRUE(waitUntil(
        [&] {
            return !home->loading() && home->summaries().contains(u"hoy"_s) &&
                   !home->findChildren<ReportStats *>().isEmpty();
        },
        30s));
    EXPECT_EQ(statIn(home, u"Por cobrar"_s), AppFormat::money(7326));
    EXPECT_EQ(statIn(home, u"Clientes nuevos"_s), u"0"_s);
}

// A credit sale paid on account and then given back: only what it still owed comes off the
// customer's debt, on the server as on the device. By hand: Doña Lupita owes 350.00 on two
// credit sales; she takes 2 sodas and a water on credit, 38 + 12 = 50.00 (owes 400.00) and pays
// 40.00 of it (360.00). The water comes back, 12.00 of the sale's credit, but the sale owed only
// 10.00: she owes 350.00 again, the statement lists her two old sales, "Reportes" owes 350.00 on
// her and 7,296.00 in all; the 2.00 she paid beyond is hers, not off her other debts. The rest of
// the sale cancelled then takes nothing more off.
TEST(ShopDayRoad, AReturnOfACreditSalePaidOnAccountTakesOffOnlyWhatItOwed)
{
    RoadDay shop;
    ASSERT_TRUE(shop.start());
    ShopDay &day = *shop.day;
    AppState &state = shop.state();
    const QString lupita = u"cli-dona-lupita"_s;
    const auto balance = [&] { return state.customers().getCustomerByUid(lupita)->creditBalance; };
    ASSERT_EQ(balance(), 350);
    const QString credit = day.sell(
        50, {{kSoda, 2}, {kWater, 1}},
        [](CheckoutModal &c) { QTest::mouseClick(c.creditSwitch(), Qt::LeftButton); },
        [&](CartModal &ticket) { day.chooseCustomer(ticket, lupita); });
    ASSERT_FALSE(credit.isEmpty());
    ASSERT_TRUE(day.payOnAccount(credit, u"40"_s));
    ASSERT_TRUE(waitUntil([&] { return balance() == 360; }));
    ASSERT_TRUE(shop.finishOverlays());
    ASSERT_TRUE(shop.synchronised());

    // The return's first row is the water.
    ASSERT_TRUE(shop.giveBack(credit, 1));
    ASSERT_TRUE(shop.synchronised());
    ASSERT_TRUE(shop.synchronised());
    const auto owedEverywhere = [&](const char *when) {
        SCOPED_TRACE(when);
        const Json *onServer = shop.road.server.record(u"clientes"_s, lupita);
        ASSERT_TRUE(onServer);
        EXPECT_EQ((*onServer)["saldo_credito"].get<double>(), 350);
        EXPECT_TRUE(waitUntil([&] { return balance() == 350; })) << balance();

        auto *customers = day.open<CustomersScreen>(u"/customers"_s);
        ASSERT_TRUE(customers);
        posguard::guard(customers,
                        customers->_showStatement(*state.customers().getCustomerByUid(lupita)),
                        u"estado"_s);
        CustomerStatementModal *statement = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            statement = day.root.findChild<CustomerStatementModal *>();
            return statement && !statement->loading();
        }));
        double pending = 0;
        for (const Sale &sale : statement->pendingSales())
            pending += statement->pendingOf(sale.uid);
        EXPECT_EQ(statement->pendingSales().size(), 2u);
        EXPECT_DOUBLE_EQ(pending, 350);
        EXPECT_EQ(statement->debtText(), AppFormat::money(350));
        ASSERT_TRUE(shop.finishOverlays());

        ReportsScreen *reports = reportsTab(day, u"clientes"_s);
        ASSERT_TRUE(reports);
        EXPECT_EQ(statIn(reports->page(), u"Por cobrar"_s), AppFormat::money(7296));
        const ReportTableView *owed = tableIn(reports->page(), u"Cliente"_s);
        ASSERT_TRUE(owed);
        EXPECT_DOUBLE_EQ(columnOf(owed, u"Saldo"_s).second[u"Guadalupe Hernández"_s], 350);
    };
    owedEverywhere("devuelta");

    ASSERT_TRUE(shop.cancel(credit));
    ASSERT_TRUE(shop.synchronised());
    owedEverywhere("cancelada");
}

// A day with a return and a cancellation: in "Reportes" every list adds up to what its card
// says, on one basis, net of returns and cancellations, and the staff go by their names.
// By hand, against the day's figures before: 2 rice at 32.50 in cash (65.00), 3 sodas at 19
// (57.00) cancelled, 2 beans at 38 by card (76.00), one rice back in cash (32.50): net sales
// up by 65 + 76 - 32.50 = 108.50, returns 32.50 (the seeded returns are of other days),
// cancellations up by 57.00.
TEST(ShopDayRoad, EveryReportListAddsUpToItsCardNetOfReturnsAndCancellations)
{
    RoadDay shop;
    ASSERT_TRUE(shop.start());
    ShopDay &day = *shop.day;
    ReportsScreen *reports = reportsTab(day, u"ventas"_s);
    ASSERT_TRUE(reports);
    const double netBefore = reports->summaries().at(u"hoy"_s).actual.ventas;
    const double cancelledBefore = moneyOf(statIn(reports->page(), u"Ventas canceladas"_s));
    ASSERT_TRUE(day.toTheTill());

    const QString rice =
        day.sell(65, {{kRice, 2}}, [](CheckoutModal &c) { ShopDay::payCash(c, 100); });
    const QString soda =
        day.sell(57, {{kSoda, 3}}, [](CheckoutModal &c) { ShopDay::payCash(c, 57); });
    ASSERT_FALSE(
        day.sell(76, {{kBeans, 2}}, [](CheckoutModal &c) { ShopDay::payWith(c, u"tarjeta"_s); })
            .isEmpty());
    ASSERT_FALSE(rice.isEmpty() || soda.isEmpty());
    ASSERT_TRUE(shop.giveBack(rice, 1));
    ASSERT_TRUE(shop.cancel(soda));
    ASSERT_TRUE(shop.synchronised());

    const double net = netBefore + 65 + 76 - 32.50;
    const QString user = shop.state().auth().currentUser()->name;
    // "Resumen": the payment methods add up to the total they are measured against.
    reports = reportsTab(day, u"resumen"_s);
    ASSERT_TRUE(reports);
    QTest::keyClick(reports, Qt::Key_F5);
    ASSERT_TRUE(waitUntil(
        [&] {
            return !reports->loading() &&
                   std::abs(reports->summaries().at(u"hoy"_s).actual.ventas - net) < 0.005;
        },
        30s));
    ReportCard *payments = cardIn(reports->page(), u"Métodos de pago"_s);
    ASSERT_TRUE(payments);
    bool described = false;
    for (const KitLabel *label : payments->findChildren<KitLabel *>())
        described =
            described || label->text() == u"Total transaccionado: "_s + AppFormat::money(net);
    EXPECT_TRUE(described);
    EXPECT_NEAR(shareBarsIn(payments), net, 0.005);

    // "Ventas": branches and staff add up to net sales; the staff is the user, by name.
    reports = reportsTab(day, u"ventas"_s);
    ASSERT_TRUE(reports);
    QWidget *page = reports->page();
    for (const QString &title : {u"Sucursales"_s, u"Personal"_s}) {
        double sum = 0;
        for (const auto &[name, amount] : rankingIn(cardIn(page, title))) {
            sum += amount;
            EXPECT_NE(name, u"Administrador"_s) << title.toStdString();
        }
        EXPECT_NEAR(sum, net, 0.005) << title.toStdString();
    }
    const auto staff = rankingIn(cardIn(page, u"Personal"_s));
    ASSERT_EQ(staff.size(), 1u);
    EXPECT_EQ(staff[0].first, user);
    // Cancellations: the figure, who cancelled and why, each adding up to it.
    const double cancelled = moneyOf(statIn(page, u"Ventas canceladas"_s));
    EXPECT_NEAR(cancelled, cancelledBefore + 57, 0.005);
    for (const QString &header : {u"Canceló"_s, u"Motivo"_s}) {
        const ReportTableView *table = tableIn(page, header);
        ASSERT_TRUE(table) << header.toStdString();
        EXPECT_NEAR(columnOf(table, u"Monto"_s).first, cancelled, 0.005) << header.toStdString();
    }
    EXPECT_EQ(tableIn(page, u"Canceló"_s)->rows().front().front(), user);
    // Returns: the products and the refunds add up to the amount returned.
    EXPECT_EQ(statIn(page, u"Monto devuelto"_s), AppFormat::money(32.50));
    EXPECT_NEAR(columnOf(tableIn(page, u"Producto"_s), u"Monto"_s).first, 32.50, 0.005);
    EXPECT_NEAR(shareBarsIn(cardIn(page, u"Reembolsos"_s)), 32.50, 0.005);

    // "Cajas": the registers add up to net sales too.
    reports = reportsTab(day, u"cajas"_s);
    ASSERT_TRUE(reports);
    double registers = 0;
    for (const auto &[name, amount] : rankingIn(cardIn(reports->page(), u"Cajas"_s)))
        registers += amount;
    EXPECT_NEAR(registers, net, 0.005);

    // "Clientes": what is owed adds up customer by customer.
    reports = reportsTab(day, u"clientes"_s);
    ASSERT_TRUE(reports);
    page = reports->page();
    EXPECT_NEAR(columnOf(tableIn(page, u"Cliente"_s), u"Saldo"_s).first,
                moneyOf(statIn(page, u"Por cobrar"_s)), 0.005);
}

// The history's headline counts what its search lists as the reports count: a return comes off
// and a cancelled sale is listed but not counted; the rows say what came back. By hand: sugar
// at 31.00, 2 of it (62.00) and 3 (93.00), beside the demo's credit sale to Carmen that has 3
// sugars among its 1,200.00: 1,355.00; one of the three back: 1,324.00; the first sale
// cancelled: 1,262.00; the other two back: 1,200.00.
TEST(ShopDayRoad, TheSalesHistoryHeadlineFollowsReturnsAndACancellation)
{
    RoadDay shop;
    ASSERT_TRUE(shop.start());
    ShopDay &day = *shop.day;
    const QString two =
        day.sell(62, {{kSugar, 2}}, [](CheckoutModal &c) { ShopDay::payCash(c, 100); });
    const QString three =
        day.sell(93, {{kSugar, 3}}, [](CheckoutModal &c) { ShopDay::payCash(c, 100); });
    ASSERT_FALSE(two.isEmpty() || three.isEmpty());

    // The history searched for "azucar" as typed, without its accent.
    SalesScreen *history = nullptr;
    const auto searched = [&](const QString &headline) {
        history = day.open<SalesScreen>(u"/sales"_s);
        if (!history)
            return false;
        QLineEdit *search = history->toolbar()->search()->edit();
        search->clear();
        QTest::keyClicks(search, u"azucar"_s);
        const bool shown = waitUntil([&] {
            return history->viewComplete() && !history->queryPending() &&
                   history->searchText() == u"azucar"_s && history->view().positions.size() == 3 &&
                   history->subtitle() == headline;
        });
        EXPECT_TRUE(shown) << history->subtitle().toStdString() << " instead of "
                           << headline.toStdString();
        return shown;
    };
    const auto rowOf = [&](const QString &folio) {
        const DataListModel &model = history->list()->model();
        for (int r = 0; r < model.rowCount(); ++r) {
            if (model.cell(r, 0) == u"Venta #"_s + folio)
                return r;
        }
        return -1;
    };
    const auto tagOf = [&](const QString &folio) {
        const std::optional<DataCellTag> tag = history->list()->model().look(rowOf(folio), 0).tag;
        return tag ? tag->text : QString();
    };
    ASSERT_TRUE(searched(u"3 ventas por $1,355.00 en la vista actual."_s));
    // "Artículos": the units of the ticket.
    EXPECT_EQ(history->list()->model().cell(rowOf(three), 5), u"3"_s);

    ASSERT_TRUE(shop.giveBack(three, 1));
    ASSERT_TRUE(searched(u"3 ventas por $1,324.00 en la vista actual."_s));
    EXPECT_EQ(tagOf(three), u"Devolución parcial"_s);
    EXPECT_EQ(tagOf(two), u"Activa"_s);

    ASSERT_TRUE(shop.cancel(two));
    ASSERT_TRUE(searched(u"2 ventas por $1,262.00 en la vista actual, sin contar 1 cancelada."_s));
    EXPECT_EQ(tagOf(two), u"Cancelada"_s);

    ASSERT_TRUE(shop.giveBack(three, 2));
    ASSERT_TRUE(searched(u"2 ventas por $1,200.00 en la vista actual, sin contar 1 cancelada."_s));
    EXPECT_EQ(tagOf(three), u"Devuelta"_s);
}

} // namespace
