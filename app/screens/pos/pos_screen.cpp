/*
 * Builds the point of sale page and keeps it in step with the providers: search, categories,
 * suggestions, products, or a blocked page while there is no branch, register or open turn.
 * Provider signals lead to rebuild(), which settles the branch, the register and the blocked
 * state, then empties the grid or goes on to the catalogue. The search filter is prepared and run
 * in short slices driven by a posted event, and the grid grows as matches come in. Cells are bound
 * by position in m_filtered or m_groups, so the grid's count must follow those lists. A change of
 * products goes through followCatalogue() before rebuild(), which restarts the filter only when it
 * is marked dirty.
 */
#include "app/screens/pos/pos_screen.h"

#include <limits>

#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/product_catalogue.h"
#include "app/providers/product_provider.h"
#include "app/providers/promotion_provider.h"
#include "app/providers/suspended_sales_provider.h"
#include "app/services/connectivity_service.h"
#include "app/theme/app_theme.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/pos/catalogue_grid.h"
#include "app/widgets/pos/category_pills.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "app/widgets/pos/pos_empty_state.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/common/page_piece.h"
#include "app/widgets/pos/pos_offer.h"
#include "app/widgets/pos/pos_product_list_item.h"
#include "app/widgets/pos/product_card.h"
#include "app/widgets/pos/sugeridos_pos.h"
#include "app/widgets/pos/variant_grid.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_scaffold.h"

namespace {

constexpr double kPosCellAspect = 0.95;
// Room below the last row of the grid. The compact form, where the floating cart button may show,
// gets the larger margin.
constexpr int kPosCompactBottom = 104;
constexpr int kPosWideBottom = 16;

} // namespace

