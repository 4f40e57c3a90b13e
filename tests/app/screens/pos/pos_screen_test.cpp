#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/theme/app_theme.h"
#include "app/providers/cart_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/product_repository.h"
#include "app/screens/pos/pos_screen.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/pos/catalogue_grid.h"
#include "app/widgets/pos/category_pills.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "app/widgets/pos/pos_empty_state.h"
#include "app/widgets/pos/pos_product_list_item.h"
#include "app/widgets/pos/pos_tocable.h"
#include "app/widgets/pos/product_card.h"
#include "app/widgets/pos/sugeridos_pos.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_scaffold.h"
#include "pos_screen_helpers.h"
#include "tests/support/first_page_hold.h"
#include "tests/support/run_task.h"
#include "tests/support/timed_keys.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Counts the paints of the widgets it watches, and gathers what they painted.
class PaintCounter final : public QObject
{
public:
    int count = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

class PosScreenTest : public PosScreenFixture
{
protected:
    // A grocery selling on "r1" (its turn open by the administrator).
    PosScreen &openSelling(const int width = 1280)
    {
        putShopBranches();
        putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
        putProduct(u"p1"_s, u"Tabco"_s, u"Botanas"_s, 15);
        putProduct(u"p2"_s, u"Leche"_s, u"Lácteos"_s, 27, u"XABC1"_s);
        putProduct(u"p3"_s, u"Agua"_s, u"Bebidas"_s, 12, u"750100"_s);
        PosScreen &pos = open(width);
        sellOn(u"r1"_s);
        return pos;
    }

    // The names on the cells in view; none while the empty state shows.
    QStringList shownNames() const
    {
        QStringList names;
        if (screen->filteredProducts().empty())
            return names;
        for (const auto &[index, cell] : screen->productsGrid()->builtCells()) {
            if (auto *card = qobject_cast<ProductCard *>(cell))
                names.append(card->title());
            else if (auto *row = qobject_cast<PosProductListItem *>(cell))
                names.append(row->name());
        }
        return names;
    }
    void type(const QString &text)
    {
        screen->searchField()->clear();
        QTest::keyClicks(screen->searchField(), text);
    }
};

TEST_F(PosScreenTest, LayoutByWindowWidth)
{
    // From a middle width: a wide window's side navigation keeps it from shrinking at once.
    openSelling(800);
    struct Case
    {
        int width;
        bool compact;
        int columns;
    };
    const Case cases[] = {
        {599, true, 2}, {600, false, 2}, {601, false, 4}, {1024, false, 4}, {1025, false, 5}};
    for (const Case &c : cases) {
        resizeTo(c.width);
        EXPECT_EQ(screen->scaffold()->form() == AppScaffold::Form::compact, c.compact) << c.width;
        EXPECT_EQ(screen->productsGrid()->columns(), c.columns) << c.width;
        // The branch and register button stands in the search row on wide windows only.
        EXPECT_EQ(screen->branchRegisterButton() != nullptr, !c.compact) << c.width;
    }
    // Compact: the floating cart button follows the ticket.
    for (const int width : {800, 599}) {
        resizeTo(width);
    }
    EXPECT_FALSE(screen->cartFab()->isVisible()); // nothing in the ticket yet
    // The app bar's storefront action names the branch and register.
    ASSERT_TRUE(waitUntil([this] { return !screen->scaffold()->topBarActionButtons().isEmpty(); }));
    EXPECT_TRUE(waitUntil([this] {
        return screen->scaffold()->topBarActionButtons().front()->toolTip() ==
               u"Sucursal y caja: Centro · Caja 1"_s;
    }));
    state->cart().addItem(Product{}, ProductPresentation{}, 1);
    EXPECT_TRUE(screen->cartFab()->isVisible());
}

TEST_F(PosScreenTest, BlockedStatesSayWhatIsMissing)
{
    // A company without branches yet.
    open();
    ASSERT_TRUE(screen->isBlocked());
    EXPECT_EQ(screen->blockedState()->title(), u"Sucursal no seleccionada"_s);
    EXPECT_EQ(screen->blockedState()->message(),
              u"Selecciona una sucursal activa en la barra superior para cargar el catálogo de "
              "productos."_s);
    EXPECT_EQ(screen->blockedState()->actionButton()->text(), u"Seleccionar sucursal y caja"_s);

    // A register of another branch is dropped after the frame: "Caja no seleccionada".
    putShopBranches();
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s);
    putRegister(u"rn"_s, u"Caja Norte"_s, u"b2"_s, u"u-0"_s);
    open();
    sellOn(u"rn"_s);
    ASSERT_TRUE(waitUntil([this] { return !state->cart().selectedRegisterId(); }));
    EXPECT_EQ(screen->blockedState()->title(), u"Caja no seleccionada"_s);
    EXPECT_EQ(screen->blockedState()->message(),
              u"Selecciona una caja registradora activa en la barra superior para iniciar las "
              "operaciones."_s);
    EXPECT_EQ(screen->blockedState()->actionButton()->text(), u"Seleccionar caja"_s);

