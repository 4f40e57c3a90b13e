/*
 * Checks the layaway rules on their own, then the layaways screen against a fake server that keeps
 * the records. The rule tests call the functions and forms directly with tables of amounts and
 * states. The screen tests go through open(), which seeds six layaways, sets the cancellation
 * penalty and waits for the first load; they then press buttons in the overlays and compare the
 * snacks, the requests sent and the records stored. Dates are counted from today, so a layaway
 * stays due soon or overdue whenever the tests run.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>

#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/screens/layaways/layaway_sheets.h"
#include "app/screens/layaways_screen.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/filters_button.h"
#include "platform/core/shown_text.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/app/screens/quotes/counter_test_helpers.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_quotes_layaways.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

std::string day(const int offset)
{
    // ISO form, year first; day(-5) is five days ago and day(0) is today.
    return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
}

// A layaway as the server keeps it, for branch "suc-1".
Json layaway(const char *uid, const char *folio, const char *estado, const int dueIn,
             const char *paid, const char *balance, const char *branch = "suc-1")
{
    // The lines add up to the total: 2 x 45.00 + 3 x 79.00 = 327.00. The caller must pass `paid`
    // and `balance` that make the same sum, such as 100.00 and 227.00. One quantity is a number
    // and the other a text, so both forms get read. The single payment carries the whole paid
    // amount.
    return {
        {"uid", uid},
        {"folio", folio},
        {"cliente", {{"uid", "cli-carla"}, {"nombre", "Carla Soto"}}},
        {"sucursal_uid", branch},
        {"caja_uid", "caja-1"},
        {"fecha", day(-10) + "T10:00:00.000"},
        {"fecha_limite", day(dueIn)},
        {"estado", estado},
        {"total", "327.00"},
        {"pagado", paid},
        {"saldo", balance},
        {"monto_devuelto", "0.00"},
        {"detalles",
         Json::array(
             {{{"nombre", "Garrafón 20 L"}, {"cantidad", 2}, {"precio_unitario", "45.00"}},
              {{"nombre", "Café soluble"}, {"cantidad", "3.000"}, {"precio_unitario", "79.00"}}})},
        {"abonos", Json::array({{{"uid", "a-1"},
                                 {"fecha", day(-10) + "T10:00:00.000"},
                                 {"monto", paid},
                                 {"metodo_pago", "efectivo"},
                                 {"etiqueta_pago", "EFECTIVO"}}})}};
}

void seedLayaways(FakeVendorServer &server)
{
    // The first three are all stored as "vigente" and differ only in their due date: far off, two
    // days away and five days past. The tests expect them under different filters, so that split
    // has to come from the date. The fourth and fifth are closed, and the sixth belongs to another
    // branch and must not be listed for "suc-1".
    server.seedRecords(DemoQuotesLayaways::kLayaways,
                       {layaway("apt-1", "APT-0001", "vigente", 20, "100.00", "227.00"),
                        layaway("apt-2", "APT-0002", "vigente", 2, "100.00", "227.00"),
                        layaway("apt-3", "APT-0003", "vigente", -5, "100.00", "227.00"),
                        layaway("apt-4", "APT-0004", "liquidado", 10, "327.00", "0.00"),
                        layaway("apt-5", "APT-0005", "cancelado", 10, "50.00", "277.00"),
                        layaway("apt-6", "APT-0006", "vigente", 20, "100.00", "227.00", "suc-2")});
}

QStringList folios(const std::vector<Json> &rows)
{
    QStringList out;
    for (const Json &row : rows)
        out << layaways::text(row, "folio");
    return out;
}

// A line whose amount overflows shows no figure, and names far longer than any screen shows
// are bounded (one of 200,000 characters froze the detail for seconds).
TEST(LayawayRules, DetailShowsNoInfinityAndBoundedTexts)
{
    // Serves as both customer and article name, so the two places that show a name are tested for
    // the limit.
    const std::string huge(200000, 'x');
    const Json layaway = {{"folio", "APT-1"},
                          {"cliente", {{"nombre", huge}}},
                          {"detalles",
                           {{{"nombre", huge}, {"cantidad", 10}, {"precio_unitario", 1e308}},
                            {{"nombre", "Silla"}, {"cantidad", "2"}, {"precio_unitario", "15"}}}}};
    const std::unique_ptr<QWidget> detail(layaways::detailContent(layaway));
    QStringList values;
    for (const DetailRow *row : detail->findChildren<DetailRow *>()) {
        // The label joins the name with the quantity, so the bound leaves room for two limited
        // texts and what stands between them.
        EXPECT_LE(row->label().size(), 2 * kShownTextLimit + 10);
        values << row->value();
    }
    // 10 x 1e308 is beyond what a double holds and becomes infinity; the line shows a dash in
    // place of the figure.
    EXPECT_TRUE(values.contains(u"\u2014"_s));
    // The second line, with quantity and price given as texts, still gets its amount: 2 x 15 =
    // 30.00.
    EXPECT_TRUE(values.contains(u"$30.00"_s));
    // "nf" is found in both "inf" and "Infinity", however the first letter is written.
    EXPECT_FALSE(values.join(u' ').contains(u"nf"_s));
    EXPECT_EQ(layaways::customerName(layaway).size(), kShownTextLimit);
}

TEST(LayawayRules, PenaltyRefundsPaymentRangesAndBadges)
{
    // The expected figures follow from rounding the retained part to cents and then subtracting
    // it. 1 % of 50.50 is 0.505, kept as 0.51, which leaves 49.99; rounding the refund itself
    // would give 50.00. Likewise 15 % of 333.33 is 49.9995, kept as 50.00, which leaves 283.33.
    // Nothing paid gives nothing back, and a penalty of 100 % keeps it all.
    const struct
    {
        double paid;
        double pct;
        double refund;
    } refunds[] = {{1000, 10, 900},      {1000, 0, 1000}, {50.50, 1, 49.99},
                   {333.33, 15, 283.33}, {0, 10, 0},      {100, 100, 0}};
    for (const auto &c : refunds)
        EXPECT_DOUBLE_EQ(layaways::refund(c.paid, c.pct), c.refund) << c.paid << " " << c.pct;
    EXPECT_EQ(layaways::refundDescription(1000, 10),
              u"Se devuelve $900.00 (retiene 10 % de $1,000.00)."_s);
    // Without a penalty the sentence leaves out the retained part instead of naming 0 %.
    EXPECT_EQ(layaways::refundDescription(1000, 0), u"Se devuelve $1,000.00 de lo pagado."_s);

    // The range goes from one cent to the balance, both included. 250.004 fits a balance of 250
    // because it is the same amount in cents, while 250.01 is one cent too much.
    const struct
    {
        double amount;
        bool fits;
    } payments[] = {{250.00, true}, {250.004, true}, {250.01, false},
                    {0, false},     {-5, false},     {0.01, true}};
    for (const auto &c : payments)
        EXPECT_EQ(layaways::paymentInRange(c.amount, 250), c.fits) << c.amount;
    // Empty or unreadable amounts count as 0.
    layaways::PaymentForm form(250, {});
    // The form proposes the whole balance in cash, so confirming it untouched settles the layaway.
    EXPECT_EQ(form.amountField()->text(), u"250.00"_s);
    EXPECT_EQ(form.methodKey(), u"efectivo"_s);
    form.amountField()->setText(QString());
    EXPECT_EQ(form.amount(), 0);
    // A comma is read as the decimal mark, so "12,5" is twelve and a half and not 125.
    form.amountField()->setText(u"12,5"_s);
    EXPECT_EQ(form.amount(), 12.5);

    // Amounts in the business currency, not a fixed "$".
    AppFormat::setCurrency(u"EUR"_s);
    // The currency decides the separators and the side of the symbol too, not just which symbol is
    // shown.
    EXPECT_EQ(layaways::paymentRangeText(250), u"El abono va de 0,01 € a 250,00 €."_s);
    EXPECT_EQ(layaways::refundDescription(50.50, 1),
              u"Se devuelve 49,99 € (retiene 1 % de 50,50 €)."_s);
    // The currency is set through a static call and would stay in euros for later tests, which
    // expect "$" amounts.
    AppFormat::setCurrency(u"MXN"_s);
    EXPECT_EQ(layaways::paymentRangeText(250), u"El abono va de $0.01 a $250.00."_s);

    // A true "por_vencer" wins over the state, as the first row shows with "vencido"; when it is
    // false or absent the state decides. A state the app has no wording for appears as it came,
    // with the neutral outline.
    const struct
    {
        Json layaway;
        QString text;
        AppBadgeVariant variant;
    } badges[] = {
        {{{"estado", "vencido"}, {"por_vencer", true}}, u"Por vencer"_s, AppBadgeVariant::warning},
        {{{"estado", "vigente"}, {"por_vencer", false}}, u"Vigente"_s, AppBadgeVariant::success},
        {{{"estado", "vencido"}}, u"Vencido"_s, AppBadgeVariant::destructive},
        {{{"estado", "liquidado"}}, u"Liquidado"_s, AppBadgeVariant::outline},
        {{{"estado", "cancelado"}}, u"Cancelado"_s, AppBadgeVariant::outline},
        {{{"estado", "en_revision"}}, u"en_revision"_s, AppBadgeVariant::outline},
    };
    for (const auto &c : badges) {
        EXPECT_EQ(layaways::badge(c.layaway).text, c.text);
        EXPECT_EQ(layaways::badge(c.layaway).variant, c.variant);
    }
    // The demo server retains the same cents.
    EXPECT_EQ(DemoQuotesLayaways::refundCents(5050, 1), 4999);
    // The same rounding in whole cents: 15 % of 33333 is 4999.95, kept as 5000, and 33333 - 5000 =
    // 28333.
    EXPECT_EQ(DemoQuotesLayaways::refundCents(33333, 15), 28333);
}

// Each test calls open() first, since `counter` is null until then and the other helpers reach the
// shop through it. Most helpers look at the last open overlay, so a test has to let one close
// before it asks about the next.
class LayawaysScreenTest : public ::testing::Test
{
protected:
    LayawaysScreen *open(const UserRole role = UserRole::admin, const double penalty = 10,
                         const bool failFirstLoad = false)
    {
        // The penalty goes into the local preferences here and into the server's settings below,
        // so that app and server reckon with the same percentage.
        counter = std::make_unique<CounterFixture>(role, [penalty](Preferences &p) {
            p.setDouble(EnterpriseProvider::kApartadoPenalizacionPctKey, penalty);
        });
        FakeVendorServer &server = counter->server();
        seedLayaways(server);
        Json settings = server.settings();
        settings["apartado_penalizacion_pct"] = penalty;
        server.setSettings(settings);
        // Queued before the screen exists, because the first load is the one that has to meet the
        // failure.
        if (failFirstLoad)
            server.enqueue("GET", u"/api/apartados/"_s,
                           FakeResponse::json(503, {{"detail", "Mantenimiento"}}));
        auto *screen = counter->show(new LayawaysScreen(counter->state()));
        // EXPECT and not ASSERT: a fatal assertion can only leave a function that returns void. On
        // a time-out the test goes on with a screen still loading.
        EXPECT_TRUE(waitUntil([&] { return !screen->loading(); }, 30s));
        return screen;
    }
    QWidget *window() { return &counter->window(); }
    // A running total since the shop was built, so tests note it first and compare the difference.
    int lists() const { return counter->server().count("GET", u"/api/apartados/"_s); }
    const Json &stored(const char *uid)
    {
        // The uid has to be on the server, as the pointer is followed without a check. Call it
        // again after each action to read the current record.
        return *counter->server().record(DemoQuotesLayaways::kLayaways, QString::fromLatin1(uid));
    }
    // Opens the detail of the row with that folio.
    void detail(LayawaysScreen *screen, const QString &uid)
    {
        // The row handed over holds nothing but the uid, such as "apt-1", so the amounts and
        // articles in the detail cannot come from it.
        screen->_detalle(Json{{"uid", uid.toStdString()}});
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<AppOverlay *> open = AppOverlay::openIn(window());
                // An open overlay alone is not enough, since its content may still be on its way;
                // the badge shows that the layaway has been drawn.
                return !open.isEmpty() && open.last()->findChild<AppBadge *>(u"layawayBadge"_s);
            },
            30s));
    }
    EntitySheetBody *sheet()
    {
        // Looked up afresh on each call, so it follows the change from one sheet to the next; null
        // while the top overlay holds none.
        const QList<AppOverlay *> open = AppOverlay::openIn(window());
        return open.isEmpty() ? nullptr : open.last()->findChild<EntitySheetBody *>();
    }
    // Closes caja-1's turn on this device: no register can take money.
    void closeTurn()
    {
        store::Database &db = counter->db();
        auto registers = cashRegisters(db);
        for (CashRegister r : registers.query().findAll()) {
            // The turn is recorded on both sides, as the register's current cut and as the cut's
            // own status. Both are changed so that the store does not contradict itself.
            r.currentCutId.reset();
            registers.put(r);
        }
        auto cuts = cashCuts(db);
        for (CashCut c : cuts.query().findAll()) {
            c.status = CashCutStatus::closed;
            cuts.put(c);
        }
        // The records were written straight to the store, so the provider has to read them again
        // before the screen sees the turn closed.
        runTask(counter->state().cash().loadAll());
    }

    std::unique_ptr<CounterFixture> counter;
};

// Follows the number of list requests as well as the rows: each real change of filter costs one
// request, and choosing the current filter costs none.
TEST_F(LayawaysScreenTest, TheBranchsLayawaysByStateReloadOnlyWhenTheFilterChanges)
{
    // The server down at first: the sentence in the empty state, then a pull brings the rows.
    LayawaysScreen *screen = open(UserRole::admin, 10, true);
    EXPECT_TRUE(screen->rows().empty());
    EXPECT_EQ(screen->list()->emptyState()->title(), LayawaysScreen::kOnlineOnly);
    EXPECT_EQ(screen->list()->emptyState()->message(), u"Jala hacia abajo para reintentar."_s);
    runTask(screen->list()->refresh());
    // "vigente" brings neither the overdue APT-0003 nor APT-0006 of the other branch.
    EXPECT_EQ(folios(screen->rows()), (QStringList{u"APT-0001"_s, u"APT-0002"_s}));
    const FakeRequest last = counter->server().requestsTo("GET", u"/api/apartados/"_s).last();
    EXPECT_EQ(last.queryValue(u"estado"_s), u"vigente"_s);
    EXPECT_EQ(last.queryValue(u"sucursal_uid"_s), u"suc-1"_s);
    // The second row is due in two days, so it is marked as due soon although it is listed among
    // the open ones.
    EXPECT_EQ(layaways::badge(screen->rows()[1]).text, u"Por vencer"_s);
    // The state the screen starts with is not counted as a filter in use.
    EXPECT_EQ(screen->filtersButton()->count(), 0);

    const int before = lists();
    screen->setStateFilter(u"vigente"_s);
    // To show that nothing was sent, the loop runs for a moment in which a stray request would
    // have gone out.
    runEventLoopFor(50ms);
    EXPECT_EQ(lists(), before);

    // Through the filters sheet: "Vencidos".
    screen->filtersButton()->click();
    AppSelect *select = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const QList<AppOverlay *> open = AppOverlay::openIn(window());
        // Searched again on each pass, since the filters sheet may open a little after the click.
        select =
            open.isEmpty() ? nullptr : open.last()->findChild<AppSelect *>(u"layawayStateFilter"_s);
        return select != nullptr;
    }));
    // Picks the overdue state. The choice in the sheet is confirmed with "Aplicar", and the two
    // together cost one request.
    choose(select, 2);
    waitForButton(window(), u"Aplicar"_s)->click();
    ASSERT_TRUE(
        waitUntil([&] { return screen->stateFilter() == u"vencido"_s && !screen->loading(); }));
    EXPECT_EQ(lists(), before + 1);
    EXPECT_EQ(folios(screen->rows()), QStringList{u"APT-0003"_s});
    EXPECT_EQ(screen->filterTitle()->text(), u"Vencidos"_s);
    EXPECT_EQ(screen->filtersButton()->count(), 1);

    // A failed reload keeps the rows and shows no error while they are there.
    counter->server().enqueue("GET", u"/api/apartados/"_s,
                              FakeResponse::json(500, {{"detail", "falla"}}));
    runTask(screen->_cargar());
    EXPECT_EQ(folios(screen->rows()), QStringList{u"APT-0003"_s});
    // The error is kept in the screen even though the list goes on showing rows; only an empty
    // list would give it a place.
    EXPECT_EQ(screen->error(), std::optional<QString>(LayawaysScreen::kOnlineOnly));
    EXPECT_TRUE(screen->list()->showsRows());
    EXPECT_FALSE(screen->list()->showsEmpty());

    screen->setStateFilter(u"por_vencer"_s);
    // Three requests since `before`: the overdue filter, the failed reload and this one. The count
    // is awaited together with loading(), which could still be false before the new load begins.
    ASSERT_TRUE(waitUntil([&] { return !screen->loading() && lists() == before + 3; }));
    EXPECT_EQ(folios(screen->rows()), QStringList{u"APT-0002"_s});
    screen->setStateFilter(u"cancelado"_s);
    ASSERT_TRUE(waitUntil([&] { return !screen->loading() && lists() == before + 4; }));
    EXPECT_EQ(folios(screen->rows()), QStringList{u"APT-0005"_s});
}

// Runs a table of roles and layaways through the detail's two buttons, then checks its texts and
// what happens with a uid the server does not have.
TEST_F(LayawaysScreenTest, TheDetailOffersOnlyWhatTheLayawayAndTheUserAllow)
{
    // Paying depends on the state of the layaway alone, cancelling on the user's role as well: the
    // cashier may take a payment on apt-1 but gets no cancel button.
    const struct
    {
        UserRole role;
        const char *uid;
        bool pay;
        bool cancel;
    } cases[] = {
        {UserRole::admin, "apt-1", true, true},
        {UserRole::admin, "apt-3", true, true}, // past its date: still open
        {UserRole::admin, "apt-4", false, false},
        {UserRole::admin, "apt-5", false, false},
        {UserRole::cashier, "apt-1", true, false},
    };
    UserRole current = UserRole::supervisor;
    LayawaysScreen *screen = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uid);
        // A shop is slow to build, so neighbouring cases with the same role share one. Keep the
        // rows grouped by role when adding cases.
        if (!counter || current != c.role) {
            // The old shop has to go before open() builds the next. Its destructor turns
            // animations on, and in a plain assignment that would happen after the new constructor
            // had turned them off.
            counter.reset();
            screen = open(c.role);
            current = c.role;
        }
        detail(screen, QString::fromLatin1(c.uid));
        EXPECT_EQ(topButton(window(), u"payLayaway"_s) != nullptr, c.pay);
        EXPECT_EQ(topButton(window(), u"cancelLayaway"_s) != nullptr, c.cancel);
        // Closed before the next case, because topButton() would otherwise still find this
        // layaway's buttons.
        AppOverlay::openIn(window()).last()->finish();
        ASSERT_TRUE(waitForNoOverlay(window()));
    }

    // The last case left a cashier's shop, so the texts are read in a new one with the default
    // admin.
    counter.reset();
    screen = open();
    detail(screen, u"apt-1"_s);
    const QStringList texts = topTexts(window());
    // The line amounts are worked out from quantity and price: 2 x 45.00 = 90.00 and 3 x 79.00 =
    // 237.00. The quantity "3.000" is shown just as the server wrote it.
    for (const QString &text :
         {u"$327.00"_s, u"$100.00"_s, u"$227.00"_s, u"Garrafón 20 L × 2"_s, u"$90.00"_s,
          u"Café soluble × 3.000"_s, u"$237.00"_s, u"Artículos"_s, u"Abonos"_s})
        EXPECT_TRUE(texts.contains(text))
            << qPrintable(text) << " in " << qPrintable(texts.join('|'));
    bool paymentRow = false;
    // Only the end of the payment row is compared, as what stands before it is not fixed by the
    // test.
    for (const QString &text : texts)
        paymentRow = paymentRow || text.endsWith(u" · EFECTIVO"_s);
    EXPECT_TRUE(paymentRow);
    AppOverlay::openIn(window()).last()->finish();
    ASSERT_TRUE(waitForNoOverlay(window()));

    SnackRecorder snacks(window());
    // Called directly and not through detail(), which would wait for a badge that never comes.
    screen->_detalle(Json{{"uid", "apt-nadie"}});
    EXPECT_TRUE(snacks.waitFor(u"No encontrado."_s));
}

// Takes one layaway from refused amounts through a refused request and a part payment to its
// settlement, then tries to pay another with no turn open. The steps build on each other: each
// amount expected comes from the payment before it.
TEST_F(LayawaysScreenTest, APaymentGoesIntoTheOpenTurnOnceAndSettlesTheBalance)
{
    LayawaysScreen *screen = open();
    // Made before the first click, since the recorder catches only what is shown after it.
    SnackRecorder snacks(window());
    detail(screen, u"apt-1"_s);
    topButton(window(), u"payLayaway"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->primaryButton(); }));
    auto *amount = sheet()->findChild<QLineEdit *>(u"layawayPaymentAmount"_s);
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->text(), u"227.00"_s);
    EXPECT_TRUE(topTexts(window()).contains(
        u"Saldo $227.00. Si el abono lo cubre, el apartado se liquida y se entrega."_s));

    // Types over the amount and confirms. The sheet is asked for again at each call, while
    // `amount` is good only as long as this sheet stays open.
    const auto pay = [&](const QString &text) {
        amount->setText(text);
        sheet()->primaryButton()->click();
    };
    // The three refusals show the same sentence, so they are told apart by their number; waiting
    // for the text alone would succeed at once from the second on.
    int refused = 0;
    for (const QString &outside : {u"0"_s, u"227.01"_s, QString()}) {
        pay(outside);
        ++refused;
        EXPECT_TRUE(waitUntil([&] {
            return snacks.messages().count(u"El abono va de $0.01 a $227.00."_s) == refused;
        })) << qPrintable(outside);
    }
    // Amounts out of range are stopped in the app, so the server has not heard of any of them.
    EXPECT_EQ(counter->server().count("POST", u"/api/apartados/apt-1/abonar/"_s), 0);

    // Refused by the server: the message, the sheet stays; the next try sends the same uid.
    counter->server().enqueue("POST", u"/api/apartados/apt-1/abonar/"_s,
                              FakeResponse::json(400, {{"detail", "La caja está en arqueo."}}));
    const int lists = this->lists();
    // This try takes the queued refusal; the one after it reaches the stored record.
    pay(u"100"_s);
    ASSERT_TRUE(snacks.waitFor(u"La caja está en arqueo."_s));
    EXPECT_NE(sheet(), nullptr);
    pay(u"100"_s);
    ASSERT_TRUE(snacks.waitFor(u"Abono registrado"_s));
    ASSERT_TRUE(waitForNoOverlay(window()));
    const QList<FakeRequest> sent =
        counter->server().requestsTo("POST", u"/api/apartados/apt-1/abonar/"_s);
    ASSERT_EQ(sent.size(), 2);
    // The same uid in both tries lets a repeated payment be told from a second one of the same
    // amount.
    EXPECT_EQ(sent[0].json()["uid"], sent[1].json()["uid"]);
    EXPECT_TRUE(json::toQString(sent[1].json()["uid"]).endsWith(u"-abono"_s));
    Json body = sent[1].json();
    // The uid is different in each run, so it is taken out before the rest is compared exactly.
    // Note that the typed "100" travels as the text "100.00".
    body.erase("uid");
    EXPECT_EQ(body, (Json{{"monto", "100.00"},
                          {"metodo_pago", "efectivo"},
                          {"etiqueta_pago", "EFECTIVO"},
                          {"referencia", ""},
                          {"caja_uid", "caja-1"}}));
    // 227.00 - 100.00 = 127.00; had the refused try counted as well, 27.00 would be left.
    EXPECT_EQ(stored("apt-1")["saldo"], "127.00");
    // Exactly one reload, from the payment that went through; the refused one does not touch the
    // list.
    ASSERT_TRUE(waitUntil([&] { return this->lists() == lists + 1 && !screen->loading(); }));

    // The rest settles it.
    detail(screen, u"apt-1"_s);
    topButton(window(), u"payLayaway"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->primaryButton(); }));
    // The earlier field belonged to the sheet that closed, so the pointer is replaced before use.
    amount = sheet()->findChild<QLineEdit *>(u"layawayPaymentAmount"_s);
    EXPECT_EQ(amount->text(), u"127.00"_s);
    sheet()->primaryButton()->click();
    ASSERT_TRUE(snacks.waitFor(u"Apartado liquidado: entrega la mercancía"_s));
    EXPECT_EQ(stored("apt-1")["estado"], "liquidado");
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    // A settled layaway is no longer "vigente" and leaves the list, which still has its first
    // filter.
    EXPECT_EQ(folios(screen->rows()), QStringList{u"APT-0002"_s});

    // Without an open turn the sheet does not open.
    closeTurn();
    EXPECT_EQ(screen->_caja(), std::nullopt);
    detail(screen, u"apt-2"_s);
    topButton(window(), u"payLayaway"_s)->click();
    ASSERT_TRUE(snacks.waitFor(LayawaysScreen::kPaymentNeedsTurn));
    // The detail does not stay behind either: after the message no overlay is left.
    EXPECT_TRUE(waitForNoOverlay(window()));
}

// Cancels one layaway with the turn open and one without, to compare where the refund can go and
// which register the request names.
TEST_F(LayawaysScreenTest, CancellingRetainsThePenaltyAndRefundsToTheDrawerOrTheWallet)
{
    LayawaysScreen *screen = open(UserRole::admin, 10);
    SnackRecorder snacks(window());
    // Walks from the detail through the reason to the refund form and stops there, so the caller
    // decides on the destination. A failed ASSERT inside leaves only this lambda, not the test.
    const auto cancel = [&](const char *uid) {
        detail(screen, QString::fromLatin1(uid));
        topButton(window(), u"cancelLayaway"_s)->click();
        ReasonPicker *picker = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            const QList<AppOverlay *> open = AppOverlay::openIn(window());
            picker = open.isEmpty() ? nullptr : open.last()->findChild<ReasonPicker *>();
            return picker != nullptr;
        }));
        // The sentence names the printed folio, so "apt-1" is turned into "APT-0001".
        EXPECT_TRUE(topTexts(window()).contains(
            u"La mercancía de "_s + QString::fromLatin1(uid).replace(u"apt-"_s, u"APT-000"_s) +
            u" regresa al inventario."_s));
        picker->choices()->buttons().first()->click();
        waitForButton(window(), u"Continuar"_s)->click();
        ASSERT_TRUE(
            waitUntil([&] { return sheet() && sheet()->findChild<layaways::RefundForm *>(); }));
    };

    cancel("apt-1");
    // 10 % of the 100.00 paid is 10.00, which leaves 90.00; the total of 327.00 plays no part.
    EXPECT_TRUE(topTexts(window()).contains(u"Se devuelve $90.00 (retiene 10 % de $100.00)."_s));
    sheet()->primaryButton()->click();
    ASSERT_TRUE(snacks.waitFor(u"Apartado cancelado"_s));
    ASSERT_TRUE(waitForNoOverlay(window()));
    const FakeRequest sent =
        counter->server().requestsTo("POST", u"/api/apartados/apt-1/cancelar/"_s).last();
    // The reason is the text of the first choice, and a cash refund names the register whose
    // drawer it leaves.
    EXPECT_EQ(sent.json(), (Json{{"motivo", "El cliente ya no lo quiere"},
                                 {"destino_devolucion", "efectivo"},
                                 {"caja_uid", "caja-1"}}));
    EXPECT_EQ(stored("apt-1")["estado"], "cancelado");
    EXPECT_EQ(stored("apt-1")["monto_devuelto"], "90.00");
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    EXPECT_EQ(folios(screen->rows()), QStringList{u"APT-0002"_s});

    // No turn: cash cannot be given back, the wallet can, and "caja_uid" goes empty.
    closeTurn();
    cancel("apt-2");
    sheet()->primaryButton()->click();
    ASSERT_TRUE(snacks.waitFor(LayawaysScreen::kRefundNeedsTurn));
    // The sheet stays open after the refusal, so another destination can be chosen without giving
    // the reason again.
    EXPECT_NE(sheet(), nullptr);
    // The second option is the wallet, sent as "monedero".
    choose(sheet()->findChild<layaways::RefundForm *>()->destinationSelect(), 1);
    sheet()->primaryButton()->click();
    // The first cancellation left the same message, so the second is recognised by the count.
    ASSERT_TRUE(waitUntil([&] { return snacks.messages().count(u"Apartado cancelado"_s) == 2; }));
    const FakeRequest wallet =
        counter->server().requestsTo("POST", u"/api/apartados/apt-2/cancelar/"_s).last();
    EXPECT_EQ(wallet.json()["destino_devolucion"], "monedero");
    EXPECT_EQ(wallet.json()["caja_uid"], "");
    EXPECT_EQ(stored("apt-2")["destino_devolucion"], "monedero");
}

} // namespace