// The widgets come first, the signals next and rebuild() last, because rebuild() uses the buttons,
// both pages, the grid and the scaffold without testing most of them.
PosScreen::PosScreen(AppState &state, PosSheets sheets, QWidget *parent)
    : QWidget(parent), m_state(state), m_sheets(std::move(sheets))
{
    setObjectName(QStringLiteral("PosScreen"));
    CartProvider &cart = m_state.cart();

    // Only set up here; the first showEvent() starts it, so a screen that is not yet shown asks
    // for no orders.
    m_pedidosTimer = new QTimer(this);
    m_pedidosTimer->setInterval(kPedidosIntervalMs);
    connect(m_pedidosTimer, &QTimer::timeout, this, [this] { start(_cargarPedidosEnLinea()); });

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_offline = new PagePiece(body);
    auto *offlineLine = new QHBoxLayout(m_offline);
    offlineLine->setContentsMargins(AppScaffold::gutter(this), 12, 0, 0);
    offlineLine->addWidget(new AppBadge(QStringLiteral("Sin conexión"),
                                        AppBadgeVariant::destructive, AppIconName::cloudOff,
                                        m_offline));
    offlineLine->addStretch(1);
    column->addWidget(m_offline);
    m_pages = new QStackedWidget(body);
    column->addWidget(m_pages, 1);

    m_mainPage = new QWidget;
    auto *main = new QVBoxLayout(m_mainPage);
    main->setContentsMargins(0, 12, 0, 0);
    main->setSpacing(12);
    main->addWidget(buildSearchRow());
    // On a page piece, as the search row: the page growing at its foot after a sale (the
    // ticket's band folding away) leaves the chips as they are painted.
    auto *pillsRow = new PagePiece(m_mainPage);
    m_pills = new CategoryPills(
        [this](const int index) { _onCategoryChanged(index, m_categories); }, pillsRow);
    auto *pillsLine = new QHBoxLayout(pillsRow);
    pillsLine->setContentsMargins(AppScaffold::gutter(this), 0, AppScaffold::gutter(this), 0);
    pillsLine->addWidget(m_pills);
    main->addWidget(pillsRow);
    m_sugeridos = new SugeridosPos(*m_state.services().api, m_mainPage);
    auto *sugeridosLine = new QHBoxLayout;
    sugeridosLine->setContentsMargins(AppScaffold::gutter(this), 0, AppScaffold::gutter(this), 0);
    sugeridosLine->addWidget(m_sugeridos);
    main->addLayout(sugeridosLine);
    // Holds three pages, the loader, the empty state and the grid; showFound() chooses among them.
    m_products = new QStackedWidget(m_mainPage);
    m_productsLoader = new AppPageLoader();
    m_products->addWidget(m_productsLoader);
    m_productsEmpty = new PosEmptyState(
        QStringLiteral("inventory_2"), QStringLiteral("No se encontraron productos"),
        QStringLiteral("No hay productos que coincidan con tu búsqueda o categoría."));
    m_products->addWidget(m_productsEmpty);
    m_grid = new CatalogueGrid;
    m_products->addWidget(m_grid);
    main->addWidget(m_products, 1);
    m_pages->addWidget(m_mainPage);
    // None of these paints anything of its own: the page growing at its foot after a sale (the
    // ticket's band folding away) repaints only the rows it uncovers, not the gaps between the
    // cards and every surface behind them.
    for (QWidget *holder : {body, static_cast<QWidget *>(m_pages), m_mainPage,
                            static_cast<QWidget *>(m_products), static_cast<QWidget *>(m_grid),
                            m_grid->viewport()})
        holder->setAttribute(Qt::WA_StaticContents);
    m_pages->addWidget(buildBlockedPage());

    const auto openCart = [this] { start(_showCartModal()); };
    // Without a cart sheet both cart buttons are given no action. applyForm() allows one of the
    // two at a time, according to the form.
    m_cartFab = new CartFab(cart, m_sheets.cartSheet ? std::function<void()>(openCart) : nullptr);
    m_cartBand = new CartFloatingButton(cart, m_sheets.cartSheet ? std::function<void()>(openCart)
                                                                 : nullptr);

    AppScaffold::Inputs inputs;
    inputs.title = QStringLiteral("Punto de venta");
    inputs.showHeader = false;
    inputs.body = body;
    inputs.footer = m_cartBand;
    inputs.floatingButton = m_cartFab;
    // Shown on compact windows only; its label follows the branch and register.
    inputs.actions = {AppAction{
        QStringLiteral("Sucursal y caja: ") + _branchRegisterLabel(std::nullopt, std::nullopt),
        MaterialIcons::icon(QStringLiteral("storefront"), &AppColors::foreground),
        [this] { start(_showBranchRegisterSheet()); }, false}};
    m_scaffold = new AppScaffold(std::move(inputs), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    const auto whole = [this] { rebuild(); };
    connect(&cart, &CartProvider::changed, this, whole);
    connect(&m_state.products(), &ProductProvider::changed, this, [this] {
        // A read of a few products (after a sale) announces its start too: until its products
        // are in, nothing the screen shows has changed.
        const CatalogueShown shown = catalogueNow();
        if (shown == m_catalogueShown)
            return;
        m_catalogueShown = shown;
        // Must come before rebuild(): it decides whether the filter can be kept or has to be
        // prepared again.
        followCatalogue();
        rebuild();
    });
    connect(&m_state.enterprise(), &EnterpriseProvider::changed, this, [this] {
        // The category list is made from the enterprise's categories too, so it is gathered anew
        // even though no product changed.
        m_categoriesDirty = true;
        rebuild();
    });
    connect(&m_state.promotions(), &PromotionProvider::changed, this, whole);
    connect(&m_state.branches(), &BranchProvider::changed, this, whole);
    connect(&m_state.cash(), &CashProvider::changed, this, whole);
    connect(&m_state.suspendedSales(), &SuspendedSalesProvider::changed, this, whole);
    connect(&m_state.connectivity(), &ConnectivityService::changed, this, whole);
    connect(&m_state.auth(), &AuthProvider::changed, this, whole);
    // Installed on the application, so that shortcuts are seen before the focused widget gets the
    // key. The destructor takes it off again.
    qApp->installEventFilter(this);
    rebuild();
    // Taken after the first rebuild(), so that a product signal which brings no change from this
    // state is passed over.
    m_catalogueShown = catalogueNow();
}

// The three values that decide what the catalogue shows: its revision, whether a whole load is
// running and whether only the first page is in.
PosScreen::CatalogueShown PosScreen::catalogueNow() const
{
    const ProductProvider &provider = m_state.products();
    return {provider.revision(), provider.isLoadingWhole(), provider.holdsFirstPageOnly()};
}

PosScreen::~PosScreen()
{
    qApp->removeEventFilter(this);
}

// The screen may be destroyed before the task ends, so a coroutine passed here has to guard its
// own use of the screen.
void PosScreen::start(QCoro::Task<void> task)
{
    // The task runs on by itself; each handler catches at its own boundary.
    Q_UNUSED(task)
}

ProductCatalogue &PosScreen::catalogue() const
{
    return ProductCatalogue::of(m_state.products());
}

// Both bounds are exclusive: a window exactly kExpandedFrom wide gets 4 columns, one pixel more
// gives 5.
int PosScreen::columnsForWidth(const int windowWidth)
{
    if (windowWidth > AppScaffold::kExpandedFrom)
        return 5;
    if (windowWidth > AppScaffold::kCompactBelow)
        return 4;
    return 2;
}

int PosScreen::gridColumns() const
{
    return columnsForWidth(window()->width());
}

QWidget *PosScreen::buildSearchRow()
{
    auto *row = new PagePiece;
    auto *line = new QHBoxLayout(row);
    const int gutter = AppScaffold::gutter(this);
    line->setContentsMargins(gutter, 0, gutter, 0);
    line->setSpacing(8);
    m_rowBranchButton = new BranchRegisterButton(row);
    connect(m_rowBranchButton, &QAbstractButton::clicked, this,
            [this] { start(_showBranchRegisterSheet()); });
    line->addWidget(m_rowBranchButton);

    m_search = new QLineEdit(row);
    m_search->setObjectName(QStringLiteral("PosSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar productos o código de barras…"));
    m_search->setMinimumHeight(44);
    m_search->addAction(MaterialIcons::icon(QStringLiteral("search"), &AppColors::mutedForeground),
                        QLineEdit::LeadingPosition);
    m_clearAction =
        new QAction(MaterialIcons::icon(QStringLiteral("close"), &AppColors::foreground),
                    QStringLiteral("Borrar búsqueda"), m_search);
    m_clearAction->setToolTip(QStringLiteral("Borrar búsqueda"));
    // Hidden while the search is empty; _onSearchChanged() shows it as soon as there is text.
    m_clearAction->setVisible(false);
    connect(m_clearAction, &QAction::triggered, this, [this] { _clearSearch(); });
    m_search->addAction(m_clearAction, QLineEdit::TrailingPosition);
    m_scanAction =
        new QAction(MaterialIcons::icon(QStringLiteral("qr_code_scanner"), &AppColors::foreground),
                    QStringLiteral("Escáner (F8)"), m_search);
    m_scanAction->setToolTip(QStringLiteral("Escáner (F8)"));
    m_scanAction->setEnabled(bool(m_sheets.scanSheet));
    connect(m_scanAction, &QAction::triggered, this, [this] { start(_showBarcodeScanner()); });
    m_search->addAction(m_scanAction, QLineEdit::TrailingPosition);
    connect(m_search, &QLineEdit::textChanged, this, &PosScreen::_onSearchChanged);
    // Enter adds the first match. It works through what could still hide one: a search not yet
    // finished, then products beyond the first page, and only after that does an empty result mean
    // that nothing is added.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // The first match of the whole catalogue: what was found so far starts it.
        if (m_filtered.empty() && (!m_filter.ready() || !m_filter.searched())) {
            // Prepares the rest of the catalogue in one go, without slices, since the user is
            // waiting for this one answer.
            m_filter.advance(m_state.products().products().size());
            m_filter.search(m_query, m_selectedCategory);
            // No limit on the products looked at, but one match is enough to stop.
            m_filter.searchOn(std::numeric_limits<std::size_t>::max(), 1);
            // Copies what was found into m_filtered, which the tests below read.
            refreshProducts(false);
        }
        // The first page is the start of the store order: a match beyond it is found later.
        if (m_filtered.empty() && m_state.products().holdsFirstPageOnly()) {
            // Keeps the text as it was when Enter was pressed; the user may type on while the
            // remaining products are read.
            m_submitWhenFound = m_search->text();
            lookBeyondFirstPage();
            start(_submitSearchOnceWhole(m_search->text()));
            return;
        }
        if (m_filtered.empty())
            return;
        // m_filtered holds positions in the product list. Only the uid goes to the task, because
        // the list may be replaced while the task runs.
        const Product &first = m_state.products().products()[std::size_t(m_filtered.front())];
        start(_addProductToCart(first.uid));
    });
    line->addWidget(m_search, 1);

    m_quickActions =
        new PosBadgeButton(QStringLiteral("bolt"), QStringLiteral("Acciones rápidas"), row);
    connect(m_quickActions, &QAbstractButton::clicked, this,
            [this] { start(_showQuickAccessSheet()); });
    line->addWidget(m_quickActions);
    return row;
}