    sellOn(u"r1"_s);
    EXPECT_EQ(screen->blockedState()->title(), u"Turno cerrado"_s);
    EXPECT_EQ(
        screen->blockedState()->message(),
        u"El turno de la caja \"Caja 1\" está cerrado. Abre el turno para vender productos."_s);
    // Its action opens the cash actions menu of that register.
    QTest::mouseClick(screen->blockedState()->actionButton(), Qt::LeftButton);
    AppOverlay *menu = waitForOverlays(1);
    EXPECT_NE(tile(u"Abrir turno"_s), nullptr);
    menu->finish();
}

TEST_F(PosScreenTest, ShortcutsAreInertWhileBlocked)
{
    putShopBranches();
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s);
    open();
    sellOn(u"r1"_s);
    state->cart().addItem(Product{}, ProductPresentation{}, 1);
    ASSERT_TRUE(screen->isBlocked());
    screen->blockedState()->setFocus();
    for (const auto &[code, mods] :
         std::vector<std::pair<int, Qt::KeyboardModifiers>>{{Qt::Key_F, Qt::ControlModifier},
                                                            {Qt::Key_K, Qt::ControlModifier},
                                                            {Qt::Key_F8, Qt::NoModifier},
                                                            {Qt::Key_F9, Qt::NoModifier},
                                                            {Qt::Key_F6, Qt::NoModifier},
                                                            {Qt::Key_Escape, Qt::NoModifier}})
        key(code, mods);
    QCoreApplication::processEvents();
    EXPECT_TRUE(AppOverlay::openIn(window.get()).isEmpty());
    EXPECT_EQ(cartSheetOpened + scanSheetOpened, 0);
}

TEST_F(PosScreenTest, ShortcutsWhileSelling)
{
    openSelling();
    type(u"leche"_s);
    screen->productsGrid()->setFocus();
    key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(screen->searchField()->hasFocus()); // exact modifiers only
    key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(screen->searchField()->hasFocus());
    EXPECT_EQ(screen->searchField()->selectedText(), u"leche"_s);
    screen->productsGrid()->setFocus();
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(screen->searchField()->selectedText(), u"leche"_s);

    // Esc clears the search, F9 needs a ticket with items, F8 opens the scan sheet.
    key(Qt::Key_Escape);
    EXPECT_EQ(screen->query(), QString());
    EXPECT_EQ(shownNames().size(), 3);
    key(Qt::Key_F9);
    EXPECT_EQ(cartSheetOpened, 0);
    state->cart().addItem(Product{}, ProductPresentation{}, 1);
    key(Qt::Key_F9);
    EXPECT_EQ(cartSheetOpened, 1);
    screen->productsGrid()->setFocus();
    key(Qt::Key_F8);
    EXPECT_EQ(scanSheetOpened, 1);
    // Closed, the sheet gives the focus back to the search.
    EXPECT_TRUE(screen->searchField()->hasFocus());
    key(Qt::Key_F6);
    AppOverlay *held = waitForOverlays(1);
    EXPECT_NE(held->findChild<QWidget *>(u"HeldTicketsList"_s), nullptr);
    // Keys inside a sheet are the sheet's: Esc closes it, the search keeps its text.
    screen->searchField()->setText(u"x"_s);
    held->setFocus();
    QTest::keyClick(held, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return AppOverlay::openIn(window.get()).isEmpty(); }));
    EXPECT_EQ(screen->query(), u"x"_s);
}

TEST_F(PosScreenTest, SearchMatchesNamesAndAnyPartOfABarcode)
{
    openSelling();
    type(u"abc"_s);
    EXPECT_EQ(shownNames(), QStringList({u"Tabco"_s, u"Leche"_s}));
    EXPECT_TRUE(screen->clearSearchAction()->isVisible());
    type(u"ABC1"_s);
    EXPECT_EQ(shownNames(), QStringList({u"Leche"_s}));
    type(u"nada"_s);
    EXPECT_EQ(screen->productsEmptyState()->title(), u"No se encontraron productos"_s);
    // Enter with no match does nothing.
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    EXPECT_TRUE(state->cart().items().empty());
    screen->clearSearchAction()->trigger();
    EXPECT_EQ(shownNames().size(), 3);
    EXPECT_FALSE(screen->clearSearchAction()->isVisible());
}

