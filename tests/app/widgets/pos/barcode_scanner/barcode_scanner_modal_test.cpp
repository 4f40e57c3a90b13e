/*
 * Runs the barcode sheet of the point of sale against a real AppState and store, with a fake
 * camera, a fake reader and a clock that the test moves by hand. A test first stores its products,
 * since open() waits for a non-empty catalogue, and then open() builds the state, the window and
 * the sheet in that order. Codes come in by one of three roads: key presses through wedge(), fake
 * camera pictures, or a direct call of the sheet's handler through scan(). The outcome is read
 * from the cart held by the state and from the texts, focus and recent codes of the sheet.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroFuture>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/barcode_detector/views/barcode_scanner_widget.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/tax_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/pos/barcode_scanner/barcode_scanner_modal.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"
#include "tests/app/barcode_detector/views/scanner_fakes.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/first_page_hold.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
using Origin = BarcodeScannerModal::ScanOrigin;

// Microseconds, like the offsets the tests add to it. The start value itself does not matter, as
// the checks depend on differences.
constexpr qint64 kStart = 1'700'000'000'000'000;
// Half a second between two camera pictures, so four of them span the two seconds of the repeat
// guard.
constexpr qint64 kFrameMicros = 500'000;

// Shared ground for the sheet's tests. The animation switch and the clock hook are global, so the
// constructor sets them and the destructor puts them back. The hook captures this fixture and
// reads `now` at each call, so assigning `now` is enough to move the time.
class ScanSheetTest : public ::testing::Test
{
protected:
    ScanSheetTest()
    {
        AppTransitions::setAnimationsDisabled(true);
        Clock::setForTesting([this] { return now; });
        reader.ready = true;
    }

    // The order matters: the sheet belongs to the window, so its pointer is cleared first, and the
    // window goes before the state its widgets work on. The clock hook captures this object and
    // has to be removed before the members are destroyed.
    ~ScanSheetTest() override
    {
        sheet = nullptr;
        window.reset();
        state.reset();
        Clock::setForTesting(nullptr);
        AppTransitions::setAnimationsDisabled(false);
    }

    // The same store that the AppState gets through shell.services(), so what is put here is what
    // the sheet finds.
    store::Database &db() { return *shell.localStore->store(); }

    // Without a tax id the product carries no tax of its own. Call it before open(), which reads
    // the catalogue.
    void addProduct(const QString &uid, const QString &name, const bool active = true,
                    const std::optional<QString> &taxId = std::nullopt)
    {
        Product product;
        product.uid = uid;
        product.name = name;
        product.isActive = active;
        product.taxId = taxId;
        products(db()).put(product);
    }

    // Marks each presentation as the default one, even when a product gets two. A bulk
    // presentation makes the sheet ask for a weight before it adds a line.
    void addPresentation(const QString &uid, const QString &productUid, const QString &barcode,
                         const double price, const bool active = true, const bool bulk = false)
    {
        ProductPresentation presentation;
        presentation.uid = uid;
        presentation.productUid = productUid;
        presentation.barcode = barcode;
        presentation.precio = price;
        presentation.isActive = active;
        presentation.isBulk = bulk;
        presentation.esPredeterminada = true;
        productPresentations(db()).put(presentation);
    }

    // A small shop: a soda, a bulk cheese, a withdrawn product and one inactive unit.
    void seedCatalogue()
    {
        addProduct(u"refresco"_s, u"Refresco 600 ml"_s);
        addPresentation(u"refresco-pz"_s, u"refresco"_s, u"7501055300075"_s, 18);
        // Inactive unit of an active product: the refusal has to come from the presentation, not
        // from the product.
        addPresentation(u"refresco-caja"_s, u"refresco"_s, u"17501055300072"_s, 200, false);
        addProduct(u"queso"_s, u"Queso Oaxaca"_s);
        addPresentation(u"queso-kg"_s, u"queso"_s, u"2000000000015"_s, 160, true, true);
        addProduct(u"viejo"_s, u"Galletas (descontinuadas)"_s, false);
        // The reverse case: the presentation is active and its product is not.
        addPresentation(u"viejo-pz"_s, u"viejo"_s, u"7500000000011"_s, 10);
        // The code passed from a withdrawn product to a new one.
        addProduct(u"retirado"_s, u"Jabón anterior"_s, false);
        addPresentation(u"retirado-pz"_s, u"retirado"_s, u"7509999999991"_s, 20);
        addProduct(u"nuevo"_s, u"Jabón nuevo"_s);
        // Shares its barcode with the presentation of the withdrawn product above, so a lookup
        // that stopped at the first match could refuse a code that can be sold.
        addPresentation(u"nuevo-pz"_s, u"nuevo"_s, u"7509999999991"_s, 22);
        // A presentation whose product is not in the catalogue.
        addPresentation(u"huerfana"_s, u"sin-producto"_s, u"7508888888888"_s, 5);
    }

    // Builds the state, waits for the catalogue, shows the window and opens the sheet in it. It
    // returns void because the ASSERT macros leave a function with a bare return.
    void open()
    {
        state = std::make_unique<AppState>(shell.services(), 0);
        // A catalogue still loading is accepted once its first page is there; otherwise a test
        // that holds back the later pages could not get past this wait.
        ASSERT_TRUE(waitUntil([this] {
            const ProductProvider &catalogue = state->products();
            return (!catalogue.isLoading() || catalogue.holdsFirstPageOnly()) &&
                   !catalogue.products().empty() && !state->enterprise().isLoading();
        }));
        window = std::make_unique<QWidget>();
        // The sheet is given just the window, so the state has to be installed on it before the
        // sheet opens.
        AppScope::install(window.get(), state.get());
        window->resize(1024, 720);
        window->show();
        BarcodeScannerModalOptions options;
        options.devices = fakeDevices(camera, reader);
        // Stands in for the weight question. It notes who was asked about, then either answers at
        // once with bulkAnswer or, when that is empty, waits on bulkGate until the test finishes
        // it.
        options.bulkQuantity = [this](QWidget *, const ProductPresentation &presentation,
                                      const QString &name) -> QCoro::Task<std::optional<double>> {
            bulkAsked.append(name + u" "_s + presentation.uid);
            if (!bulkAnswer) {
                // A new promise for each question, because a finished one cannot give a second
                // answer.
                bulkGate = std::make_shared<QPromise<std::optional<double>>>();
                bulkGate->start();
                QFuture<std::optional<double>> answer = bulkGate->future();
                co_return co_await answer;
            }
            co_return *bulkAnswer;
        };
        // The coroutine runs to its first suspension inside this call, so the sheet can be found
        // right after it. The task is kept in the fixture because it ends with the sheet, not with
        // open().
        task.emplace(showBarcodeScannerModal(window.get(), std::move(options)));
        sheet = window->findChild<BarcodeScannerModal *>();
        ASSERT_TRUE(sheet);
        // wedge() types into whatever has the focus, so the field must have it before a test
        // begins.
        ASSERT_TRUE(waitUntil([this] { return sheet->codeField()->hasFocus(); }));
    }

    // A USB scanner: the digits, then Enter, each key to whatever has the keyboard then.
    void wedge(const QString &code)
    {
        // The focus is read again for each key, since a key may move it: that is how a scan
        // started on a button can end up in the field.
        for (const QChar c : code) {
            ASSERT_TRUE(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        }
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Handling a code may suspend, so wait until the sheet is idle before the caller looks at
        // the cart.
        ASSERT_TRUE(waitUntil([this] { return !sheet || !sheet->processing(); }));
    }

    // Skips keyboard and camera and hands the code to the sheet's handler with a chosen origin,
    // returning once the handler's task has ended. Do not use it for a code whose answer the test
    // itself still has to give.
    void scan(const QString &code, const Origin origin)
    {
        runTask(sheet->_handleScan(code, origin));
    }

    // Zero stands for a ticket without that line, which spares the callers a null check.
    double quantityOf(const QString &presentationUid)
    {
        const CartItem *line = state->cart().lineFor(presentationUid);
        return line ? line->quantity : 0;
    }

    // Counts every overlay of the window, so it stays false while a list opened from the sheet is
    // up as well.
    bool closed() const { return AppOverlay::openIn(window.get()).isEmpty(); }

    // Declared first and therefore destroyed last: the state and the store reference depend on it.
    ShellFixture shell;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    std::optional<QCoro::Task<void>> task;
    // Borrowed from the window, which owns the sheet.
    BarcodeScannerModal *sheet = nullptr;
    std::shared_ptr<FakeCameraState> camera = std::make_shared<FakeCameraState>();
    FakeReader reader;
    // Stands still unless a test moves it, so two scans in a row happen at the same instant.
    qint64 now = kStart;
    // A weight answers the bulk question at once; an empty value leaves the question open on
    // bulkGate.
    std::optional<double> bulkAnswer = 1.5;
    std::shared_ptr<QPromise<std::optional<double>>> bulkGate;
    QStringList bulkAsked;
};

// Follows typed codes through the focus: the first scan makes the line, later ones raise its
// quantity, and after a scan the field is empty and focused, ready for the next.
TEST_F(ScanSheetTest, AUsbScannerTypingIntoTheSheetAddsTheLineEachTime)
{
    seedCatalogue();
    open();
    EXPECT_EQ(sheet->codeField()->placeholderText(), u"Escáner USB o captura manual…"_s);
    wedge(u"7501055300075"_s);
    const CartItem *line = state->cart().lineFor(u"refresco-pz"_s);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->quantity, 1);
    EXPECT_EQ(line->productPrice, 18);
    EXPECT_EQ(sheet->lastAddedText(), u"Último agregado: Refresco 600 ml x1"_s);
    EXPECT_TRUE(sheet->codeField()->text().isEmpty());
    EXPECT_TRUE(sheet->codeField()->hasFocus());

    // The same code typed again at once adds it again: typed codes have no repeat guard. Spaces
    // around it are trimmed.
    QTest::keyClicks(sheet->codeField(), u"  7501055300075 "_s);
    QTest::keyClick(sheet->codeField(), Qt::Key_Return);
    // Checked with no wait: a known code of a product sold by the piece is dealt with inside the
    // key press.
    EXPECT_EQ(quantityOf(u"refresco-pz"_s), 2);
    EXPECT_EQ(sheet->lastAddedText(), u"Último agregado: Refresco 600 ml x2"_s);

    // With the keyboard on a control of the sheet, the scanner's keys still reach the field.
    sheet->modeButton()->setFocus();
    wedge(u"7501055300075"_s);
    EXPECT_EQ(quantityOf(u"refresco-pz"_s), 3);
    EXPECT_FALSE(closed());
}

// While only the first page of a large catalogue is read, a code of a product in it is added at
// once and one of a product beyond it once the rest is read, never refused.
TEST_F(ScanSheetTest, ACodeBeyondTheFirstPageIsAddedOnceTheRestIsRead)
{
    seedCatalogue();
    // Has to be in place before open(), which starts the reading of the catalogue.
    FirstPageHold hold(1);
    open();
    // Proves the premise: were the whole catalogue read by now, the rest of the test would show
    // nothing.
    ASSERT_TRUE(state->products().holdsFirstPageOnly());
    wedge(u"7501055300075"_s);
    EXPECT_EQ(quantityOf(u"refresco-pz"_s), 1);

    // Typed without wedge(), whose last step waits for the sheet to be idle; that cannot happen
    // before the hold is released.
    QTest::keyClicks(sheet->codeField(), u"7509999999991"_s);
    QTest::keyClick(sheet->codeField(), Qt::Key_Return);
    EXPECT_TRUE(sheet->processing());
    EXPECT_EQ(quantityOf(u"nuevo-pz"_s), 0);
    hold.release();
    ASSERT_TRUE(waitUntil([this] { return !sheet->processing(); }));
    EXPECT_EQ(quantityOf(u"nuevo-pz"_s), 1);
    EXPECT_EQ(state->cart().lineFor(u"nuevo-pz"_s)->productPrice, 22);
    // No message either: the code was waited for, not refused first and added later.
    EXPECT_FALSE(sheet->errorText());
}

TEST_F(ScanSheetTest, TheCameraHoldingACodeAddsItOnceEveryTwoSeconds)
{
    seedCatalogue();
    // A picture every 500 ms of the shop's clock, the same code in every one.
    camera->repeat = fakePicture(u"7501055300075"_s);
    // Time moves with the pictures and not with the wall clock, so the result does not depend on
    // how fast the test runs.
    camera->onPicture = [this] { now += kFrameMicros; };
    open();
    // Pictures at 0.5, 1.0 … 2.5 s: taken at 0.5 s and again at 2.5 s.
    ASSERT_TRUE(waitUntil([this] { return camera->pictures >= 5; }));
    // Pictures that slip in before this line do no harm: after the one taken at 2.5 s the guard
    // ignores those up to 4.0 s, and the next to count would be the ninth, at 4.5 s.
    camera->repeat.clear();
    settleEvents();
    EXPECT_EQ(quantityOf(u"refresco-pz"_s), 2);
    EXPECT_EQ(sheet->lastAddedText(), u"Último agregado: Refresco 600 ml x2"_s);
    // Taken twice, listed once.
    EXPECT_EQ(sheet->recentCodes(), QStringList{u"7501055300075"_s});
    EXPECT_FALSE(closed());
}

// Walks the two second guard along its edges with exact times, calling the handler directly.
TEST_F(ScanSheetTest, TheRepeatGuardOnTheShopsClock)
{
    seedCatalogue();
    reader.ready = true;
    // With no camera running, the steps below are the only source of codes.
    camera->openFailure = u"No cameras available"_s;
    open();
    const QString code = u"7501055300075"_s;
    // One scan at a time counted from kStart, with the running total expected after it.
    struct Step
    {
        qint64 atMicros;
        Origin origin;
        double quantityAfter;
    };
    // A typed code also starts the guard; an ignored read does not restart it.
    const std::vector<Step> steps = {
        {0, Origin::manual, 1},         {1'000'000, Origin::camera, 1},
        {1'999'999, Origin::camera, 1}, {2'000'000, Origin::camera, 2},
        {2'100'000, Origin::manual, 3}, {3'000'000, Origin::camera, 3},
        {4'100'000, Origin::camera, 4},
    };
    // The read at 1'999'999 is ignored and the one at 2'000'000 counts, so the limit is inclusive.
    // The typed code at 2'100'000 adds and moves the guard; the read at 3'000'000 is 0.9 s later
    // and is ignored. At 4'100'000 exactly two seconds have passed since the typed code. Had the
    // ignored read restarted the guard, the total would stay at 3.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.atMicros);
        now = kStart + step.atMicros;
        scan(code, step.origin);
        EXPECT_EQ(quantityOf(u"refresco-pz"_s), step.quantityAfter);
    }
}

// Runs in the one by one mode, where a camera read that adds a line closes the sheet. Staying open
// is therefore a result of the refusal and not of the mode.
TEST_F(ScanSheetTest, CodesThatAddNothingSaySoAndKeepTheSheetOpen)
{
    seedCatalogue();
    open();
    static_cast<QToolButton *>(sheet->modeButton())->click();
    ASSERT_FALSE(sheet->continuous());
    struct Case
    {
        QString code;
        Origin origin;
        QString message;
    };
    const std::vector<Case> cases = {
        {u"0000000000000"_s, Origin::camera, u"Código no registrado: 0000000000000"_s},
        // Case matters: the code is compared exactly.
        {u"7501055300075 x"_s, Origin::manual, u"Código no registrado: 7501055300075 x"_s},
        {u"7508888888888"_s, Origin::camera, u"Código no registrado: 7508888888888"_s},
        {u"7500000000011"_s, Origin::camera, u"Producto inactivo: 7500000000011"_s},
        {u"17501055300072"_s, Origin::manual, u"Producto inactivo: 17501055300072"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.code));
        scan(c.code, c.origin);
        EXPECT_EQ(sheet->errorText(), c.message);
        // The refused code stays in the field, where the cashier can correct it.
        EXPECT_EQ(sheet->codeField()->text(), c.code);
        EXPECT_FALSE(sheet->processing());
        EXPECT_FALSE(closed());
        // Refused codes are remembered too.
        EXPECT_EQ(sheet->recentCodes().first(), c.code);
    }
    EXPECT_TRUE(state->cart().items().empty());
    EXPECT_TRUE(sheet->lastAddedText().isEmpty());
    // A blank code changes nothing at all.
    scan(u"   "_s, Origin::manual);
    // The message of the last refusal is still there, so a blank code is turned away before the
    // old message is cleared.
    EXPECT_EQ(sheet->errorText(), cases.back().message);
    // A code moved from a withdrawn product to a new one finds the new one.
    scan(u"7509999999991"_s, Origin::manual);
    EXPECT_EQ(quantityOf(u"nuevo-pz"_s), 1);
    // A code that adds a line clears the message left by the refusals.
    EXPECT_FALSE(sheet->errorText());
}

// In the one by one mode the origin decides: the typed code adds and stays, the camera's read adds
// and closes.
TEST_F(ScanSheetTest, OneByOneATypedCodeStaysAndACameraReadCloses)
{
    seedCatalogue();
    open();
    static_cast<QToolButton *>(sheet->modeButton())->click();
    EXPECT_EQ(sheet->modeButton()->text(), u"Uno a uno"_s);
    wedge(u"7501055300075"_s);
    EXPECT_FALSE(closed());
    camera->queued = {fakePicture(u"7501055300075"_s)};
    // Moves past the guard that the typed code has just started; without it the picture of the
    // same code would be ignored and the sheet would not close.
    now += 3'000'000;
    ASSERT_TRUE(waitUntil([this] { return closed(); }));
    // The cart belongs to the state, so it can still be read after the sheet has closed.
    EXPECT_EQ(quantityOf(u"refresco-pz"_s), 2);
    // The sheet's state does not outlive it.
    ASSERT_TRUE(waitUntil([this] { return task->isReady(); }));
}

TEST_F(ScanSheetTest, ABulkCodeAsksTheWeight)
{
    seedCatalogue();
    open();
    scan(u"2000000000015"_s, Origin::manual);
    EXPECT_EQ(bulkAsked, QStringList{u"Queso Oaxaca queso-kg"_s});
    // The weight given is the quantity of the line, while the price stays the one per unit.
    EXPECT_EQ(quantityOf(u"queso-kg"_s), 1.5);
    EXPECT_EQ(state->cart().lineFor(u"queso-kg"_s)->productPrice, 160);

    // Cancelled: nothing added, nothing said; a code arriving meanwhile is dropped unremembered.
    bulkAnswer.reset();
    // Kept as a task instead of going through scan(), which would wait for an answer that this
    // test gives further down.
    QCoro::Task<void> pending = sheet->_handleScan(u"2000000000015"_s, Origin::manual);
    // The gate exists once the question has been asked, so from here on the handler is known to be
    // waiting.
    ASSERT_TRUE(waitUntil([this] { return bulkGate != nullptr; }));
    EXPECT_TRUE(sheet->processing());
    scan(u"7501055300075"_s, Origin::manual);
    EXPECT_EQ(quantityOf(u"refresco-pz"_s), 0);
    EXPECT_FALSE(sheet->recentCodes().contains(u"7501055300075"_s));
    // An empty result is a cancelled question. The awaiting side resumes on finish(), so both
    // calls are needed.
    bulkGate->addResult(std::nullopt);
    bulkGate->finish();
    runTask(std::move(pending));
    EXPECT_FALSE(sheet->processing());
    EXPECT_FALSE(sheet->errorText());
    // Still the weight of the first scan.
    EXPECT_EQ(quantityOf(u"queso-kg"_s), 1.5);
    EXPECT_FALSE(closed());
}

TEST_F(ScanSheetTest, TheLineTakesTheScansTax)
{
    Tax iva;
    iva.uid = u"iva"_s;
    iva.percentage = 16;
    taxs(db()).put(iva);
    // Prices are taken as being without tax, so 16 % of 50 gives the 8 checked below. Set before
    // open(), which builds the providers.
    shell.preferences->setBool(EnterpriseProvider::kPricesIncludeTaxKey, false);
    addProduct(u"aceite"_s, u"Aceite 1 l"_s, true, u"iva"_s);
    addPresentation(u"aceite-pz"_s, u"aceite"_s, u"7501000000001"_s, 50);
    open();
    wedge(u"7501000000001"_s);
    const CartItem *line = state->cart().lineFor(u"aceite-pz"_s);
    ASSERT_TRUE(line);
    // A line without tax would read as -1 and fail the comparison.
    EXPECT_DOUBLE_EQ(line->taxAmount.value_or(-1), 8);
}

// Unregistered codes serve here, since the list remembers them as well and the cart stays out of
// the way.
TEST_F(ScanSheetTest, RecentCodesKeepTheLastTenAndScanAgainFromTheList)
{
    seedCatalogue();
    open();
    for (int i = 0; i < 11; ++i)
        scan(u"CODE-%1"_s.arg(i), Origin::manual);
    // Eleven codes went in, CODE-0 to CODE-10, and the oldest fell out.
    ASSERT_EQ(sheet->recentCodes().size(), 10);
    EXPECT_EQ(sheet->recentCodes().first(), u"CODE-10"_s);
    EXPECT_FALSE(sheet->recentCodes().contains(u"CODE-0"_s));
    // A code already listed moves to the front and is not entered twice.
    scan(u"CODE-4"_s, Origin::manual);
    EXPECT_EQ(sheet->recentCodes().first(), u"CODE-4"_s);
    EXPECT_EQ(sheet->recentCodes().count(u"CODE-4"_s), 1);
    scan(u"7501055300075"_s, Origin::manual);

    // The list, newest first; a tap scans the code again and closes the list.
    sheet->recentButton()->click();
    QList<QAbstractButton *> rows;
    // Collected again on each try, because the rows are made after the click.
    ASSERT_TRUE(waitUntil([&] {
        rows = window->findChildren<QAbstractButton *>(u"recentCodeRow"_s);
        return rows.size() == 10;
    }));
    EXPECT_EQ(rows.first()->accessibleName(), u"7501055300075"_s);
    rows.first()->click();
    // The clock has not moved since the first scan of this code, so a tap on the list is not held
    // back by the repeat guard.
    ASSERT_TRUE(waitUntil([this] { return quantityOf(u"refresco-pz"_s) == 2; }));
    // One overlay left: the list has closed and the sheet is still open.
    EXPECT_EQ(AppOverlay::openIn(window.get()).size(), 1);
    EXPECT_TRUE(sheet->codeField()->hasFocus());
}

TEST_F(ScanSheetTest, WithoutACameraTheSheetSaysSoAndStillTakesCodes)
{
    seedCatalogue();
    // Set before open(), because the camera is started along with the sheet.
    camera->openFailure = u"No cameras available"_s;
    open();
    // The failure arrives after the sheet is shown, hence the wait.
    ASSERT_TRUE(waitUntil([this] { return sheet->scanner()->errorMessage().has_value(); }));
    EXPECT_EQ(*sheet->scanner()->errorMessage(),
              u"Camera initialization failed: Exception: No cameras available"_s);
    EXPECT_TRUE(sheet->codeField()->hasFocus());
    wedge(u"7501055300075"_s);
    EXPECT_EQ(quantityOf(u"refresco-pz"_s), 1);
    sheet->closeButton()->click();
    EXPECT_TRUE(waitUntil([this] { return closed(); }));
}

TEST_F(ScanSheetTest, EscapeClosesTheSheet)
{
    seedCatalogue();
    open();
    QTest::keyClick(sheet->codeField(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return closed(); }));
    // Whoever awaits the sheet must get control back when it is closed by the keyboard.
    EXPECT_TRUE(waitUntil([this] { return task->isReady(); }));
}

} // namespace