// Holds the branch button and a stretch; updateBlockedState() puts the message for the present
// reason between them.
QWidget *PosScreen::buildBlockedPage()
{
    m_blockedPage = new QWidget;
    auto *column = new QVBoxLayout(m_blockedPage);
    const int gutter = AppScaffold::gutter(this);
    column->setContentsMargins(gutter, 12, gutter, 0);
    column->setSpacing(0);
    m_blockedBranchButton = new BranchRegisterButton(m_blockedPage);
    connect(m_blockedBranchButton, &QAbstractButton::clicked, this,
            [this] { start(_showBranchRegisterSheet()); });
    column->addWidget(m_blockedBranchButton, 0, Qt::AlignLeft);
    column->addStretch(1);
    return m_blockedPage;
}

// The button in use on the page shown, or null in the compact form, where both are hidden and the
// top bar's action takes their place.
BranchRegisterButton *PosScreen::branchRegisterButton() const
{
    if (m_compact)
        return nullptr;
    return m_blocked ? m_blockedBranchButton : m_rowBranchButton;
}

// No branch gives "Elige sucursal y caja" whatever the register; a branch named Centro without a
// register gives "Centro · Sin caja".
QString PosScreen::_branchRegisterLabel(const std::optional<Branch> &branch,
                                        const std::optional<CashRegister> &cashRegister)
{
    if (!branch)
        return QStringLiteral("Elige sucursal y caja");
    return branch->name + QStringLiteral(" · ") +
           (cashRegister ? cashRegister->name : QStringLiteral("Sin caja"));
}