TEST_F(PosScreenTest, EnterAddsTheFirstMatchAndLeavesTheTextSelected)
{
    openSelling();
    type(u"75010"_s);
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    ASSERT_EQ(state->cart().items().size(), 1u);
    EXPECT_EQ(state->cart().items()[0].productId, u"p3"_s);
    EXPECT_EQ(state->cart().items()[0].productPrice, 12);
    EXPECT_TRUE(screen->searchField()->hasFocus());
    EXPECT_EQ(screen->searchField()->selectedText(), u"75010"_s);
    // The next code a scanner types replaces it.
    QTest::keyClicks(screen->searchField(), u"Tab"_s);
    EXPECT_EQ(screen->query(), u"Tab"_s);
}

TEST_F(PosScreenTest, InactiveProductsAreNotOffered)
{
    putProduct(u"off"_s, u"Leche vieja"_s).isActive = false;
    putProduct(u"solo-off"_s, u"Leche de caja"_s);
    presentations.back().isActive = false;
    // An active product keeps only its active presentation's barcode.
    putProduct(u"dos"_s, u"Crema"_s, {}, 30, u"111"_s);
    ProductPresentation old;
    old.uid = u"dos-viejo"_s;
    old.productUid = u"dos"_s;
    old.barcode = u"222"_s;
    old.isActive = false;
    putPresentation(old);
    openSelling();
    type(u"leche"_s);
    EXPECT_EQ(shownNames(), QStringList({u"Leche"_s}));
    type(u"222"_s);
    EXPECT_TRUE(shownNames().isEmpty());
    type(u"111"_s);
    EXPECT_EQ(shownNames(), QStringList({u"Crema"_s}));
    // A suggestion or a stale tap naming an inactive product adds nothing.
    runTask(screen->_addProductToCart(u"off"_s));
    EXPECT_TRUE(state->cart().items().empty());
    EXPECT_TRUE(waitForSnack(u"Leche vieja no tiene presentaciones vendibles."_s));
}

// After a sale the sold products are read again where they stood. The search prepared before
// stays while their names, codes and categories are the same, and follows them when not.
TEST_F(PosScreenTest, TheSearchFollowsProductsReadAgain)
{
    openSelling();
    type(u"le"_s);
    EXPECT_EQ(shownNames(), QStringList({u"Leche"_s}));
    LocalProductRepository repository(*fixture.localStore->store());
    const auto reload = [&](const std::function<void(Product &)> &change) {
        Product stored = *repository.getProductByUid(u"p2"_s);
        change(stored);
        repository.saveProduct(stored);
        runTask(state->products().reloadProducts({u"p2"_s}));
    };
    reload([](Product &p) { p.stockBalances = {WarehouseStock{u"alm"_s, 3}}; });
    EXPECT_EQ(shownNames(), QStringList({u"Leche"_s}));
    reload([](Product &p) {
        p.name = u"Crema"_s;
        p.category = u"Bebidas"_s;
    });
    EXPECT_TRUE(shownNames().isEmpty());
    type(u"crema"_s);
    EXPECT_EQ(shownNames(), QStringList({u"Crema"_s}));
    EXPECT_EQ(screen->categories(), QStringList({u"Todos"_s, u"Bebidas"_s, u"Botanas"_s}));
}

