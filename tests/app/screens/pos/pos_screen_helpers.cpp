/*
 * Sets up a small shop for the sale screen tests and drives the screen as a cashier would.
 * Products and presentations wait in vectors until open() flushes them, while branches, registers
 * and categories are stored at once. open() then builds a new state tree and a window that owns
 * the screen, and waits for the first loads; sellOn() chooses the register after that. The helpers
 * for overlays, snacks, keys and sizes work on that window, so they need open() to have run.
 */
#include "pos_screen_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/category_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/pos/pos_screen.h"
#include "app/services/api_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/pos/quick_action_tile.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

void PosScreenFixture::SetUp()
{
    // This switch is global, so TearDown() turns it back for the tests that follow.
    AppTransitions::setAnimationsDisabled(true);
    ASSERT_TRUE(server.listen());
    server.setAuthRequired(false);
    // The server must be listening already, because its address is handed to the service here.
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    fixture.setBusiness(u"abarrotes"_s);
    fixture.addLoggedUser(UserRole::admin);
    // Stand in for the real sheets: they count the call and finish at once, so a test can check
    // that a sheet was asked for without having to close it. open() passes them to the screen.
    sheets.cartSheet = [this](QWidget *) -> QCoro::Task<void> {
        ++cartSheetOpened;
        co_return;
    };
    sheets.scanSheet = [this](QWidget *) -> QCoro::Task<void> {
        ++scanSheetOpened;
        co_return;
    };
}

void PosScreenFixture::putShopBranches()
{
    putBranch(u"b1"_s, u"Centro"_s);
    putBranch(u"b2"_s, u"Norte"_s);
    selectBranch(u"b1"_s);
}

void PosScreenFixture::TearDown()
{
    // The screen before the state tree it watches.
    window.reset();
    state.reset();
    AppTransitions::setAnimationsDisabled(false);
}

void PosScreenFixture::putBranch(const QString &uid, const QString &name)
{
    Branch branch;
    branch.uid = uid;
    branch.name = name;
    store::Database &db = *fixture.localStore->store();
    db.writeTxn([&] { db.collection<Branch>().put(branch); });
}

// With `openedBy` the register gets an open turn, linked both ways: for "r1" the turn is
// "turno-r1", which names the register and is named by its `currentCutId`. Without it the register
// exists but its turn is closed, and the screen refuses to sell on it.
CashRegister PosScreenFixture::putRegister(const QString &uid, const QString &name,
                                           const QString &branch,
                                           const std::optional<QString> &openedBy)
{
    CashRegister r;
    r.uid = uid;
    r.name = name;
    r.branchId = branch;
    store::Database &db = *fixture.localStore->store();
    if (openedBy) {
        CashCut cut;
        cut.uid = u"turno-"_s + uid;
        cut.registerId = uid;
        cut.branchId = branch;
        cut.openedByUserId = *openedBy;
        cut.openedAt = DateTime::now();
        r.currentCutId = cut.uid;
        // The turn is stored before the register, so no stored register points to a turn that is
        // not there yet.
        db.writeTxn([&] { db.collection<CashCut>().put(cut); });
    }
    db.writeTxn([&] { db.collection<CashRegister>().put(r); });
    return r;
}

// Queues a product with one presentation, whose uid is the product's plus "-pz", and returns the
// queued product so a test can still change it. The reference lasts only until the next product is
// queued, which may move the vector's contents, or until flush() empties it.
Product &PosScreenFixture::putProduct(const QString &uid, const QString &name,
                                      const QString &category, const double price,
                                      const QString &barcode)
{
    Product p;
    p.uid = uid;
    p.name = name;
    p.category = category;
    p.stockBalances = {WarehouseStock{u"alm"_s, 10}};
    products.push_back(p);
    ProductPresentation r;
    r.uid = uid + u"-pz"_s;
    r.productUid = uid;
    r.precio = price;
    // An empty barcode leaves the field unset instead of storing an empty code.
    if (!barcode.isEmpty())
        r.barcode = barcode;
    presentations.push_back(r);
    return products.back();
}

void PosScreenFixture::putPresentation(ProductPresentation presentation)
{
    presentations.push_back(std::move(presentation));
}

void PosScreenFixture::putCategory(const QString &name)
{
    Category category;
    // The uid comes from the name, so the same name gives the same uid each time.
    category.uid = Category::uidForName(name);
    category.name = name;
    store::Database &db = *fixture.localStore->store();
    db.writeTxn([&] { db.collection<Category>().put(category); });
}