void PosScreen::rebuild()
{
    ++m_rebuilds;
    CartProvider &cart = m_state.cart();
    BranchProvider &branches = m_state.branches();
    CashProvider &cash = m_state.cash();

    m_branch = branches.currentBranch();
    // The selected register counts only if it is among those this user may sell on in the current
    // branch. An id left from another branch finds no match and the screen is blocked.
    m_ticketRegister.reset();
    if (m_branch && cart.selectedRegisterId()) {
        for (CashRegister &r : cash.sellableRegistersByBranch(m_branch->uid, m_state.auth())) {
            if (r.uid == *cart.selectedRegisterId()) {
                m_ticketRegister = std::move(r);
                break;
            }
        }
    }
    // The order matters: the register is read only once it is known to be there.
    m_blocked = !m_branch || !m_ticketRegister || !CashProvider::hasOpenTurn(*m_ticketRegister);

    followDeviceRegister();

    m_posPricing.emplace(PricingSettings::from(m_state.enterprise(), branches),
                         m_state.promotions(), catalogue());

    const QString label = _branchRegisterLabel(m_branch, m_ticketRegister);
    m_rowBranchButton->setLabel(label);
    m_blockedBranchButton->setLabel(label);
    refreshCompactAction();
    m_offline->setVisible(!m_state.connectivity().isOnline());
    // Suspended sales and online orders are added up: 2 and 3 show as 5.
    m_quickActions->setCount(
        int(m_state.suspendedSales().entries().size() + m_pedidosPorCobrar.size()));
    updateBlockedState();
    if (m_blocked)
        m_grid->setCount(0); // the catalogue may reload meanwhile: no cell keeps an old index
    else
        rebuildCatalogue();
    // Comes last because it reads the blocked state and the product page chosen just above.
    applyForm();
}

void PosScreen::updateBlockedState()
{
    // Names the reason for blocking and stays empty exactly when the screen is not blocked. For a
    // closed turn it holds the register's uid and name, parted by a null character, so that
    // another register or a new name also makes a new message.
    QString kind;
    if (!m_branch)
        kind = QStringLiteral("branch");
    else if (!m_ticketRegister)
        kind = QStringLiteral("register");
    else if (!CashProvider::hasOpenTurn(*m_ticketRegister))
        kind = QStringLiteral("turn:") + m_ticketRegister->uid + QChar(0) + m_ticketRegister->name;
    m_pages->setCurrentWidget(m_blocked ? m_blockedPage : m_mainPage);
    // The same reason keeps the widget it has, so the many rebuilds do not replace a button the
    // user may be pressing.
    if (kind == m_blockedKind)
        return;
    m_blockedKind = kind;
    if (m_blockedState) {
        m_blockedState->hide();
        // Deleted later, not at once, as the click being handled may have come from this very
        // widget.
        m_blockedState->deleteLater();
        m_blockedState = nullptr;
    }
    if (kind.isEmpty())
        return;
    const auto openSheet = [this] { start(_showBranchRegisterSheet()); };
    if (!m_branch) {
        m_blockedState = new PosEmptyState(
            QStringLiteral("storefront"), QStringLiteral("Sucursal no seleccionada"),
            QStringLiteral("Selecciona una sucursal activa en la barra superior para cargar el "
                           "catálogo de productos."),
            QStringLiteral("Seleccionar sucursal y caja"), openSheet);
    } else if (!m_ticketRegister) {
        m_blockedState = new PosEmptyState(
            QStringLiteral("lock"), QStringLiteral("Caja no seleccionada"),
            QStringLiteral("Selecciona una caja registradora activa en la barra superior para "
                           "iniciar las operaciones."),
            QStringLiteral("Seleccionar caja"), openSheet);
    } else {
        // The action keeps a copy, since each rebuild() resets m_ticketRegister.
        const CashRegister cashRegister = *m_ticketRegister;
        m_blockedState = new PosEmptyState(
            QStringLiteral("lock"), QStringLiteral("Turno cerrado"),
            QStringLiteral("El turno de la caja \"") + cashRegister.name +
                QStringLiteral("\" está cerrado. Abre el turno para vender productos."),
            QStringLiteral("Abrir turno de caja"),
            [this, cashRegister] { start(_showCashActionsForRegister(cashRegister)); });
    }
    auto *column = static_cast<QVBoxLayout *>(m_blockedPage->layout());
    // Position 1 lies between the branch button and the stretch that buildBlockedPage() added.
    column->insertWidget(1, m_blockedState, 1);
}

