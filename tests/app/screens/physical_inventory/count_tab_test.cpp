/*
 * Drives a real count tab with key presses and clicks against a fake HTTP server, then checks what
 * was sent and what the widgets show. The fixture loads a small catalogue, answers captures with a
 * running total and serves the counter's own captures from a list that each test can edit. A test
 * creates the tab, types into its field, waits for the request to settle, and reads the last
 * request body, the message card, the choice rows or the capture list. Data meant for the first
 * list load has to be in place before the tab is created, because creation waits for that load.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/screens/physical_inventory/count_tab.h"
#include "app/screens/physical_inventory/count_tab_parts.h"
#include "app/services/api_service.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "physinv_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;
using namespace physinvtest;

namespace {

// Compares the whole visible label, not a part of it, and searches nested children too. Gives
// nullptr when no button matches, which the retry tests assert on before clicking.
QPushButton *buttonIn(QWidget *box, const QString &text)
{
    for (QPushButton *button : box->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

class CountTabTest : public CountScreenTest
{
protected:
    // The catalogue is chosen so that one word or number reaches each lookup path: two products
    // share "queso", only two presentations carry a barcode, and one product name contains digits.
    void SetUp() override
    {
        CountScreenTest::SetUp();
        ProductPresentation coca = presentation(u"coca-pz"_s, u"coca"_s, u"7501055300846"_s);
        ProductPresentation panela = presentation(u"panela-pz"_s, u"panela"_s, u"7501000000017"_s);
        // Sold by the kilo: its counts take fractions; the others are counted in pieces.
        ProductPresentation oaxaca = presentation(u"oaxaca-kg"_s, u"oaxaca"_s);
        oaxaca.isBulk = true;
        // Has no barcode, but its name holds "123456x", so both 12345 and 123456 would match it by
        // name. That lets the tests show that only the shorter one is searched by name first.
        ProductPresentation tornillo = presentation(u"tornillo-pz"_s, u"tornillo"_s);
        putProducts({product(u"coca"_s, u"Coca cola 600 ml"_s),
                     product(u"panela"_s, u"Queso panela"_s),
                     product(u"oaxaca"_s, u"Queso oaxaca"_s),
                     product(u"tornillo"_s, u"Tornillo 123456x"_s)},
                    {coca, panela, oaxaca, tornillo});
        // Every capture is taken; the answer names what it was sent for.
        server.route("POST", kCapturas, [this](const FakeRequest &request) {
            const Json body = request.json();
            // A body that carries a code instead of a presentation is answered as "por-codigo", so
            // the label of the last capture reveals which kind of request was sent.
            const QString presentation =
                QString::fromStdString(body.value("presentacion_uid", std::string("por-codigo")));
            // One sum for all products, not one per presentation. A test that wants a meaningful
            // counted total has to capture a single product.
            total += body.value("cantidad", 0.0);
            return FakeResponse::json(
                201, captureAnswer(presentation, u"Producto "_s + presentation, u"Pieza"_s, total));
        });
        // Reads the list at the time of each request, so a test can change it midway and see the
        // change after the tab's next reload.
        server.route("GET", kCapturas, [this](const FakeRequest &) {
            return FakeResponse::json(200, {{"resultados", mine}});
        });
        // Comes after the catalogue and the routes, so whatever is requested from here on already
        // finds its answer.
        start(UserRole::admin);
    }

    // Builds the tab, shows it and returns once its first list of captures has arrived. The two
    // callbacks only count their calls, in cambios and revisar.
    CountTab *makeTab(const int contados = 0)
    {
        tab = std::make_unique<CountTab>(
            state(), kUid, contados, [this] { ++cambios; }, [this] { ++revisar; });
        showAt(tab.get());
        // A non-fatal check, because the ASSERT macros of GoogleTest work only in functions that
        // return void.
        EXPECT_TRUE(waitUntil([&] { return tab->capturas().has_value(); }));
        return tab.get();
    }

    // Types `text` and presses Enter, as a keyboard scanner does.
    void scan(const QString &text)
    {
        // Keys are added to whatever the field already holds. After a refusal the text stays
        // there, so tests clear the field before they scan something else.
        QTest::keyClicks(tab->field(), text);
        QTest::keyClick(tab->field(), Qt::Key_Return);
    }
    // Waits for exactly this number of captures since the start of the test, and for the tab to be
    // idle. It returns as soon as both hold, so a duplicate sent later would go unnoticed; tests
    // that rule one out run the event loop a little longer and count again.
    bool settled(const std::size_t sent)
    {
        return waitUntil([&] { return capturesSent().size() == sent && !tab->enviando(); });
    }
    // An empty result stands for no alert in the card, which is how tests check that a message has
    // gone.
    QString cardMessage() const
    {
        const auto alerts = tab->cardBox()->findChildren<AppAlert *>();
        return alerts.isEmpty() ? QString() : alerts.first()->message();
    }
    QList<CountChoiceRow *> choiceRows() const
    {
        return tab->choiceBox()->findChildren<CountChoiceRow *>();
    }

    // Kept newest first, like the list on screen: tests insert new captures at the front, and the
    // undo test erases the front one.
    Json mine = Json::array();
    double total = 0;
    int cambios = 0;
    int revisar = 0;
    // Declared last so that it is destroyed first, while the counters its callbacks write to still
    // exist.
    std::unique_ptr<CountTab> tab;
};

// What each input sends: a presentation when the catalogue resolves it, the code otherwise.
TEST_F(CountTabTest, CaptureBodies)
{
    makeTab();
    const struct
    {
        const char *input;
        Json body;
    } cases[] = {
        // A barcode of the catalogue: no lookup on the server.
        {"3*7501055300846", {{"presentacion_uid", "coca-pz"}, {"cantidad", 3.0}}},
        {"-2*7501055300846", {{"presentacion_uid", "coca-pz"}, {"cantidad", -2.0}}},
        {"7501055300846", {{"presentacion_uid", "coca-pz"}, {"cantidad", 1.0}}},
        // No match by code or name: the server resolves it; a quantity of 0 counts 1.
        {"0*abc", {{"codigo", "abc"}, {"cantidad", 1.0}}},
        // Six digits look like a code: straight to the server, no name search.
        {"123456", {{"codigo", "123456"}, {"cantidad", 1.0}}},
        // Five digits are searched by name first (and found in one product).
        {"12345", {{"presentacion_uid", "tornillo-pz"}, {"cantidad", 1.0}}},
        // "+0" is not a correction.
        {"+0", {{"codigo", "+0"}, {"cantidad", 1.0}}},
    };
    std::size_t sent = 0;
    for (const auto &c : cases) {
        scan(QString::fromUtf8(c.input));
        ASSERT_TRUE(settled(++sent)) << c.input;
        // Compares the whole body, so an extra field fails as well, such as a code sent next to a
        // presentation.
        EXPECT_EQ(capturesSent().back(), c.body) << c.input;
        EXPECT_TRUE(tab->field()->text().isEmpty()) << c.input;
    }
    // Seven inputs, seven accepted captures, seven notifications: one for each capture.
    EXPECT_EQ(cambios, int(sent));
    // The last input, "+0", went out as a code, hence the "por-codigo" label from the fixture's
    // answer.
    EXPECT_EQ(tab->ultima()->etiqueta, u"Producto por-codigo · Pieza"_s);
    // Focus has to stay in the field, or the next scan of a keyboard scanner would be typed
    // elsewhere.
    EXPECT_TRUE(tab->field()->hasFocus());
}

TEST_F(CountTabTest, SeveralNameMatchesWaitForAChoice)
{
    makeTab();
    scan(u"2,5*queso"_s);
    // The absence of a request cannot be waited for, so the event loop runs briefly to give a
    // wrong one time to show up.
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(capturesSent().empty());
    ASSERT_TRUE(tab->eleccion());
    // The comma is read as a decimal separator, so "2,5*queso" keeps 2.5 while the choice is
    // pending. The fraction is accepted later because the chosen product is sold in bulk.
    EXPECT_DOUBLE_EQ(tab->eleccion()->cantidad, 2.5);
    ASSERT_EQ(choiceRows().size(), 2);
    // Panela was added to the catalogue before oaxaca, yet oaxaca heads the list, so the rows do
    // not follow the order of the catalogue.
    EXPECT_EQ(choiceRows().first()->label(), u"Queso oaxaca"_s);

    // Enter takes the first row with the choice's quantity.
    QTest::keyClick(tab->field(), Qt::Key_Return);
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(capturesSent().back(), (Json{{"presentacion_uid", "oaxaca-kg"}, {"cantidad", 2.5}}));
    EXPECT_FALSE(tab->eleccion());

    // Typing one more letter drops a pending choice.
    scan(u"queso"_s);
    ASSERT_TRUE(tab->eleccion());
    QTest::keyClicks(tab->field(), u"p"_s);
    EXPECT_FALSE(tab->eleccion());
    EXPECT_TRUE(choiceRows().isEmpty());

    // A tap sends that row once, however often it is pressed.
    tab->field()->clear();
    // Needs the cleared field: the text left from the previous step was "quesop", and scanning
    // adds to it.
    scan(u"queso"_s);
    ASSERT_EQ(choiceRows().size(), 2);
    // The second row is panela. Both clicks follow with no wait between them, so the second
    // arrives while the first capture is still under way.
    CountChoiceRow *second = choiceRows().at(1);
    second->click();
    second->click();
    ASSERT_TRUE(settled(2));
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(capturesSent().size(), 2u);
    // The quantity is 1 because this search had no multiplier; the 2.5 of the earlier choice must
    // not carry over.
    EXPECT_EQ(capturesSent().back(), (Json{{"presentacion_uid", "panela-pz"}, {"cantidad", 1.0}}));
}

TEST_F(CountTabTest, NineMatchesShowEight)
{
    std::vector<Product> products;
    std::vector<ProductPresentation> presentations;
    for (int i = 1; i <= 9; ++i) {
        const QString uid = u"g"_s + QString::number(i);
        products.push_back(product(uid, u"Galleta "_s + QString::number(i)));
        presentations.push_back(presentation(uid + u"-pz"_s, uid));
    }
    putProducts(products, presentations);
    // The fixture has already started with its own catalogue, so the replaced one has to be loaded
    // again before the tab can search it.
    runTask(state().products().loadProducts());
    makeTab();
    scan(u"galleta"_s);
    // All nine names contain "galleta", but the choice stops at eight rows.
    ASSERT_EQ(choiceRows().size(), 8);
    EXPECT_EQ(choiceRows().first()->label(), u"Galleta 1"_s);
}

TEST_F(CountTabTest, CorrectionsOfTheLastCapture)
{
    makeTab();
    // Nothing to correct yet: a card, nothing sent, the text kept in the card.
    scan(u"+"_s);
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(capturesSent().empty());
    EXPECT_EQ(cardMessage(),
              u"Aún no hay una captura que corregir. Escanea un producto primero."_s);
    EXPECT_TRUE(tab->cardBox()->findChildren<QPushButton *>().isEmpty());
    EXPECT_EQ(tab->field()->text(), u"+"_s);

    tab->field()->clear();
    scan(u"7501055300846"_s);
    ASSERT_TRUE(settled(1));
    EXPECT_TRUE(cardMessage().isEmpty());
    ASSERT_TRUE(tab->ultima());
    // This capture becomes the target of the corrections below, which name no product themselves.
    EXPECT_EQ(tab->ultima()->presentacionUid, u"coca-pz"_s);
    const struct
    {
        const char *input;
        double delta;
    } corrections[] = {{"+", 1}, {"-", -1}, {"+3", 3}, {"- 2", -2}};
    // Counts the barcode capture above, so the first correction is expected to be the second
    // request.
    std::size_t sent = 1;
    for (const auto &c : corrections) {
        scan(QString::fromUtf8(c.input));
        ASSERT_TRUE(settled(++sent)) << c.input;
        // A correction is sent as a difference, not as a new total. A sign alone means one piece,
        // and a space after the sign is accepted, so "- 2" sends -2.
        EXPECT_EQ(capturesSent().back(),
                  (Json{{"presentacion_uid", "coca-pz"}, {"cantidad", c.delta}}))
            << c.input;
    }

    // The buttons: "−" only while something is counted.
    QPushButton *minus = nullptr;
    QPushButton *plus = nullptr;
    for (QPushButton *b : tab->lastBox()->findChildren<QPushButton *>()) {
        // Found by the start of the tooltip, since the rest of it depends on the product.
        if (b->toolTip().startsWith(u"Restar 1 a "_s))
            minus = b;
        if (b->toolTip().startsWith(u"Sumar 1 a "_s))
            plus = b;
    }
    ASSERT_TRUE(minus && plus);
    EXPECT_TRUE(minus->isEnabled());
    plus->click();
    ASSERT_TRUE(settled(++sent));
    EXPECT_EQ(capturesSent().back(), (Json{{"presentacion_uid", "coca-pz"}, {"cantidad", 1.0}}));

    // Back to zero: "−" is off, but a typed "-1" still goes.
    scan(u"-"_s + QString::number(total));
    // The total is 3 at this point: 1 from the scan, then +1, -1, +3 and -2 leave 2, and the plus
    // button adds 1. The typed text is therefore "-3", which brings the count to exactly 0.
    ASSERT_TRUE(settled(++sent));
    ASSERT_DOUBLE_EQ(tab->ultima()->contadoTotal, 0);
    // The buttons are looked up again instead of using the earlier pointers, which might be stale
    // if the box was rebuilt after a capture.
    for (QPushButton *b : tab->lastBox()->findChildren<QPushButton *>()) {
        if (b->toolTip().startsWith(u"Restar"_s)) {
            EXPECT_FALSE(b->isEnabled());
        }
    }
    scan(u"-1"_s);
    ASSERT_TRUE(settled(++sent));

    // The soda is counted in pieces: half of one is refused and the text stays to be fixed.
    // The refusal comes before any request: nothing is sent.
    scan(u"+3,5"_s);
    // Checked without waiting, because the refusal is expected to be in place as soon as Enter has
    // been handled.
    EXPECT_EQ(capturesSent().size(), sent);
    EXPECT_EQ(cardMessage(),
              u"Coca cola 600 ml se cuenta en piezas: escribe una cantidad entera."_s);
    EXPECT_EQ(tab->field()->text(), u"+3,5"_s);
}

TEST_F(CountTabTest, ACorrectionBeforeAnyCaptureGoesToTheFirstListedOne)
{
    // With no capture made in this tab, the target is the first entry of the loaded list, panela.
    // Its listed quantity of 4 plays no part: "+2" sends 2, not 6.
    mine = Json::array({myCapture(9, u"Queso panela"_s, u"Pieza"_s, 4, u"panela-pz"_s),
                        myCapture(8, u"Coca cola"_s, u"Pieza"_s, 1, u"coca-pz"_s)});
    makeTab();
    scan(u"+2"_s);
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(capturesSent().back(), (Json{{"presentacion_uid", "panela-pz"}, {"cantidad", 2.0}}));
}

// A capture lost to the network keeps the text and is sent again once per press.
TEST_F(CountTabTest, OfflineCardKeepsTheTextAndRetriesOnce)
{
    makeTab();
    // The queued answer serves one request only. The retry then reaches the fixture's route and
    // succeeds.
    server.enqueue(
        "POST", kCapturas,
        FakeResponse::json(201, Json::object()).withFault(FakeResponse::Fault::closeMidAnswer));
    scan(u"3*7501055300846"_s);
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(cardMessage(),
              u"Sin conexión: no se guardó la captura. Tu texto sigue en el campo."_s);
    EXPECT_EQ(tab->field()->text(), u"3*7501055300846"_s);
    ASSERT_TRUE(tab->fallo());
    EXPECT_TRUE(tab->fallo()->reintentable);
    // A failed send must not become the last capture, or a later "+" would correct something that
    // was never confirmed.
    EXPECT_FALSE(tab->ultima());

    QPushButton *retry = buttonIn(tab->cardBox(), u"Reintentar"_s);
    ASSERT_NE(retry, nullptr);
    // Two presses in a row must lead to one request; the wait and the second count below would
    // reveal another.
    retry->click();
    retry->click();
    ASSERT_TRUE(settled(2));
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(capturesSent().size(), 2u);
    EXPECT_EQ(capturesSent().back(), (Json{{"presentacion_uid", "coca-pz"}, {"cantidad", 3.0}}));
    EXPECT_FALSE(tab->fallo());
    ASSERT_TRUE(tab->ultima());
    // Only the retry reached the route that adds up quantities, so the total is 3 and not 6.
    EXPECT_DOUBLE_EQ(tab->ultima()->contadoTotal, 3);
}

// A capture the server stored but whose answer never came back is not counted twice:
// "Reintentar" (or Enter on the same text, still in the field) first reads the counter's own
// captures and sends again only when it is missing. An older capture of the same product and
// quantity is not mistaken for it.
TEST_F(CountTabTest, ALostAnswerIsLookedUpBeforeSendingAgain)
{
    // Same product and quantity as the capture sent below. If the tab matched on those alone, it
    // would take this one for the lost capture and never resend in the "not stored" case.
    mine = Json::array({myCapture(9, u"Coca cola"_s, u"Pieza"_s, 3, u"coca-pz"_s)});
    makeTab();
    SnackLog snacks(tab.get());
    const struct
    {
        const char *name;
        bool stored;
        bool silent; // no answer at all (a time-out) instead of a 503
        bool enter;  // Enter on the text left in the field instead of "Reintentar"
    } cases[] = {{"stored, answer lost", true, true, false},
                 {"stored, 503, Enter", true, false, true},
                 {"not stored, 503", false, false, false}};
    int nextId = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = capturesSent().size();
        const std::size_t listed = mine.size();
        // Refers to the loop's variables by reference, so it must not answer requests after this
        // iteration. It is replaced further down, before the retry.
        server.route("POST", kCapturas, [&](const FakeRequest &request) {
            if (c.stored)
                mine.insert(mine.begin(),
                            myCapture(nextId++, u"Coca cola"_s, u"Pieza"_s,
                                      request.json().value("cantidad", 0.0), u"coca-pz"_s));
            FakeResponse answer = FakeResponse::json(503, {{"detail", "Mantenimiento"}});
            if (c.silent)
                answer.withFault(FakeResponse::Fault::noAnswer);
            return answer;
        });
        // The silent case would otherwise last the full 20 seconds. The normal limits are restored
        // before the retry, so that the lookup and the resend are not cut short.
        fixture.api->setTimeouts({c.silent ? std::chrono::seconds(1) : std::chrono::seconds(20),
                                  std::chrono::seconds(20)});
        scan(u"3*7501055300846"_s);
        ASSERT_TRUE(settled(before + 1));
        ASSERT_TRUE(tab->fallo());
        ASSERT_TRUE(tab->fallo()->reintentable);
        fixture.api->setTimeouts({std::chrono::seconds(20), std::chrono::seconds(20)});

        // From here on the server takes every capture.
        server.route("POST", kCapturas, [&](const FakeRequest &request) {
            mine.insert(mine.begin(),
                        myCapture(nextId++, u"Coca cola"_s, u"Pieza"_s,
                                  request.json().value("cantidad", 0.0), u"coca-pz"_s));
            return FakeResponse::json(201,
                                      captureAnswer(u"coca-pz"_s, u"Coca cola"_s, u"Pieza"_s, 6));
        });
        QPushButton *retry = buttonIn(tab->cardBox(), u"Reintentar"_s);
        ASSERT_NE(retry, nullptr);
        if (c.enter) {
            ASSERT_EQ(tab->field()->text(), u"3*7501055300846"_s);
            QTest::keyClick(tab->field(), Qt::Key_Return);
        } else {
            retry->click();
            retry->click();
        }
        ASSERT_TRUE(waitUntil([&] { return !tab->fallo() && !tab->enviando(); }));
        // The reloaded list is waited for separately from the end of the send. It must show one
        // more capture than before, whichever way that capture got there.
        ASSERT_TRUE(waitUntil([&] { return tab->capturas()->size() == listed + 1; }));
        // A stored capture costs one request in total, since the lookup finds it. One that was not
        // stored costs two, the failed one and the resend. Either way the server ends up with one
        // new entry.
        EXPECT_EQ(capturesSent().size(), before + (c.stored ? 1 : 2));
        EXPECT_EQ(mine.size(), listed + 1);
        EXPECT_TRUE(tab->field()->text().isEmpty());
        if (c.stored) {
            EXPECT_TRUE(
                snacks.waitFor(u"Esa captura ya estaba guardada; no se volvió a enviar."_s));
        }
    }
}

TEST_F(CountTabTest, RefusalsOfTheServer)
{
    makeTab();
    const struct
    {
        int status;
        const char *detail;
        const char *message;
        const char *action; // "" for none
    } cases[] = {
        {409, "Este inventario ya se aplicó.", "Este inventario ya se aplicó.", ""},
        {503, "Mantenimiento", "Mantenimiento", "Reintentar"},
        {404, "x", "No encontramos «3*abc». Revisa el código o búscalo por nombre.",
         "Buscar por nombre"},
    };
    std::size_t sent = 0;
    for (const auto &c : cases) {
        // Queued for the next capture only, so each row of the table gets its own status while the
        // fixture's normal route stays in place.
        server.enqueue("POST", kCapturas, FakeResponse::json(c.status, {{"detail", c.detail}}));
        scan(u"3*abc"_s);
        ASSERT_TRUE(settled(++sent)) << c.status;
        // For 409 and 503 the card repeats the server's detail. For 404 the detail "x" is replaced
        // by a sentence with the full typed text, multiplier included.
        EXPECT_EQ(cardMessage(), QString::fromUtf8(c.message)) << c.status;
        const auto buttons = tab->cardBox()->findChildren<QPushButton *>();
        EXPECT_EQ(buttons.isEmpty() ? QString() : buttons.first()->text(),
                  QString::fromUtf8(c.action))
            << c.status;
        EXPECT_EQ(tab->field()->text(), u"3*abc"_s);
        tab->field()->clear();
    }

    // "Buscar por nombre" with the text of the card: nothing for "abc"…
    buttonIn(tab->cardBox(), u"Buscar por nombre"_s)->click();
    // The search uses "abc" without the "3*", and takes it from the card, since the field has
    // already been cleared.
    EXPECT_EQ(cardMessage(), u"Sin coincidencias por nombre para «abc»."_s);
    // …and a one-row choice for a code the server does not know but a name holds.
    server.enqueue("POST", kCapturas, FakeResponse::json(404, {{"detail", "x"}}));
    scan(u"123456"_s);
    ASSERT_TRUE(settled(++sent));
    EXPECT_EQ(capturesSent().back(), (Json{{"codigo", "123456"}, {"cantidad", 1.0}}));
    buttonIn(tab->cardBox(), u"Buscar por nombre"_s)->click();
    EXPECT_FALSE(tab->fallo());
    // Even a single match waits for a tap here, unlike "12345" typed directly, which is sent at
    // once. The count after the pause confirms that nothing went out.
    ASSERT_EQ(choiceRows().size(), 1);
    EXPECT_EQ(choiceRows().first()->label(), u"Tornillo 123456x"_s);
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(capturesSent().size(), sent);
}

// An answer the tab cannot read is a sentence too, and never an invitation to send it again.
TEST_F(CountTabTest, AnUnreadableAnswerIsReportedWithoutRetry)
{
    makeTab();
    // The status says the capture was created, but "captura" is text instead of an object. The
    // server may well have stored it, so a retry button could lead to a double count.
    server.enqueue("POST", kCapturas, FakeResponse::json(201, {{"captura", "ok"}}));
    scan(u"7501055300846"_s);
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(cardMessage(), u"El servidor respondió algo que no entendimos. Revisa tus capturas "
                             "antes de volver a intentarlo."_s);
    EXPECT_TRUE(tab->cardBox()->findChildren<QPushButton *>().isEmpty());
    EXPECT_EQ(tab->field()->text(), u"7501055300846"_s);
}

TEST_F(CountTabTest, OwnCapturesUndoAndHeader)
{
    mine = Json::array();
    // Ids run from 12 down to 1, newest first, and every third one is negative. The first two rows
    // are therefore -1 and +2, as checked below.
    for (int i = 12; i >= 1; --i)
        mine.push_back(
            myCapture(i, u"Queso panela"_s, u"Pieza"_s, i % 3 == 0 ? -1 : 2, u"panela-pz"_s));
    makeTab(1);
    EXPECT_EQ(tab->contadosText(), u"1 producto contado"_s);
    tab->setContados(0);
    EXPECT_EQ(tab->contadosText(), u"0 productos contados"_s);

    auto rows = tab->listBody()->findChildren<CountCaptureRow *>();
    // Ten of the twelve captures are shown at first. Raising the limit to 15 shows all twelve, as
    // the list has no more.
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows.first()->detailText(), u"Pieza · 12:05"_s);
    // Uses the typographic minus sign U+2212, not the hyphen, so a plain "-1" would not match.
    EXPECT_EQ(rows.first()->quantityText(), u"\u22121"_s);
    EXPECT_EQ(rows.at(1)->quantityText(), u"+2"_s);
    tab->setMostrar(15);
    EXPECT_EQ(tab->listBody()->findChildren<CountCaptureRow *>().size(), 12);

    SnackLog snacks(tab.get());
    // Capture 12 is at the front of the list, so erasing the first element removes the one being
    // undone.
    server.route("DELETE", kCapturas + u"12/"_s, [this](const FakeRequest &) {
        mine.erase(mine.begin());
        return FakeResponse::json(200, {{"ok", true}});
    });
    rows = tab->listBody()->findChildren<CountCaptureRow *>();
    // Clicked twice before any answer can be processed; the count below expects a single DELETE.
    rows.first()->undoButton()->click();
    rows.first()->undoButton()->click();
    EXPECT_TRUE(tab->deshaciendo());
    ASSERT_TRUE(snacks.waitFor(u"Captura deshecha."_s));
    ASSERT_TRUE(waitUntil([&] { return !tab->deshaciendo(); }));
    EXPECT_EQ(server.count("DELETE", kCapturas + u"12/"_s), 1);
    EXPECT_EQ(tab->capturas()->size(), 11u);
    EXPECT_GE(cambios, 1);

    // With 12 gone, capture 11 is now the first row, so its address is the one that has to fail.
    server.enqueue("DELETE", kCapturas + u"11/"_s, FakeResponse::json(500, {{"detail", "x"}}));
    tab->listBody()->findChildren<CountCaptureRow *>().first()->undoButton()->click();
    EXPECT_TRUE(snacks.waitFor(
        u"No se pudo deshacer la captura. Revisa la conexión e inténtalo de nuevo."_s));

    // A failed reload replaces the list with its alert; "Reintentar" brings it back.
    server.enqueue("GET", kCapturas, FakeResponse::json(500, {{"detail", "x"}}));
    // Consumes the queued failure. The reload started by "Reintentar" then gets the fixture's
    // normal list again.
    runTask(tab->_cargarCapturas());
    const auto alerts = tab->listBody()->findChildren<AppAlert *>();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->title(), u"No se pudieron cargar tus capturas"_s);
    buttonIn(tab->listBody(), u"Reintentar"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !tab->errorCapturas(); }));
    EXPECT_FALSE(tab->listBody()->findChildren<CountCaptureRow *>().isEmpty());

    tab->reviewButton()->click();
    EXPECT_EQ(revisar, 1);
}

TEST_F(CountTabTest, EmptyListAndLayout)
{
    makeTab();
    const auto empty = tab->listBody()->findChildren<EmptyStateWidget *>();
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty.first()->title(), u"Escanea el primer producto"_s);
    EXPECT_TRUE(tab->wide());
    // Wide layout puts the two columns side by side, capture on the left. At 700 pixels they are
    // stacked with capture on top, hence the comparison of y below.
    EXPECT_LT(tab->captureColumn()->x(), tab->listColumn()->x());
    tab->resize(700, 900);
    // Lets the pending resize and layout events run before the positions are read.
    settleEvents();
    EXPECT_FALSE(tab->wide());
    EXPECT_LT(tab->captureColumn()->y(), tab->listColumn()->y());
}

} // namespace