void PosScreenFixture::flush()
{
    store::Database &db = *fixture.localStore->store();
    // One transaction takes the whole queue, so products and their presentations are stored
    // together.
    db.writeTxn([&] {
        for (Product p : products)
            db.collection<Product>().put(p);
        for (ProductPresentation r : presentations)
            db.collection<ProductPresentation>().put(r);
    });
    // Emptied so that a second open() in the same test does not write the old records over changes
    // made in the store since.
    products.clear();
    presentations.clear();
}

void PosScreenFixture::selectBranch(const QString &uid)
{
    // An empty uid means no selection: the key is removed rather than kept with an empty value.
    if (uid.isEmpty())
        fixture.preferences->remove(BranchProvider::kSelectedBranchKey);
    else
        fixture.preferences->setString(BranchProvider::kSelectedBranchKey, uid);
}

void PosScreenFixture::logInCashier(const QStringList &codes)
{
    QStringList permissions;
    // Callers give the short code; "x" is stored as "usuarios.x".
    for (const QString &code : codes)
        permissions.append(u"usuarios."_s + code);
    fixture.addLoggedUser(UserRole::cashier, u"tienda"_s, permissions);
}

PosScreen &PosScreenFixture::open(const int width, const bool online)
{
    // The catalogue has to be in the store before the new state tree starts to read it.
    flush();
    // On a second open() the old screen must go before the state it refers to is replaced on the
    // next line.
    window.reset();
    state = std::make_unique<AppState>(fixture.services(online), 0);
    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    screen = new PosScreen(*state, sheets, window.get());
    layout->addWidget(screen);
    window->resize(width, 800);
    window->show();
    // Without an active window there is no focus widget, on which key() and the focus checks
    // depend.
    QApplication::setActiveWindow(window.get());
    // A timeout is recorded as a failure but does not stop the test: a fatal assertion needs a
    // function returning void, and this one returns the screen.
    EXPECT_TRUE(waitUntil([this] {
        // A catalogue read in two steps is shown from its first page on.
        const ProductProvider &catalogue = state->products();
        return (!catalogue.isLoading() || catalogue.holdsFirstPageOnly()) &&
               !state->auth().isLoading() && !state->enterprise().isLoading() &&
               !state->cash().isLoading() && state->branches().hasLoaded();
    }));
    return *screen;
}

void PosScreenFixture::sellOn(const QString &registerUid)
{
    state->cart().setSelectedRegister(registerUid);
    // The screen follows the ticket's register at once; a register it may not use is dropped
    // on the next pass of the event loop.
    QCoreApplication::processEvents();
}

AppOverlay *PosScreenFixture::topOverlay() const
{
    const QList<AppOverlay *> open = AppOverlay::openIn(window.get());
    return open.isEmpty() ? nullptr : open.last();
}

AppOverlay *PosScreenFixture::waitForOverlays(const int count)
{
    // The count must match exactly, so one overlay too many fails as well. After a timeout the
    // function still goes on, and its answer may be null.
    EXPECT_TRUE(waitUntil([&] { return AppOverlay::openIn(window.get()).size() == count; }))
        << "overlays: " << AppOverlay::openIn(window.get()).size();
    QCoreApplication::processEvents();
    return topOverlay();
}

// Looks in the topmost overlay only; the answer is null when no overlay is open or no title
// matches exactly.
QuickActionTile *PosScreenFixture::tile(const QString &title) const
{
    AppOverlay *overlay = topOverlay();
    if (!overlay)
        return nullptr;
    for (QuickActionTile *candidate : overlay->findChildren<QuickActionTile *>()) {
        if (candidate->title() == title)
            return candidate;
    }
    return nullptr;
}

QString PosScreenFixture::snack() const
{
    return AppSnackBar::of(window.get())->shownMessage();
}

// Compares the full text and gives false on a timeout. It is met at once if the same message is
// already showing.
bool PosScreenFixture::waitForSnack(const QString &text) const
{
    return waitUntil([&] { return snack() == text; });
}

void PosScreenFixture::answerConfirm(const bool confirm)
{
    AppOverlay *overlay = topOverlay();
    // A failed assertion leaves this helper only; the calling test goes on.
    ASSERT_NE(overlay, nullptr);
    auto *dialog = overlay->findChild<AppConfirmDialog *>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
}

void PosScreenFixture::key(const int key, const Qt::KeyboardModifiers modifiers)
{
    // The key goes where a real one would, to the widget with the focus, and to the screen when
    // nothing has it.
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : screen, Qt::Key(key), modifiers);
}

void PosScreenFixture::resizeTo(const int width)
{
    window->resize(width, 800);
    // Waits on the screen's own width, because the layout may pass on the window's new size later.
    EXPECT_TRUE(waitUntil([&] { return screen->width() == width; }));
    QCoreApplication::processEvents();
}