// Marks the filter dirty unless it still fits the products; the work itself is left to the next
// rebuildCatalogue(), so a blocked screen puts it off.
void PosScreen::followCatalogue()
{
    const ProductProvider &provider = m_state.products();
    // A load that began has changed nothing yet.
    if (m_catalogueDirty || provider.revision() == m_filterRevision)
        return;
    // After a sale the sold products are read again where they stood: their names, codes and
    // categories are usually what the search holds, and 100,000 products need no new search.
    if (const std::optional<QSet<QString>> replaced =
            provider.replacedInPlaceSince(m_filterRevision)) {
        std::vector<std::size_t> places;
        bool held = true;
        for (const QString &uid : *replaced) {
            const Product *product = provider.productByUid(uid);
            held = held && product;
            // The distance from the start of the list is the product's position, so a pointer to
            // the fourth product gives 3. This needs productByUid() to point into that same list.
            if (product)
                places.push_back(std::size_t(product - provider.products().data()));
        }
        // A replaced product that can no longer be found rules out keeping the filter.
        if (held &&
            m_filter.keepsAfterReplacing(provider.products(), places, posCodesOf(provider))) {
            // Moves the kept filter on to this revision, so that the next call asks only about
            // replacements made after it.
            m_filterRevision = provider.revision();
            return;
        }
    }
    m_catalogueDirty = true;
    m_categoriesDirty = true;
}

// True once all products are read and prepared for searching; the search for the present text may
// still be running.
bool PosScreen::showsWholeCatalogue() const
{
    const ProductProvider &provider = m_state.products();
    return !provider.isLoading() && !provider.holdsFirstPageOnly() && !m_catalogueDirty &&
           m_filter.ready();
}

void PosScreen::rebuildCatalogue()
{
    ProductProvider &provider = m_state.products();
    if (m_catalogueDirty) {
        m_filter.begin(provider.products(), posCodesOf(provider));
        // Remembers which products the filter was begun with; followCatalogue() compares later
        // revisions with it.
        m_filterRevision = provider.revision();
        m_catalogueDirty = false;
        QElapsedTimer slice;
        slice.start();
        prepareSearch(slice);
        queueSearchSlice();
    }
    // Before the products are refreshed, because it may put the selected category back to all.
    followCategories();
    m_sugeridos->setInputs(
        m_state.cart().items(), &catalogue(), m_state.connectivity().isOnline(),
        [this](const Product &product) { start(_addProductToCart(product.uid)); });
    refreshProducts(false);
}

// Returns true when the selected category is gone and the selection fell back to all, which tells
// the caller to search again.
bool PosScreen::followCategories()
{
    // The products' categories are gathered by the search's preparation: until it is done the
    // pills keep the list they show (at a start, the first page's).
    if (m_categoriesDirty && (m_filter.ready() || m_categories.isEmpty())) {
        m_categories = m_filter.categoryList(m_state.enterprise().categories());
        // A list made from a half prepared filter stays dirty, so it is made once more when the
        // preparation is complete.
        m_categoriesDirty = !m_filter.ready();
    }
    const bool dropped = !m_categories.contains(m_selectedCategory);
    if (dropped)
        m_selectedCategory = PosCatalogueFilter::kAll;
    m_pills->setInputs(m_categories, m_selectedCategory);
    return dropped;
}

// Registered on first use and kept, so that posting and receiving compare the same number.
QEvent::Type PosScreen::searchSliceEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void PosScreen::prepareSearch(const QElapsedTimer &slice)
{
    // A slice of the search's preparation per turn of the event loop, so that a large
    // catalogue shows its first cards at once and a keystroke or a sale never waits a whole
    // preparation (a search typed meanwhile looks at what is read so far).
    bool done = m_filter.ready();
    std::size_t read = 0;
    while (!done && read < s_searchSliceLimit && slice.nsecsElapsed() < kSearchSliceNs) {
        // The last step is cut to the limit: with a limit of 1000 and steps of 300 the reads would
        // be 300, 300, 300 and 100.
        const std::size_t step = std::min(kSearchSliceProducts, s_searchSliceLimit - read);
        done = m_filter.advance(step);
        read += step;
    }
}

