#pragma once

#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "app/models/branch.h"
#include "app/models/cash_movement.h"
#include "app/models/cash_register.h"
#include "app/providers/pos/pos_pricing.h"
#include "app/providers/pos/pricing_settings.h"
#include "app/screens/pos/pos_catalogue_filter.h"
#include "app/screens/pos/pos_sheets.h"
#include "app/services/online_order_records.h"

class AppOverlay;
class AppPageLoader;
class AppScaffold;
class AppState;
class BranchRegisterButton;
class CartFab;
class CartFloatingButton;
class CatalogueGrid;
class CategoryPills;
class PosBadgeButton;
class PosEmptyState;
class ProductCatalogue;
class QAction;
class QElapsedTimer;
class QLineEdit;
class QStackedWidget;
class QTimer;
class SugeridosPos;
struct Product;
struct ProductPresentation;

// The selling screen ("/pos"): the catalogue with its search, category pills, suggestions and
// grid or list, the branch, register and turn controls, and the openers of the sheets that work
// on the open ticket. It refuses to sell until a branch is selected and the ticket's register is
// one the user may operate there with an open turn. Its parts live in several files:
// pos_screen.cpp (state and layout), pos_screen_cart.cpp (adding, openers, quick actions),
// pos_screen_search.cpp (the search while the catalogue is read), pos_held_tickets_sheet.cpp,
// pos_branch_register.cpp, pos_variants.cpp and pos_online_orders.cpp.
class PosScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosScreen)