// Emptying the ticket folds the cart band away and the grid grows at its foot: a card that keeps
// its place is not painted again, nor the search row, nor the gaps between the cards, nor the
// surfaces behind the page; only the rows the grid uncovers.
TEST_F(PosScreenTest, EmptyingTheTicketPaintsOnlyWhatTheGridUncovers)
{
    putShopBranches();
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
    for (int i = 0; i < 40; ++i)
        putProduct(u"p%1"_s.arg(i, 2, 10, QChar(u'0')), u"Producto %1"_s.arg(i));
    open(1280);
    sellOn(u"r1"_s);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    state->cart().addItem(Product{}, ProductPresentation{}, 1);
    ASSERT_TRUE(waitUntil([this] { return screen->cartBand()->height() > 0; }));
    CatalogueGrid *grid = screen->productsGrid();
    QWidget *viewport = grid->viewport();
    QCoreApplication::processEvents();

    const int before = viewport->height();
    std::vector<std::unique_ptr<PaintCounter>> whole;
    std::vector<std::unique_ptr<PaintCounter>> cut;
    for (const auto &[index, cell] : grid->builtCells()) {
        auto &counters = cell->geometry().bottom() < before ? whole : cut;
        counters.push_back(std::make_unique<PaintCounter>());
        cell->installEventFilter(counters.back().get());
        for (QWidget *part : cell->findChildren<QWidget *>())
            part->installEventFilter(counters.back().get());
    }
    ASSERT_FALSE(whole.empty());
    ASSERT_FALSE(cut.empty());
    PaintCounter searchPainted;
    screen->searchField()->installEventFilter(&searchPainted);
    // Nor are the category chips, which keep their place above the grid (the pointer is away
    // from them: a chip it enters or leaves is painted for that).
    QCursor::setPos(window->mapToGlobal(QPoint(-100, -100)));
    QCoreApplication::processEvents();
    PaintCounter pillsPainted;
    for (QWidget *part : screen->categoryPills()->findChildren<QWidget *>())
        part->installEventFilter(&pillsPainted);
    PaintCounter behindPainted;
    screen->installEventFilter(&behindPainted);
    PaintCounter gapsPainted;
    viewport->installEventFilter(&gapsPainted);

    state->cart().clear();
    ASSERT_TRUE(waitUntil([&] { return viewport->height() > before; }));
    ASSERT_TRUE(waitUntil([&] { return cut.front()->count > 0; }));
    QCoreApplication::processEvents();
    for (const auto &counter : whole)
        EXPECT_EQ(counter->count, 0);
    EXPECT_EQ(searchPainted.count, 0);
    EXPECT_EQ(pillsPainted.count, 0);
    for (const auto &counter : cut)
        EXPECT_GT(counter->count, 0);
    const QRect kept(viewport->mapTo(screen, QPoint()), QSize(viewport->width(), before));
    EXPECT_TRUE((behindPainted.painted & kept).isEmpty());
    EXPECT_GE(gapsPainted.painted.boundingRect().top(), before);
    // What the window shows there, chips and scroll bar included, is what a fresh paint of it
    // gives.
    const QRect area = QRect(screen->categoryPills()->mapTo(window.get(), QPoint()), QSize(1, 1))
                           .united(QRect(grid->mapTo(window.get(), QPoint()), grid->size()));
    const QImage shown = window->screen()
                             ->grabWindow(window->winId())
                             .toImage()
                             .copy(area)
                             .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, window->grab(area).toImage().convertToFormat(QImage::Format_RGB32));

    // The look switched while the screen is open (as the program applies it): the cards paint the
    // page behind their corners in the new look, as a fresh paint does.
    const auto onScreen = [&] {
        return window->screen()
            ->grabWindow(window->winId())
            .toImage()
            .copy(area)
            .convertToFormat(QImage::Format_RGB32);
    };
    QImage previous = onScreen();
    for (const bool dark : {true, false}) {
        AppTheme::apply(AppTheme::forDark(dark));
        EXPECT_TRUE(waitUntil([&] {
            return onScreen() == window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        })) << dark;
        EXPECT_NE(onScreen(), previous) << dark;
        previous = onScreen();
    }
}