// Returns whether the search has gone through everything. Stopping because enough was found, or
// because time ran out, gives false, and queueSearchSlice() then carries on later.
bool PosScreen::searchSome(const std::size_t enough, const QElapsedTimer &slice)
{
    // At least a step, so that a search goes on behind a preparation that takes the slice.
    bool done = m_filter.searched();
    std::size_t looked = 0;
    while (!done && looked < s_searchStepLimit && m_filter.found().size() < enough) {
        const std::size_t step = std::min(kSearchStepProducts, s_searchStepLimit - looked);
        done = m_filter.searchOn(step, enough);
        looked += step;
        if (slice.nsecsElapsed() >= kSearchSliceNs)
            break;
    }
    return done;
}

void PosScreen::queueSearchSlice()
{
    // A blocked screen or a dirty filter has no search worth continuing, though an unfinished
    // preparation is still queued.
    const bool searching = !m_blocked && !m_catalogueDirty && !m_filter.searched();
    if ((m_filter.ready() && !searching) || m_searchSliceQueued)
        return;
    // At most one slice event waits at a time; event() clears the mark when it arrives.
    m_searchSliceQueued = true;
    // Below the repaint's priority: a key waiting meanwhile is answered and painted first.
    QCoreApplication::postEvent(this, new QEvent(searchSliceEvent()), Qt::LowEventPriority - 1);
}

// The added 1 covers a row that is partly in view. If a row were 90 high, a window of 900 with 4
// columns would give 11 times 4, so 44 products.
std::size_t PosScreen::firstScreenful() const
{
    // The top of the grid in either form: as many list rows as the window is high, each as wide
    // as a row of cards.
    return std::size_t((window()->height() / PosProductListItem::kHeight + 1) * gridColumns());
}

bool PosScreen::event(QEvent *event)
{
    if (event->type() != searchSliceEvent())
        return QWidget::event(event);
    // Cleared before the work, so that the call at the end can queue the next slice.
    m_searchSliceQueued = false;
    // Things may have changed since the event was posted. A dirty filter is begun again by
    // rebuildCatalogue(), which queues its own slices.
    if (m_catalogueDirty || (m_filter.ready() && (m_blocked || m_filter.searched())))
        return true;
    QElapsedTimer slice;
    slice.start();
    prepareSearch(slice);
    // A blocked screen shows nothing: only the preparation goes on.
    if (!m_blocked && m_categoriesDirty && m_filter.ready() && followCategories()) {
        refreshProducts(false);
    } else if (!m_blocked) {
        searchSome(std::numeric_limits<std::size_t>::max(), slice);
        followSearchGrowth();
    }
    // Each slice queues the next until the filter is ready and the search is over, which ends the
    // chain.
    queueSearchSlice();
    return true;
}

// Appends new matches when it can, which leaves the cells already on screen alone, and otherwise
// shows the whole result again through showFound().
void PosScreen::followSearchGrowth()
{
    // The search shows what it found so far; the list grows at its end.
    if (m_variantsShown && !searchFinished() && m_groups.size() >= firstScreenful())
        return; // grouping looks at all that was found: again once the search is finished
    // None of these can be appended to: variants must be grouped anew, and a loader or empty page
    // has to give way to the grid.
    if (m_variantsShown || m_state.products().isLoadingWhole() ||
        m_products->currentWidget() != m_grid) {
        showFound(false);
        return;
    }
    const std::size_t before = m_filtered.size();
    const std::vector<int> &found = m_filter.found();
    if (found.size() == before)
        return;
    // Checks by length and last entry that the shown list is still the start of the found one.
    // Shown 2, 5, 9 and found 2, 5, 9, 14 appends 14; found 2, 5, 7, 9 has 7 in third place and is
    // shown anew.
    if (found.size() < before || (before > 0 && found[before - 1] != m_filtered.back())) {
        showFound(false);
        return;
    }
    // The entries come before the new count, because the grid may bind the added cells as soon as
    // it grows.
    m_filtered.insert(m_filtered.end(), found.begin() + std::ptrdiff_t(before), found.end());
    m_grid->grow(int(m_filtered.size()));
}

// Used whenever the text, the category, the mode or the data changes: fills the first screenful
// now and leaves the rest to queued slices.
void PosScreen::refreshProducts(const bool scrollToTop)
{
    // The cells in view are found at once; the rest in slices after the frame.
    QElapsedTimer slice;
    slice.start();
    m_filter.search(m_query, m_selectedCategory);
    searchSome(firstScreenful(), slice);
    showFound(scrollToTop);
    queueSearchSlice();
}

