/*
 * Drives the detail screen of a physical stock count against a fake server and checks the body,
 * banner, header actions and dialogs it shows for a given count state and user. The server answers
 * the detail request with the fixture's `current`, so a test changes the count by assigning
 * `current` and running `_cargar()`, or by letting a POST handler edit it. `make()` builds the
 * screen and waits for the first load; tests that need another window size or a failing first load
 * build it themselves. Dialog tests keep the coroutine of `_aplicar()` or `_cancelar()` in a
 * local, click inside the overlay, then run the task to its end.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/screens/physical_inventory/count_tab.h"
#include "app/screens/physical_inventory/physical_inventory_detail_screen.h"
#include "app/screens/physical_inventory/review_tab.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "physinv_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;
using namespace physinvtest;
using Body = PhysicalInventoryDetailScreen::Body;

namespace {

// Passed with the cashier role to get a user who may count but is offered neither the review nor
// the header actions.
const QStringList kCounter = {u"usuarios.inventario_contar"_s};

// Owns the screen under test and the count the server reports; the server, the app state and the
// root come from the base fixture.
class DetailScreenTest : public CountScreenTest
{
protected:
    void SetUp() override
    {
        CountScreenTest::SetUp();
        // The handler reads `current` when a request arrives, not when the route is registered, so
        // later assignments show up in the next load.
        server.route("GET", kDetail,
                     [this](const FakeRequest &) { return FakeResponse::json(200, current); });
        server.route("GET", kCapturas, [](const FakeRequest &) {
            return FakeResponse::json(200, {{"resultados", Json::array()}});
        });
    }

    // Sets `current` before building the screen, because the first load must already find it. The
    // returned pointer stays owned by the fixture and dies with the next `make()`. The wait uses
    // EXPECT since ASSERT cannot be used in a function that returns a value, so a failed load does
    // not stop the test here.
    PhysicalInventoryDetailScreen *make(const Json &map, const UserRole role = UserRole::admin,
                                        const QStringList &permissions = {})
    {
        current = map;
        // The app is started once per test: on a second `make()` the role and permissions
        // arguments have no effect.
        if (!root)
            start(role, permissions);
        screen = std::make_unique<PhysicalInventoryDetailScreen>(state(), kUid);
        showAt(screen.get());
        EXPECT_TRUE(waitUntil([&] { return screen->inventario().has_value(); }));
        return screen.get();
    }
    // Joins title and message as "title|message" so one comparison covers both. No alert in the
    // banner box gives an empty string; with several, the first one counts.
    QString banner() const
    {
        const auto alerts = screen->bannerBox()->findChildren<AppAlert *>();
        return alerts.isEmpty() ? QString()
                                : alerts.first()->title() + u"|"_s + alerts.first()->message();
    }
    // Refers to the scaffold's present inputs, so call it again after a reload. Two states must be
    // told apart: an empty optional means no button, while an action with an empty `onPressed`
    // means a button that is shown but off.
    const std::optional<AppAction> &primary() const
    {
        return screen->scaffold()->inputs().primaryAction;
    }
    QStringList actions() const
    {
        QStringList out;
        for (const AppAction &action : screen->scaffold()->inputs().actions)
            out.append(action.label);
        return out;
    }

    // What the server holds for this count. The POST handlers of the apply and cancel tests change
    // its `estado`, so the reload that follows sees a closed count.
    Json current;
    std::unique_ptr<PhysicalInventoryDetailScreen> screen;
};

TEST_F(DetailScreenTest, AnOpenCountForSomeoneWhoMayAdjust)
{
    make(countMap(u"contando"_s));
    EXPECT_EQ(screen->body(), Body::tabs);
    // The tab bar is shown with the page's next layout, not with the reading.
    EXPECT_TRUE(waitUntil([&] { return screen->tabBar()->isVisible(); }));
    EXPECT_EQ(screen->scaffold()->inputs().title, u"Inventario físico #7"_s);
    EXPECT_EQ(screen->scaffold()->inputs().subtitle,
              u"Cierre de mes · Bodega · Centro · Todo el almacén"_s);
    ASSERT_TRUE(primary());
    EXPECT_EQ(primary()->label, u"Aplicar diferencias"_s);
    EXPECT_TRUE(primary()->onPressed);
    EXPECT_EQ(actions(), QStringList{u"Cancelar inventario"_s});
    EXPECT_TRUE(banner().isEmpty());
    ASSERT_NE(screen->countTab(), nullptr);
    EXPECT_NE(screen->countTab()->reviewButton(), nullptr);

    // "Revisar" from the count tab: the count tab goes, the review tab comes.
    screen->countTab()->reviewButton()->click();
    // Lets the pending events of the tab change run before the tab pointers are read. `countTab()`
    // is null while the review tab is up, so a pointer to it must not be kept across the switch.
    settleEvents();
    EXPECT_EQ(screen->tabBar()->current(), 1);
    EXPECT_EQ(screen->countTab(), nullptr);
    ASSERT_NE(screen->reviewTab(), nullptr);
    screen->showTab(0);
    EXPECT_NE(screen->countTab(), nullptr);
}

// Covers both ways the main action can be missing. With `contados` at 0 the action exists without
// a handler; with `resumen` null it is not offered at all, while cancelling stays available.
TEST_F(DetailScreenTest, ApplyIsOffWithNothingCountedAndAbsentWithoutASummary)
{
    Json none = countMap(u"contando"_s);
    none["resumen"]["contados"] = 0;
    make(none);
    ASSERT_TRUE(primary());
    EXPECT_FALSE(primary()->onPressed);

    Json noSummary = countMap(u"contando"_s, {{"resumen", nullptr}});
    current = noSummary;
    runTask(screen->_cargar());
    EXPECT_FALSE(primary());
    EXPECT_EQ(actions(), QStringList{u"Cancelar inventario"_s});
}

// The same user gets two bodies: `countOnly` while the count is open, and `locked` once it is
// applied. An admin would see the read-only review for the applied count instead.
TEST_F(DetailScreenTest, ACounterOnlyCountsWhileOpen)
{
    make(countMap(u"contando"_s), UserRole::cashier, kCounter);
    EXPECT_EQ(screen->body(), Body::countOnly);
    EXPECT_FALSE(screen->tabBar()->isVisible());
    EXPECT_FALSE(primary());
    EXPECT_TRUE(actions().isEmpty());
    ASSERT_NE(screen->countTab(), nullptr);
    EXPECT_EQ(screen->countTab()->reviewButton(), nullptr);

    current = countMap(u"aplicado"_s);
    runTask(screen->_cargar());
    EXPECT_EQ(screen->body(), Body::locked);
    const auto empty = screen->findChildren<EmptyStateWidget *>();
    ASSERT_FALSE(empty.isEmpty());
    EXPECT_EQ(empty.first()->title(), u"Este inventario ya no está abierto para contar."_s);
}

// Each case pairs a closed count with the banner text expected from it. Missing details drop out
// of the sentence: no name or time gives a plain "Se aplicó.", and an empty reason leaves out
// "Motivo:". The time is shown in local time, six hours behind UTC here, so 18:05Z reads 12:05.
TEST_F(DetailScreenTest, BannersOfAClosedCount)
{
    const struct
    {
        Json map;
        const char *banner;
    } cases[] = {
        {countMap(u"aplicado"_s), "Inventario aplicado|Se aplicó. Solo lectura."},
        {countMap(u"aplicado"_s,
                  {{"aplicado_por_nombre", "Ana Demo"}, {"aplicado_en", "2025-06-10T18:05:00Z"}}),
         "Inventario aplicado|Ana Demo lo aplicó el 10 jun 2025, 12:05. Solo lectura."},
        {countMap(u"cancelado"_s, {{"motivo_cancelacion", ""}}),
         "Inventario cancelado|Las existencias no cambiaron. Solo lectura."},
        {countMap(u"cancelado"_s, {{"motivo_cancelacion", "Error de captura"}}),
         "Inventario cancelado|Motivo: Error de captura. Las existencias no cambiaron. Solo "
         "lectura."},
    };
    for (const auto &c : cases) {
        // Replaces the screen of the previous case; the app root is kept.
        make(c.map);
        EXPECT_EQ(banner(), QString::fromUtf8(c.banner));
        // Read-only: the review table, no actions.
        EXPECT_EQ(screen->body(), Body::reviewOnly);
        EXPECT_FALSE(primary());
        EXPECT_TRUE(actions().isEmpty());
    }
}

TEST_F(DetailScreenTest, TheApplyDialogAndItsNote)
{
    int applied = 0;
    // Counts the confirmations that reach the server and closes the count, so the reload after
    // applying finds it applied.
    server.route("POST", kDetail + u"aplicar/"_s, [&](const FakeRequest &) {
        ++applied;
        current["estado"] = "aplicado";
        return FakeResponse::json(200, current);
    });
    // "Sin contar" is the scope minus what was counted, never below zero: 10 - 7 gives 3 and the
    // note, while 10 - 12 gives 0 and no note. Counting more than the scope is a valid input.
    const struct
    {
        int inScope;
        int counted;
        const char *sinContar;
        const char *note; // "" for none
    } cases[] = {
        {10, 12, "0", ""},
        {10, 7, "3", "Los 3 productos sin contar no se tocan: no se ponen en cero."},
    };
    for (const auto &c : cases) {
        Json map = countMap(u"contando"_s);
        map["resumen"]["en_alcance"] = c.inScope;
        map["resumen"]["contados"] = c.counted;
        make(map);
        // A QCoro task starts running at once, so the dialog opens while the test still holds the
        // task. Awaiting it here would block, as nobody would have pressed a button yet.
        QCoro::Task<void> applying = screen->_aplicar(map["resumen"]);
        ASSERT_TRUE(waitUntil([&] { return overlayButton(screen.get(), u"Volver"_s); }));
        AppOverlay *dialog = AppOverlay::openIn(screen.get()).last();
        QStringList rows;
        for (DetailRow *row : dialog->findChildren<DetailRow *>())
            rows.append(row->label() + u"="_s + row->value());
        EXPECT_EQ(rows, (QStringList{u"Productos con diferencia=1"_s, u"Faltante=Faltan $45.50"_s,
                                     u"Sobrante=Sin sobrantes"_s,
                                     u"Sin contar="_s + QString::fromUtf8(c.sinContar)}));
        bool noteShown = false;
        // The check on `*c.note` keeps a label with empty text from matching the case that expects
        // no note.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            noteShown = noteShown || (*c.note && label->text() == QString::fromUtf8(c.note));
        EXPECT_EQ(noteShown, *c.note != 0);
        // While the dialog is open the action waits: pressed again, it opens no second one.
        ASSERT_TRUE(primary()->onPressed);
        primary()->onPressed();
        EXPECT_EQ(AppOverlay::openIn(screen.get()).size(), 1);
        overlayButton(screen.get(), u"Volver"_s)->click();
        runTask(std::move(applying));
        // Holds in both rounds, since "Volver" ends the action without sending anything.
        EXPECT_EQ(applied, 0);
        EXPECT_TRUE(primary()->onPressed);
    }

    SnackLog snacks(screen.get());
    // Taken after the dismissed dialogs, so the difference further down is the single reload that
    // a confirmed apply makes.
    const int loads = server.count("GET", kDetail);
    QCoro::Task<void> applying = screen->_aplicar(current["resumen"]);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(screen.get(), u"Aplicar diferencias"_s); }));
    overlayButton(screen.get(), u"Aplicar diferencias"_s)->click();
    runTask(std::move(applying));
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(snacks.waitFor(u"Diferencias aplicadas. El ajuste ya está en el kardex."_s));
    EXPECT_EQ(server.count("GET", kDetail), loads + 1);
    EXPECT_EQ(screen->body(), Body::reviewOnly);
}

// "Aplicar diferencias" and "Cancelar inventario" dim the screen behind their dialogs, as other
// dialogs do: the page shows through, not a blank fill.
TEST_F(DetailScreenTest, TheDialogsDimTheScreenBehindThem)
{
    make(countMap(u"contando"_s));
    ASSERT_TRUE(waitUntil([&] { return screen->tabBar()->isVisible(); }));
    // The page behind the dialog, above it: the header and the tabs, blurred but there.
    const auto pageShowsBehind = [&] {
        const QImage shot = screen->grab().toImage();
        QSet<QRgb> colours;
        // Samples a grid over the top strip, every fourth row and third column. A blank fill would
        // yield a few colours at most; more than eight means header and tabs still show through.
        for (int y = 4; y < 140; y += 4) {
            for (int x = 0; x < shot.width(); x += 3)
                colours.insert(shot.pixel(x, y));
        }
        return colours.size() > 8;
    };
    QAbstractButton *apply = nullptr;
    // Hidden buttons with the same accessible name are skipped, since clicking one would not be
    // what a user does.
    for (QAbstractButton *b : screen->scaffold()->findChildren<QAbstractButton *>())
        if (b->isVisible() && b->accessibleName() == u"Aplicar diferencias"_s)
            apply = b;
    ASSERT_TRUE(apply);
    apply->click();
    ASSERT_TRUE(waitUntil([&] { return overlayButton(screen.get(), u"Volver"_s); }));
    ASSERT_TRUE(waitUntil(pageShowsBehind));
    overlayButton(screen.get(), u"Volver"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return AppOverlay::openIn(screen.get()).isEmpty(); }));

    ASSERT_EQ(actions(), QStringList{u"Cancelar inventario"_s});
    // Taking the first action is valid because the assertion above has just shown that the list
    // holds exactly one.
    screen->scaffold()->inputs().actions.first().onPressed();
    ASSERT_TRUE(waitUntil([&] { return overlayButton(screen.get(), u"Volver"_s); }));
    ASSERT_TRUE(waitUntil(pageShowsBehind));
    overlayButton(screen.get(), u"Volver"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return AppOverlay::openIn(screen.get()).isEmpty(); }));
}

// On a narrow window the round button of "Aplicar diferencias" floats over the page: the count's
// "Revisar", at its end, can still be scrolled up clear of it.
TEST_F(DetailScreenTest, RevisarClearsTheFloatingButtonOnANarrowWindow)
{
    // Ten captures listed above it: the tab scrolls, "Revisar" at its very end.
    Json mine = Json::array();
    for (int i = 1; i <= 10; ++i)
        mine.push_back(myCapture(i, u"Producto %1"_s.arg(i), u"Pieza"_s, 1, u"pz-%1"_s.arg(i)));
    // Takes the place of the fixture's empty list, and is registered before the screen exists so
    // that its first read gets the ten captures.
    server.route("GET", kCapturas, [mine](const FakeRequest &) {
        return FakeResponse::json(200, {{"resultados", mine}});
    });
    // Does by hand what `make()` does, because the window needs its own size: 420 wide brings the
    // compact form with its floating button.
    current = countMap(u"contando"_s);
    start(UserRole::admin);
    screen = std::make_unique<PhysicalInventoryDetailScreen>(state(), kUid);
    // Short enough that the tab scrolls.
    showAt(screen.get(), QSize(420, 560));
    ASSERT_TRUE(waitUntil([&] {
        return screen->scaffold()->form() == AppScaffold::Form::compact &&
               screen->scaffold()->fab() && screen->countTab() &&
               screen->countTab()->reviewButton() &&
               screen->countTab()->reviewButton()->isVisible();
    }));
    ASSERT_TRUE(waitUntil([&] {
        return screen->countTab()->capturas() && screen->countTab()->capturas()->size() == 10;
    }));
    QPushButton *review = screen->countTab()->reviewButton();
    QScrollArea *scroll = nullptr;
    // Climbs from the button through its parents; the cast gives null for anything but a scroll
    // area, so the loop stops at the nearest one.
    for (QWidget *w = review; w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    QWidget *fab = screen->scaffold()->fab();
    // Scrolls to the end again on every try, because the maximum can grow while the layout
    // settles. The button is mapped to scaffold coordinates so that it can be compared with the
    // floating button's geometry, and its last pixel row must lie inside the scaffold.
    ASSERT_TRUE(waitUntil([&] {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const QRect button(review->mapTo(screen->scaffold(), QPoint(0, 0)), review->size());
        return review->isVisible() && !button.intersects(fab->geometry()) &&
               button.bottom() < screen->scaffold()->height();
    }));
}

// Captures go on while the screen is open: "Aplicar diferencias" pressed on the header shows
// the summary as it is now, and the one applied is the one shown.
TEST_F(DetailScreenTest, ApplyShowsTheSummaryOfTheLatestReload)
{
    make(countMap(u"contando"_s));
    Json later = countMap(u"contando"_s);
    // Figures that differ from the first load, so stale ones would show in the rows: 44 in scope
    // less 8 counted leaves 36 uncounted.
    later["resumen"] = {{"contados", 8},
                        {"en_alcance", 44},
                        {"con_diferencia", 3},
                        {"faltante_valor", 877},
                        {"sobrante_valor", 80}};
    current = later;
    runTask(screen->_cargar());
    // Looked up after the reload, because a reload builds the page's frame again and an earlier
    // pointer could be gone.
    QAbstractButton *apply = nullptr;
    for (QAbstractButton *b : screen->scaffold()->findChildren<QAbstractButton *>())
        if (b->isVisible() && b->accessibleName() == u"Aplicar diferencias"_s)
            apply = b;
    ASSERT_TRUE(apply);
    // Goes through the real button instead of calling `_aplicar()` with a summary, since the
    // summary that the header hands over is the thing being checked.
    apply->click();
    ASSERT_TRUE(waitUntil([&] { return overlayButton(screen.get(), u"Volver"_s); }));
    QStringList rows;
    for (DetailRow *row : AppOverlay::openIn(screen.get()).last()->findChildren<DetailRow *>())
        rows.append(row->label() + u"="_s + row->value());
    EXPECT_EQ(rows, (QStringList{u"Productos con diferencia=3"_s, u"Faltante=Faltan $877.00"_s,
                                 u"Sobrante=Sobran $80.00"_s, u"Sin contar=36"_s}));
    // The click started the action, so there is no task here to run to its end; settling the
    // events lets the dialog close before the fixture is torn down.
    overlayButton(screen.get(), u"Volver"_s)->click();
    settleEvents();
}

// A keyboard scanner types into whatever has the focus: the count field holds it from the
// moment the tab opens and after every read, so no read is lost.
TEST_F(DetailScreenTest, TheCountFieldHoldsTheKeyboardForEveryRead)
{
    server.route("POST", kCapturas, [](const FakeRequest &) {
        return FakeResponse::json(201, captureAnswer(u"pz"_s, u"Arroz"_s, u"Pieza"_s, 1));
    });
    make(countMap(u"contando"_s));
    screen->activateWindow();
    // A widget reports focus only in an active window, so the focus checks below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    ASSERT_TRUE(waitUntil([&] { return screen->countTab() != nullptr; }));
    const auto scanner = [&](const QString &code) {
        // Sent to the window, as a scanner's keys arrive: they go where the focus is.
        for (const QChar c : code)
            QTest::keyClick(screen->windowHandle(), c.toLatin1());
        QTest::keyClick(screen->windowHandle(), Qt::Key_Return);
    };
    for (const QString &code : {u"750100000001"_s, u"750100000002"_s, u"750100000003"_s}) {
        ASSERT_TRUE(waitUntil([&] { return screen->countTab()->field()->hasFocus(); }))
            << code.toStdString();
        // The number sent so far lets the wait recognise this read's own capture, and `enviando()`
        // must be false again before the next code is typed.
        const std::size_t before = capturesSent().size();
        scanner(code);
        ASSERT_TRUE(waitUntil([&] {
            return capturesSent().size() == before + 1 && !screen->countTab()->enviando();
        })) << code.toStdString();
        EXPECT_EQ(capturesSent().back().value("codigo", std::string()), code.toStdString());
        // The reload after the capture builds the page's frame again.
        ASSERT_TRUE(waitUntil(
            [&] { return server.count("GET", kDetail) >= int(capturesSent().size()) + 1; }));
        settleEvents();
    }
}

TEST_F(DetailScreenTest, CancellingAsksForAReason)
{
    std::vector<Json> sent;
    // Records the body and echoes its reason into `current`, so the banner at the end proves that
    // the chosen reason went to the server and came back.
    server.route("POST", kDetail + u"cancelar/"_s, [&](const FakeRequest &request) {
        sent.push_back(request.json());
        current["estado"] = "cancelado";
        current["motivo_cancelacion"] = request.json().value("motivo", "");
        return FakeResponse::json(200, current);
    });
    make(countMap(u"contando"_s));
    const int loads = server.count("GET", kDetail);

    // Dismissed: nothing sent, nothing reloaded.
    QCoro::Task<void> first = screen->_cancelar();
    ASSERT_TRUE(waitUntil([&] { return overlayButton(screen.get(), u"Volver"_s); }));
    overlayButton(screen.get(), u"Volver"_s)->click();
    runTask(std::move(first));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(server.count("GET", kDetail), loads);

    SnackLog snacks(screen.get());
    QCoro::Task<void> second = screen->_cancelar();
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(screen.get()); }));
    AppOverlay *sheet = AppOverlay::openIn(screen.get()).last();
    // The reason is picked by its text, before the confirm button is pressed, as it has to be in
    // the request.
    for (QAbstractButton *choice : sheet->findChildren<QAbstractButton *>()) {
        if (choice->text() == u"Inventario duplicado"_s)
            choice->click();
    }
    overlayButton(screen.get(), u"Cancelar inventario"_s)->click();
    runTask(std::move(second));
    ASSERT_EQ(sent.size(), 1u);
    // Compares the whole body, so an extra field would fail too.
    EXPECT_EQ(sent.front(), (Json{{"motivo", "Inventario duplicado"}}));
    EXPECT_TRUE(snacks.waitFor(u"Inventario cancelado. Las existencias no cambiaron."_s));
    EXPECT_EQ(banner(), u"Inventario cancelado|Motivo: Inventario duplicado. Las existencias no "
                        "cambiaron. Solo lectura."_s);
}

// Does not use `make()`, which expects the first load to succeed.
TEST_F(DetailScreenTest, AFailedFirstLoadOffersToTryAgain)
{
    start(UserRole::admin);
    // A queued answer serves one request ahead of the route. The retry therefore falls through to
    // the route and gets `current`.
    server.enqueue("GET", kDetail, FakeResponse::json(503, {{"detail", "x"}}));
    current = countMap(u"contando"_s);
    screen = std::make_unique<PhysicalInventoryDetailScreen>(state(), kUid);
    showAt(screen.get());
    ASSERT_TRUE(waitUntil([&] { return screen->error().has_value(); }));
    EXPECT_EQ(screen->body(), Body::loadError);
    const auto alerts = screen->findChildren<AppAlert *>();
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_EQ(alerts.first()->title(), u"No se pudo cargar el inventario"_s);
    // The alert's button starts the load again; success replaces the error body with the tabs.
    alerts.first()->findChild<QPushButton *>()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->inventario().has_value(); }));
    EXPECT_EQ(screen->body(), Body::tabs);

    // A failed reload keeps what was loaded.
    server.enqueue("GET", kDetail, FakeResponse::json(503, {{"detail", "x"}}));
    runTask(screen->_cargar());
    EXPECT_EQ(screen->body(), Body::tabs);
    EXPECT_TRUE(screen->inventario().has_value());
}

} // namespace