// A large catalogue is read for the search a slice per turn of the event loop. A slice that finds
// products past the cells in view leaves those cells as they were (not bound again, not
// repainted), and a key waiting when the next slice is due is answered before it.
TEST_F(PosScreenTest, TheSearchsPreparationGivesWayToWhatIsShownAndToKeys)
{
    const std::size_t limit = PosScreen::setSearchSliceLimit(4);
    putShopBranches();
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
    for (int i = 0; i < 160; ++i)
        putProduct(u"p%1"_s.arg(i, 3, 10, QChar(u'0')), u"Producto %1"_s.arg(i));
    open();
    sellOn(u"r1"_s);
    CatalogueGrid *grid = screen->productsGrid();
    const auto slice = [this] {
        QCoreApplication::sendPostedEvents(screen, PosScreen::searchSliceEvent());
        QCoreApplication::processEvents();
    };
    // Until the cells in view are filled and the grid scrolls.
    while (!screen->searchPrepared() &&
           grid->count() <= int(grid->builtCells().size()) + 2 * grid->columns())
        slice();
    ASSERT_FALSE(screen->searchPrepared());

    const std::vector<std::pair<int, QWidget *>> cells = grid->builtCells();
    PaintCounter painted;
    for (const auto &[index, cell] : cells) {
        cell->installEventFilter(&painted);
        for (QWidget *part : cell->findChildren<QWidget *>())
            part->installEventFilter(&painted);
    }
    const int count = grid->count();
    slice();
    EXPECT_GT(grid->count(), count);
    EXPECT_EQ(grid->builtCells(), cells);
    EXPECT_EQ(painted.count, 0);
    ASSERT_FALSE(screen->searchPrepared());

    // A key posted while a slice waits: its search looks at what was read before that slice.
    const std::size_t read = screen->filteredProducts().size();
    std::optional<std::size_t> foundWhenAnswered;
    QObject::connect(screen->searchField(), &QLineEdit::textChanged, screen,
                     [&] { foundWhenAnswered = screen->filteredProducts().size(); });
    QCoreApplication::postEvent(screen->searchField(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, u"p"_s));
    QCoreApplication::processEvents();
    EXPECT_EQ(foundWhenAnswered, read);
    EXPECT_GT(screen->filteredProducts().size(), read);
    // The rest is read on; the search finds every product.
    EXPECT_TRUE(waitUntil([this] { return screen->searchPrepared(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->filteredProducts().size(), 160u);
    PosScreen::setSearchSliceLimit(limit);
}

// The categories are gathered by the search's preparation: the pills keep the first list (of
// what was read first) until every product is read, then show every product's category.
TEST_F(PosScreenTest, ThePillsOfACatalogueReadInSlicesComeOnceItIsRead)
{
    const std::size_t limit = PosScreen::setSearchSliceLimit(4);
    putShopBranches();
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
    QStringList all = {u"Todos"_s};
    for (int i = 0; i < 40; ++i) {
        const QString category = u"Cat %1"_s.arg(i, 2, 10, QChar(u'0'));
        putProduct(u"p%1"_s.arg(i, 2, 10, QChar(u'0')), u"Producto %1"_s.arg(i), category);
        all.append(category);
    }
    open();
    sellOn(u"r1"_s);
    ASSERT_FALSE(screen->searchPrepared());
    const QStringList first = screen->categories();
    EXPECT_EQ(first, all.mid(0, 5));
    QCoreApplication::sendPostedEvents(screen, PosScreen::searchSliceEvent());
    ASSERT_FALSE(screen->searchPrepared());
    EXPECT_EQ(screen->categories(), first);
    EXPECT_TRUE(waitUntil([this] { return screen->searchPrepared(); }));
    EXPECT_EQ(screen->categories(), all);
    EXPECT_EQ(screen->categoryPills()->chip(40)->text(), u"Cat 39"_s);
    PosScreen::setSearchSliceLimit(limit);
}

// The products a sale wrote are read again where they stood: the grid stays as the cashier left
// it (the same cells, scrolled where it was), with no loader between.
TEST_F(PosScreenTest, ASalesReloadLeavesTheGridWhereItWas)
{
    putShopBranches();
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
    for (int i = 0; i < 60; ++i)
        putProduct(u"p%1"_s.arg(i, 2, 10, QChar(u'0')), u"Producto %1"_s.arg(i));
    open();
    sellOn(u"r1"_s);
    CatalogueGrid *grid = screen->productsGrid();
    ASSERT_TRUE(waitUntil([this] { return screen->showsWholeCatalogue(); }));
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    const int scrolled = grid->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    const std::vector<std::pair<int, QWidget *>> cells = grid->builtCells();

    bool loaderShown = false;
    QObject::connect(&state->products(), &ProductProvider::changed, screen,
                     [&] { loaderShown = loaderShown || !grid->isVisibleTo(window.get()); });
    LocalProductRepository repository(*fixture.localStore->store());
    Product sold = *repository.getProductByUid(u"p30"_s);
    sold.stockBalances = {WarehouseStock{u"alm"_s, 3}};
    repository.saveProduct(sold);
    runTask(state->products().reloadProducts({u"p30"_s}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(loaderShown);
    EXPECT_EQ(grid->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(grid->builtCells(), cells);
}

// A sale reads its products again: the screen follows the read once, when its products are in,
// not also when it starts (each time binds every card in view on the event loop, between
// "Cobrar" and the receipt).
TEST_F(PosScreenTest, ASalesReloadIsFollowedOnceWithItsProducts)
{
    openSelling();
    ASSERT_TRUE(waitUntil([this] { return screen->showsWholeCatalogue(); }));
    QCoreApplication::processEvents();
    const auto cardOf = [this](const QString &title) -> ProductCard * {
        for (const auto &[index, cell] : screen->productsGrid()->builtCells()) {
            auto *card = qobject_cast<ProductCard *>(cell);
            if (card && card->title() == title)
                return card;
        }
        return nullptr;
    };
    ASSERT_NE(cardOf(u"Leche"_s), nullptr);
    LocalProductRepository repository(*fixture.localStore->store());
    Product sold = *repository.getProductByUid(u"p2"_s);
    sold.stockBalances = {WarehouseStock{u"alm"_s, 4}};
    repository.saveProduct(sold);
    const int before = screen->rebuilds();
    runTask(state->products().reloadProducts({u"p2"_s}));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->rebuilds() - before, 1);
    EXPECT_EQ(cardOf(u"Leche"_s)->stockText(), u"4 en existencia"_s);
}

// A key shows what the search finds first and looks at the rest in later slices: what is shown is
// always the start of the whole answer and grows to all of it; nothing found yet is not "nothing
// found"; Enter adds the first match of the whole catalogue.
TEST_F(PosScreenTest, ASearchFindsTheRestOfItsProductsInSlices)
{
    putShopBranches();
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
    for (int i = 0; i < 120; ++i)
        putProduct(u"p%1"_s.arg(i, 3, 10, QChar(u'0')),
                   i % 10 == 9 ? u"Queso %1"_s.arg(i) : u"Producto %1"_s.arg(i));
    open();
    sellOn(u"r1"_s);
    ASSERT_TRUE(waitUntil([this] { return screen->searchFinished(); }));
    const std::size_t limit = PosScreen::setSearchStepLimit(8);
    const auto slice = [this] {
        QCoreApplication::sendPostedEvents(screen, PosScreen::searchSliceEvent());
    };
    const std::vector<Product> &products = state->products().products();
    const auto cheeses = [&products](const QString &part) {
        std::vector<int> found;
        for (std::size_t i = 0; i < products.size(); ++i) {
            if (products[i].name.contains(part, Qt::CaseInsensitive))
                found.push_back(int(i));
        }
        return found;
    };

    const std::vector<int> all = cheeses(u"queso"_s);
    ASSERT_EQ(all.size(), 12u);
    type(u"queso"_s);
    ASSERT_FALSE(screen->searchFinished());
    std::size_t shown = screen->filteredProducts().size();
    while (!screen->searchFinished()) {
        const std::vector<int> &found = screen->filteredProducts();
        ASSERT_LE(found.size(), all.size());
        EXPECT_TRUE(std::equal(found.begin(), found.end(), all.begin()));
        EXPECT_GE(found.size(), shown);
        shown = found.size();
        if (found.empty())
            EXPECT_TRUE(screen->productsLoader()->isVisible());
        else
            EXPECT_EQ(screen->productsGrid()->count(), int(found.size()));
        slice();
    }
    EXPECT_EQ(screen->filteredProducts(), all);
    EXPECT_EQ(screen->productsGrid()->count(), 12);

    // A text found nowhere is "nothing found" once the search has looked everywhere.
    type(u"nada"_s);
    EXPECT_FALSE(screen->productsEmptyState()->isVisible());
    while (!screen->searchFinished())
        slice();
    EXPECT_TRUE(screen->productsEmptyState()->isVisible());

    // Enter before the search has found anything: the first match of the whole catalogue.
    type(u"queso 119"_s);
    ASSERT_TRUE(screen->filteredProducts().empty());
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    ASSERT_EQ(state->cart().items().size(), 1u);
    EXPECT_EQ(state->cart().items()[0].productId, u"p119"_s);
    PosScreen::setSearchStepLimit(limit);
}

TEST_F(PosScreenTest, PillsFromTheBusinessAndTheProducts)
{
    putCategory(u"Frutas"_s);
    putProduct(u"sp"_s, u"Cacahuate"_s, u" Snacks "_s);
    openSelling();
    EXPECT_EQ(screen->categories(), QStringList({u"Todos"_s, u"Bebidas"_s, u"Botanas"_s,
                                                 u"Frutas"_s, u"Lácteos"_s, u"Snacks"_s}));
    QTest::mouseClick(screen->categoryPills()->chip(1), Qt::LeftButton);
    EXPECT_EQ(screen->selectedCategory(), u"Bebidas"_s);
    EXPECT_EQ(shownNames(), QStringList({u"Agua"_s}));
    // The trimmed pill does not show the product whose text has the spaces.
    QTest::mouseClick(screen->categoryPills()->chip(5), Qt::LeftButton);
    EXPECT_TRUE(screen->filteredProducts().empty());
    EXPECT_TRUE(screen->productsEmptyState()->isVisible());
}

TEST_F(PosScreenTest, TappingCardsAndRowsAddsThroughThePricingPath)
{
    openSelling();
    auto *card = qobject_cast<ProductCard *>(screen->productsGrid()->cellFor(1));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title(), u"Leche"_s);
    QTest::mouseClick(card->tocable()->button(), Qt::LeftButton);
    QTest::mouseClick(card->tocable()->button(), Qt::LeftButton);
    ASSERT_EQ(state->cart().items().size(), 1u);
    EXPECT_EQ(state->cart().items()[0].quantity, 2);
    EXPECT_NE(card->tocable()->badge(), nullptr);

    screen->_toggleVisualizationMode();
    auto *row = qobject_cast<PosProductListItem *>(screen->productsGrid()->cellFor(2));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name(), u"Agua"_s);
    QTest::mouseClick(row->tocable()->button(), Qt::LeftButton);
    EXPECT_EQ(state->cart().items().size(), 2u);
}

// A large catalogue shows the cards of its first page while the rest is read. Meanwhile a card
// sells at its price; a name typed that lies beyond the page shows that it is still looking,
// never that nothing was found, and then its product, read from the store long before the rest
// of the catalogue; a code scanned beyond the page is added as soon as its product is read, and
// once only when the rest arrives.
TEST_F(PosScreenTest, TheFirstPageSellsWhileTheRestIsRead)
{
    FirstPageHold hold(1);
    openSelling();
    ASSERT_TRUE(state->products().holdsFirstPageOnly());
    EXPECT_EQ(shownNames(), QStringList({u"Tabco"_s}));
    auto *card = qobject_cast<ProductCard *>(screen->productsGrid()->cellFor(0));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->tocable()->button(), Qt::LeftButton);
    ASSERT_EQ(state->cart().items().size(), 1u);
    EXPECT_EQ(state->cart().items()[0].productPrice, 15);

    ASSERT_TRUE(timedkeys::activate(screen->searchField()));
    screen->searchField()->setFocus();
    timedkeys::typeByHand(u"agú"_s, false);
    EXPECT_FALSE(screen->productsEmptyState()->isVisible());
    ASSERT_TRUE(waitUntil([this] { return shownNames() == QStringList{u"Agua"_s}; }));
    EXPECT_TRUE(state->products().holdsFirstPageOnly());
    EXPECT_FALSE(screen->productsEmptyState()->isVisible());

    screen->searchField()->clear();
    timedkeys::scan(u"XABC1"_s);
    ASSERT_TRUE(waitUntil([this] { return state->cart().items().size() == 2; }));
    EXPECT_EQ(state->cart().items()[1].productId, u"p2"_s);
    EXPECT_EQ(state->cart().items()[1].productPrice, 27);
    EXPECT_TRUE(state->products().holdsFirstPageOnly());

    hold.release();
    ASSERT_TRUE(waitUntil([this] { return screen->showsWholeCatalogue(); }));
    settleEvents();
    EXPECT_EQ(state->cart().items().size(), 2u);
    EXPECT_EQ(state->cart().items()[1].quantity, 1);
}

// A code scanned beyond the first page sells from the first answer of the store (the codes that
// start with it), as one whose letters fold does from the read of every code.
TEST_F(PosScreenTest, ACodeScannedBeyondTheFirstPageSellsAtOnce)
{
    FirstPageHold hold(1);
    openSelling();
    ASSERT_TRUE(timedkeys::activate(screen->searchField()));
    screen->searchField()->setFocus();
    timedkeys::scan(u"750100"_s);
    ASSERT_TRUE(waitUntil([this] { return state->cart().items().size() == 1; }));
    EXPECT_EQ(state->cart().items()[0].productId, u"p3"_s);
    EXPECT_EQ(state->cart().items()[0].productPrice, 12);
    EXPECT_TRUE(state->products().holdsFirstPageOnly());
}

TEST_F(PosScreenTest, ChangingTheViewAndTheSearchKeepsTheCellsWithinTheEntries)
{
    fixture.setBusiness(u"ropa"_s);
    for (int i = 0; i < 30; ++i) {
        Product &shirt = putProduct(QString::number(i), u"Playera %1"_s.arg(i));
        shirt.detail.edit().modeloUid = u"m%1"_s.arg(i % 3);
        shirt.detail.edit().modeloNombre = u"Modelo %1"_s.arg(i % 3);
    }
    openSelling();
    // Cards: three products and three models; the list shows every combination.
    EXPECT_EQ(screen->productsGrid()->count(), 6);
    screen->_toggleVisualizationMode();
    EXPECT_EQ(screen->productsGrid()->count(), 33);
    type(u"nada"_s);
    EXPECT_EQ(screen->productsGrid()->count(), 0);
    screen->_toggleVisualizationMode();
    resizeTo(700);
    key(Qt::Key_Escape);
    EXPECT_EQ(screen->productsGrid()->count(), 6);
    screen->_toggleVisualizationMode();
    EXPECT_EQ(screen->productsGrid()->count(), 33);
    EXPECT_EQ(shownNames().size(), int(screen->productsGrid()->builtCells().size()));
}

TEST_F(PosScreenTest, BulkProductsAskTheirQuantityWhenTheDialogExists)
{
    ProductPresentation kilo;
    kilo.uid = u"queso-kg"_s;
    kilo.productUid = u"queso"_s;
    kilo.precio = 180;
    kilo.isBulk = true;
    kilo.unitSymbol = u"kg"_s;
    products.push_back(Product{});
    products.back().uid = u"queso"_s;
    products.back().name = u"Queso"_s;
    putPresentation(kilo);

    // Without the dialog nothing is added.
    openSelling();
    runTask(screen->_addProductToCart(u"queso"_s));
    EXPECT_TRUE(state->cart().items().empty());

    std::optional<double> answer;
    QString asked;
    sheets.bulkQuantityDialog = [&](QWidget *, ProductPresentation r,
                                    QString name) -> QCoro::Task<std::optional<double>> {
        asked = r.uid + u" "_s + name;
        co_return answer;
    };
    open();
    sellOn(u"r1"_s);
    runTask(screen->_addProductToCart(u"queso"_s));
    EXPECT_EQ(asked, u"queso-kg Queso"_s);
    EXPECT_TRUE(state->cart().items().empty()); // cancelled
    answer = 1.5;
    runTask(screen->_addProductToCart(u"queso"_s));
    ASSERT_EQ(state->cart().items().size(), 1u);
    EXPECT_EQ(state->cart().items()[0].quantity, 1.5);
    EXPECT_EQ(state->cart().items()[0].productPrice, 180);
}

TEST_F(PosScreenTest, TheAddPathRepeatsItsOwnPrecondition)
{
    putShopBranches();
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s);
    putProduct(u"p1"_s, u"Tabco"_s);
    open();
    sellOn(u"r1"_s);
    runTask(screen->_addProductToCart(u"p1"_s));
    EXPECT_TRUE(state->cart().items().empty());
    EXPECT_TRUE(waitForSnack(PosScreen::kOperacionNoPermitida));
}

} // namespace