void PosScreen::showFound(const bool scrollToTop)
{
    ProductProvider &provider = m_state.products();
    m_filtered = m_filter.found();
    // Models are grouped only in the card form; list mode shows each variant on a row of its own.
    m_variantsShown = m_state.enterprise().variantesActivas() && !m_listMode;
    m_groups.clear();
    if (m_variantsShown)
        m_groups = groupVariantsByModel(provider.products(), m_filtered);
    // The grid's count follows the entries at once: a cell is never bound past their end,
    // whatever lays the grid out next.
    // The first page read shows its cards while the rest of the catalogue is read.
    const bool reading = provider.isLoadingWhole() && !provider.holdsFirstPageOnly();
    const bool empty = reading || m_filtered.empty();
    // In card form with variants the grid counts groups: 10 matches in 4 groups give 4 cells.
    m_grid->setCount(empty ? 0 : int(m_variantsShown ? m_groups.size() : m_filtered.size()));
    if (reading) {
        m_products->setCurrentWidget(m_productsLoader);
        return;
    }
    if (m_filtered.empty()) {
        // Nothing found yet is not "nothing found" while the catalogue is still being read or
        // searched.
        if (m_filter.ready() && m_filter.searched() && !provider.holdsFirstPageOnly())
            m_products->setCurrentWidget(m_productsEmpty);
        else
            m_products->setCurrentWidget(m_productsLoader);
        return;
    }
    configureGrid();
    m_products->setCurrentWidget(m_grid);
    if (scrollToTop)
        m_grid->scrollToTop();
}

// Sets form, margins and cell makers together. Each binder casts the cell to the type its own
// maker creates, so the two must be changed as a pair.
void PosScreen::configureGrid()
{
    const int gutter = AppScaffold::gutter(this);
    m_grid->setMargins(gutter, 0, m_compact ? kPosCompactBottom : kPosWideBottom);
    if (m_listMode) {
        m_grid->setSpacing(8);
        m_grid->setList(PosProductListItem::kHeight,
                        {[this] { return new PosProductListItem(&m_state.cart().lastAdded()); },
                         [this](QWidget *cell, const int index) { bindListCell(cell, index); }});
    } else {
        m_grid->setSpacing(12);
        m_grid->setGrid(
            gridColumns(), kPosCellAspect,
            {[this] { return new ProductCard(&m_state.cart().lastAdded(), &m_state.branches()); },
             [this](QWidget *cell, const int index) { bindGridCell(cell, index); }});
    }
}

// The index counts groups when variants are shown and matches otherwise; both lead to a position
// in the product list.
void PosScreen::bindGridCell(QWidget *cell, const int index)
{
    const std::vector<Product> &products = m_state.products().products();
    int productIndex = 0;
    if (m_variantsShown) {
        const std::vector<int> &group = m_groups[std::size_t(index)];
        // Only a group whose first product belongs to a model gets the variant card; otherwise
        // that first product is shown as an ordinary card.
        if (products[std::size_t(group.front())].detail->modeloUid) {
            bindVariantGroupCard(cell, group);
            return;
        }
        productIndex = group.front();
    } else {
        productIndex = m_filtered[std::size_t(index)];
    }
    const Product &product = products[std::size_t(productIndex)];
    const ProductPresentation *presentation = PosOffer::presentationFor(product, catalogue());
    ProductCardInputs inputs;
    inputs.product = &product;
    inputs.presentation = presentation;
    inputs.price = _displayPrice(presentation);
    // Holds the uid and not the product's address, since a tap may come after the list was
    // replaced.
    inputs.onTap = [this, uid = product.uid] { start(_addProductToCart(uid)); };
    static_cast<ProductCard *>(cell)->setInputs(inputs);
}

// List mode switches grouping off, so the index goes straight into m_filtered.
void PosScreen::bindListCell(QWidget *cell, const int index)
{
    const Product &product =
        m_state.products().products()[std::size_t(m_filtered[std::size_t(index)])];
    static_cast<PosProductListItem *>(cell)->setInputs(
        product, [this, uid = product.uid] { start(_addProductToCart(uid)); },
        _displayPrice(PosOffer::presentationFor(product, catalogue())));
}

void PosScreen::applyForm()
{
    const bool compact = AppThemeContext::isCompact(this);
    const bool formChanged = compact != m_compact;
    // Stored before configureGrid() is called, because the grid's bottom margin depends on it.
    m_compact = compact;
    m_rowBranchButton->setVisible(!compact);
    m_blockedBranchButton->setVisible(!compact);
    m_cartFab->setAllowed(compact && !m_blocked);
    m_cartBand->setAllowed(!compact && !m_blocked);
    // The grid is set up again only when the form or the number of columns differs, for example
    // when a wider window goes from 4 to 5; most calls change nothing here.
    if (!m_blocked && m_products->currentWidget() == m_grid &&
        (formChanged || m_grid->columns() != (m_listMode ? 1 : gridColumns())))
        configureGrid();
}