public:
    static constexpr int kPedidosIntervalMs = 120 * 1000;
    static inline const QString kOperacionNoPermitida =
        QStringLiteral("Operación no permitida: selecciona una sucursal, caja y abre turno "
                       "primero.");

    explicit PosScreen(AppState &state, PosSheets sheets = PosSheets::installed(),
                       QWidget *parent = nullptr);
    ~PosScreen() override;

    // Grid columns for a window width: 5 above 1024, 4 above 600, else 2.
    static int columnsForWidth(int windowWidth);
    // "Elige sucursal y caja" without a branch; else the branch's name, " · " and the
    // register's name or "Sin caja".
    static QString _branchRegisterLabel(const std::optional<Branch> &branch,
                                        const std::optional<CashRegister> &cashRegister);

    // What the screen shows now.
    const QString &query() const { return m_query; }
    const QString &selectedCategory() const { return m_selectedCategory; }
    bool listMode() const { return m_listMode; }
    bool isBlocked() const { return m_blocked; }
    // The whole catalogue is read and its search prepared, not only its first page.
    bool showsWholeCatalogue() const;
    const std::optional<Branch> &selectedBranch() const { return m_branch; }
    const std::optional<CashRegister> &ticketRegister() const { return m_ticketRegister; }
    const std::vector<PedidoPorCobrar> &pedidosPorCobrar() const { return m_pedidosPorCobrar; }
    const QStringList &categories() const { return m_categories; }
    // Indexes into ProductProvider::products() that pass the search and the category.
    const std::vector<int> &filteredProducts() const { return m_filtered; }
    // Whether the search has read the whole catalogue.
    bool searchPrepared() const { return m_filter.ready(); }
    // Whether what the screen shows is all the search finds.
    bool searchFinished() const { return m_filter.ready() && m_filter.searched(); }
    // How many times the screen followed its state objects (each binds every card in view).
    int rebuilds() const { return m_rebuilds; }
    // The event that carries each later slice of the search's preparation and of a search; it is
    // posted below the repaint's priority, so a key and its frame come before the next slice.
    static QEvent::Type searchSliceEvent();
    // At most this many products read per slice (tests lower it); answers the last.
    static std::size_t setSearchSliceLimit(const std::size_t products)
    {
        return std::exchange(s_searchSliceLimit, products);
    }
    // At most this many products looked at by a search per key or slice (tests lower it);
    // answers the last.
    static std::size_t setSearchStepLimit(const std::size_t products)
    {
        return std::exchange(s_searchStepLimit, products);
    }
    int gridColumns() const;

    AppScaffold *scaffold() const { return m_scaffold; }
    QLineEdit *searchField() const { return m_search; }
    QAction *clearSearchAction() const { return m_clearAction; }
    QAction *scannerAction() const { return m_scanAction; }
    PosBadgeButton *quickActionsButton() const { return m_quickActions; }
    // The branch and register button in view (search row or blocked line); null on compact.
    BranchRegisterButton *branchRegisterButton() const;
    CategoryPills *categoryPills() const { return m_pills; }
    SugeridosPos *sugeridos() const { return m_sugeridos; }
    CatalogueGrid *productsGrid() const { return m_grid; }
    PosEmptyState *blockedState() const { return m_blockedState; }
    PosEmptyState *productsEmptyState() const { return m_productsEmpty; }
    AppPageLoader *productsLoader() const { return m_productsLoader; }
    QWidget *offlineBadge() const { return m_offline; }
    CartFab *cartFab() const { return m_cartFab; }
    CartFloatingButton *cartBand() const { return m_cartBand; }

    // Search and view.
    void _focusSearch(bool selectAll = false);
    void _onSearchChanged(const QString &text);
    void _clearSearch();
    void _onCategoryChanged(int index, const QStringList &categories);
    void _toggleVisualizationMode();

    // Adding and openers (pos_screen_cart.cpp).
    QCoro::Task<void> _addProductToCart(QString productUid);
    double _displayPrice(const ProductPresentation *presentation) const;
    QCoro::Task<void> _showCartModal();
    QCoro::Task<void> _showBarcodeScanner();
    // Enter on a search that found nothing in the first page: done again once its product is
    // read (from the store, or with the whole catalogue), when the search still says `query`.
    QCoro::Task<void> _submitSearchOnceWhole(QString query);
    QCoro::Task<void> _showQuickAccessSheet();
    // The held-tickets sheet (pos_held_tickets_sheet.cpp).
    QCoro::Task<void> _showSuspendedSalesSheet();

    // Branch, register and turn (pos_branch_register.cpp).
    QCoro::Task<void> _showBranchRegisterSheet();
    QCoro::Task<void> _showCashActionsForRegister(CashRegister cashRegister);
    QCoro::Task<void> _showOpenCutDialog(CashRegister cashRegister);
    QCoro::Task<void> _showMovementDialog(CashRegister cashRegister, CashMovementType type);
    void _handleBranchChanged(const Branch &branch);

    // Variants (pos_variants.cpp).
    QCoro::Task<void> _showVariantMatrixSheet(QStringList productUids);

    // Online orders (pos_online_orders.cpp).
    QCoro::Task<void> _cargarPedidosEnLinea();
    QCoro::Task<void> _showPedidosEnLineaSheet();
    QCoro::Task<bool> _cobrarPedidoEnLinea(QString orderUid);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Building (pos_screen.cpp).
    QWidget *buildSearchRow();
    QWidget *buildBlockedPage();
    void rebuild();
    // Marks the search and the categories to prepare again unless the catalogue's last reloads
    // left them as they are.
    void followCatalogue();
    void rebuildCatalogue();
    // The pills after the catalogue or the business's categories changed; answers whether the
    // selected category was dropped.
    bool followCategories();
    // The search's preparation goes on until the slice timed by `slice` is over.
    void prepareSearch(const QElapsedTimer &slice);
    // The present search goes on until it has found `enough` or the slice is over; answers
    // whether it has looked at every product read so far.
    bool searchSome(std::size_t enough, const QElapsedTimer &slice);
    // Posts the next slice while the preparation or the search shown is not finished.
    void queueSearchSlice();
    // What a new search finds before its frame: the cells the grid can show at its top.
    std::size_t firstScreenful() const;
    // After a slice: the products found among those it read are added after the ones shown;
    // the cells in view are left alone unless they show one of them.
    void followSearchGrowth();
    // While only the catalogue's first page is held, a search that does not fill the first
    // screenful asks the store for its products (pos_screen_search.cpp): they join the page and
    // show at once, long before the whole catalogue is read.
    void lookBeyondFirstPage();
    QCoro::Task<void> _lookBeyondFirstPage();
    void applyForm();
    void updateBlockedState();
    void bindGridCell(QWidget *cell, int index);
    void bindListCell(QWidget *cell, int index);
    void refreshCompactAction();
    // The products section after a change of search, category or view.
    void refreshProducts(bool scrollToTop);
    // The products section showing what the search found so far.
    void showFound(bool scrollToTop);
    void configureGrid();
    const PosPricing &pricing() const { return *m_posPricing; }
    bool handleShortcut(const QKeyEvent &key);
    ProductCatalogue &catalogue() const;
    // Starts an awaited handler; it catches at its own boundary.
    static void start(QCoro::Task<void> task);

    // Branch and register (pos_branch_register.cpp).
    QWidget *branchRegisterSheetContent(AppOverlay &overlay);
    QCoro::Task<void> elegir(Branch branch, std::optional<CashRegister> cashRegister);
    // The ticket's register and the device's follow each other, once the pass that derived
    // the ticket register is over.
    enum class RegisterStep { none, drop, remember, take, forget };
    RegisterStep registerStep() const;
    void followDeviceRegister();

    // Variants (pos_variants.cpp).
    void bindVariantGroupCard(QWidget *cell, const std::vector<int> &group);

    AppState &m_state;
    PosSheets m_sheets;

    // The state's fields.
    QString m_query;
    QString m_selectedCategory = PosCatalogueFilter::kAll;
    bool m_listMode = false;
    std::vector<PedidoPorCobrar> m_pedidosPorCobrar;
    QTimer *m_pedidosTimer = nullptr;
    // Raised by every load of the online orders: only the latest question's answer is kept.
    int m_pedidosPregunta = 0;

    // Derived on each rebuild.
    std::optional<Branch> m_branch;
    std::optional<CashRegister> m_ticketRegister;
    bool m_blocked = true;
    bool m_compact = false;
    QString m_blockedKind;
    QStringList m_categories;
    std::optional<PosPricing> m_posPricing;
    PosCatalogueFilter m_filter;
    bool m_catalogueDirty = true;
    bool m_searchSliceQueued = false;
    // Half a millisecond, in steps short enough to end near it: a sale's frame, or a key, that
    // comes while one runs waits that long at most.
    static constexpr qint64 kSearchSliceNs = 500'000;
    static constexpr std::size_t kSearchSliceProducts = 128;
    static constexpr std::size_t kSearchStepProducts = 16384;
    static inline std::size_t s_searchSliceLimit = std::numeric_limits<std::size_t>::max();
    static inline std::size_t s_searchStepLimit = std::numeric_limits<std::size_t>::max();
    // The catalogue's revision the search was prepared from.
    quint64 m_filterRevision = 0;
    // The catalogue as the screen last followed it: an announcement that changes none of it is
    // passed over.
    struct CatalogueShown
    {
        quint64 revision = 0;
        bool loadingWhole = false;
        bool firstPageOnly = false;
        bool operator==(const CatalogueShown &) const = default;
    };
    CatalogueShown catalogueNow() const;
    CatalogueShown m_catalogueShown;
    int m_rebuilds = 0;
    bool m_categoriesDirty = true;
    bool m_variantsShown = false;
    std::vector<int> m_filtered;
    std::vector<std::vector<int>> m_groups;
    bool m_started = false;
    bool m_settlingRegister = false;
    bool m_cartSheetOpen = false;
    // The store asked for the search's products beyond the first page, and asked again for a
    // search typed meanwhile; the search whose Enter waits for its product.
    bool m_lookingBeyond = false;
    bool m_lookAgain = false;
    QString m_submitWhenFound;

    // Views.
    AppScaffold *m_scaffold = nullptr;
    QWidget *m_offline = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_mainPage = nullptr;
    QWidget *m_blockedPage = nullptr;
    QLineEdit *m_search = nullptr;
    QAction *m_clearAction = nullptr;
    QAction *m_scanAction = nullptr;
    PosBadgeButton *m_quickActions = nullptr;
    BranchRegisterButton *m_rowBranchButton = nullptr;
    BranchRegisterButton *m_blockedBranchButton = nullptr;
    PosEmptyState *m_blockedState = nullptr;
    CategoryPills *m_pills = nullptr;
    SugeridosPos *m_sugeridos = nullptr;
    QStackedWidget *m_products = nullptr;
    AppPageLoader *m_productsLoader = nullptr;
    PosEmptyState *m_productsEmpty = nullptr;
    CatalogueGrid *m_grid = nullptr;
    CartFab *m_cartFab = nullptr;
    CartFloatingButton *m_cartBand = nullptr;
};