// "Se lleva con" keeps its line while it has nothing to show: the suggestions that arrive after
// the first tap of a ticket, and their going when the ticket is emptied, never move the grid
// under the cashier's next tap; nor does the network coming and going.
TEST_F(PosScreenTest, SuggestionsComeAndGoWithoutMovingTheGrid)
{
    server.route("GET", SugeridosPos::kPath, [](const FakeRequest &) {
        return FakeResponse::json(
            200, {{"sugeridos", Json::array({{{"producto_uid", "p3"}, {"porcentaje", 40.0}}})}});
    });
    putShopBranches();
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
    putProduct(u"p1"_s, u"Tabco"_s, u"Botanas"_s, 15);
    putProduct(u"p2"_s, u"Leche"_s, u"Lácteos"_s, 27);
    putProduct(u"p3"_s, u"Agua"_s, u"Bebidas"_s, 12);
    // From the foot of the category pills to the top of the grid.
    const auto gap = [this] {
        QCoreApplication::processEvents();
        const QWidget *pills = screen->findChild<CategoryPills *>();
        return screen->productsGrid()->mapTo(window.get(), QPoint()).y() -
               pills->mapTo(window.get(), QPoint(0, pills->height())).y();
    };
    int before = 0;
    for (const int width : {1280, 420}) {
        open(width, true);
        sellOn(u"r1"_s);
        before = gap();
        EXPECT_FALSE(screen->sugeridos()->isVisible());

        auto *card = qobject_cast<ProductCard *>(screen->productsGrid()->cellFor(1));
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card->tocable()->button(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] {
            return screen->sugeridos()->chips().size() == 1 && screen->sugeridos()->isVisible();
        }));
        EXPECT_EQ(gap(), before) << width;

        state->cart().clear();
        ASSERT_TRUE(waitUntil([this] { return !screen->sugeridos()->isVisible(); }));
        EXPECT_EQ(gap(), before) << width;
    }
    open(420, false);
    sellOn(u"r1"_s);
    EXPECT_EQ(gap(), before);
}