void PosScreen::refreshCompactAction()
{
    const QString label =
        QStringLiteral("Sucursal y caja: ") + _branchRegisterLabel(m_branch, m_ticketRegister);
    if (!m_scaffold)
        return;
    // Changes the tooltip and accessible name on the buttons that exist now, so it has to run
    // again after the top bar is rebuilt.
    for (QWidget *button : m_scaffold->topBarActionButtons()) {
        button->setToolTip(label);
        button->setAccessibleName(label);
    }
}

void PosScreen::_focusSearch(const bool selectAll)
{
    // A sheet on screen keeps the keyboard; the search gets it back when the sheet closes.
    if (AppOverlay::topmostIn(this))
        return;
    m_search->setFocus(Qt::OtherFocusReason);
    // Selecting the text lets the next key or scanned code replace the old search.
    if (selectAll)
        m_search->setSelection(0, int(m_search->text().size()));
}

void PosScreen::_onSearchChanged(const QString &text)
{
    m_query = text;
    m_clearAction->setVisible(!text.isEmpty());
    // While blocked only the text is kept; the first rebuild() after that searches with it.
    if (!m_blocked) {
        refreshProducts(true);
        lookBeyondFirstPage();
    }
}

void PosScreen::_clearSearch()
{
    // Clearing text that is there emits textChanged, so _onSearchChanged() refreshes the products
    // without a call from here.
    m_search->clear();
    m_query.clear();
    _focusSearch();
}

void PosScreen::_onCategoryChanged(const int index, const QStringList &categories)
{
    // Leaves the selection alone when the index does not fit the list it was given.
    if (index < 0 || index >= categories.size())
        return;
    m_selectedCategory = categories[index];
    m_pills->setInputs(m_categories, m_selectedCategory);
    refreshProducts(true);
}

void PosScreen::_toggleVisualizationMode()
{
    m_listMode = !m_listMode;
    // The refresh works out again whether variants are grouped and sets up the other kind of cell;
    // the position restarts at the top because rows and cards do not line up.
    if (!m_blocked)
        refreshProducts(true);
}

// Returns true when the key is used up. The keypad modifier is ignored; any other extra modifier,
// as in Ctrl+Shift+F, leaves the key alone.
bool PosScreen::handleShortcut(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool plain = mods == Qt::NoModifier;
    const int code = key.key();
    const bool ours = (ctrl && (code == Qt::Key_F || code == Qt::Key_K)) ||
                      (plain && (code == Qt::Key_F8 || code == Qt::Key_F9 || code == Qt::Key_F6 ||
                                 code == Qt::Key_Escape));
    // Under a sheet the key is passed on, so Escape can reach the sheet instead of clearing the
    // search behind it.
    if (!ours || m_blocked || AppOverlay::topmostIn(this))
        return false;
    if (ctrl) {
        _focusSearch(true);
    } else if (code == Qt::Key_F8) {
        start(_showBarcodeScanner());
    } else if (code == Qt::Key_F9) {
        // With an empty cart F9 opens nothing but still counts as handled.
        if (m_state.cart().itemCount() > 0)
            start(_showCartModal());
    } else if (code == Qt::Key_F6) {
        start(_showSuspendedSalesSheet());
    } else {
        _clearSearch();
    }
    return true;
}

// Sees the events of the whole application, so it first narrows them to key presses on this screen
// or its children. Returning true keeps the key from the focused widget.
bool PosScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The keys work wherever the focus is inside the screen; sheets lie outside it.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if ((widget == this || isAncestorOf(widget)) &&
            handleShortcut(*static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PosScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyForm();
    // A page may be shown many times; what follows runs for the first showing only.
    if (m_started)
        return;
    m_started = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] {
        _focusSearch();
        QCoro::Task<void> held = m_state.suspendedSales().load();
        Q_UNUSED(held)
        start(_cargarPedidosEnLinea());
    });
    // The first tick comes after a whole interval, which is why the call above loads the orders
    // once by itself.
    m_pedidosTimer->start();
}

void PosScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The columns depend on the window's width, so they may change here even when the form stays
    // the same.
    applyForm();
    // The frame rebuilds its top bar on a change of form; its action keeps the present label.
    QTimer::singleShot(0, this, [this] { refreshCompactAction(); });
}
