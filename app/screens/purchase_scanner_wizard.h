#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/screens/purchase_scanner/purchase_scan_item.h"
#include "app/widgets/common/queued_call.h"
#include "app/widgets/ia/ia_pickers.h"
#include "platform/core/json.h"

class AppScaffold;
class AppState;
class IaCaptureStep;
class KitLabel;
class PurchaseRowEditor;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// How an opener sets the wizard up.
struct PurchaseWizardConfig
{
    // Start on the items step; the capture and analysis steps are not used.
    bool manual = false;
    // The document is a new purchase order sent to the server, not a local purchase.
    bool modoOrden = false;
    // An open order to receive: its pending lines become the rows.
    std::optional<Json> orden;
};

// The four-step page with which goods received from a supplier become a local purchase, or a
// purchase order is drafted on the server: capture of the ticket (0), its reading by the
// server (1), the rows (2) and the summary (3). Every row must name a catalogue product before
// the document is saved. The operations of each step live in screens/purchase_scanner/.
class PurchaseScannerWizard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PurchaseScannerWizard)

public:
    enum Step { stepCapture = 0, stepAnalysis = 1, stepItems = 2, stepSummary = 3 };

    PurchaseScannerWizard(AppState &state, PurchaseWizardConfig config, QWidget *parent = nullptr);
    ~PurchaseScannerWizard() override;

    // Pushes a wizard over the page holding `context`.
    static PurchaseScannerWizard *open(QWidget *context, AppState &state,
                                       PurchaseWizardConfig config);
    static QString titleFor(const PurchaseWizardConfig &config);

    // The state, as shown.
    const PurchaseWizardConfig &config() const { return m_config; }
    int step() const { return m_step; }
    const ScannedRows &items() const { return m_items; }
    int currentIndex() const { return m_currentIndex; }
    bool showAll() const { return m_showAll; }
    bool reading() const { return m_reading; }
    bool saving() const { return m_saving; }
    const std::optional<QString> &file() const { return m_file; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &supplierUid() const { return m_supplierUid; }
    const std::optional<QString> &ticketSupplierName() const { return m_ticketSupplierName; }
    const std::optional<QString> &warehouseUid() const { return m_warehouseUid; }
    const std::optional<QString> &orderUid() const { return m_orderUid; }
    const std::optional<QString> &orderFolio() const { return m_orderFolio; }

    // The widgets, as shown (tests and the picture tool).
    AppScaffold *scaffold() const { return m_scaffold; }
    QProgressBar *progress() const { return m_progress; }
    IaCaptureStep *captureStep() const { return m_capture; }
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *backButton() const { return m_back; }
    QWidget *bottomBar() const { return m_bottomBar; }
    QWidget *stepView(int step) const;
    QPushButton *orderButton() const { return m_orderButton; }
    // The notice that the purchase needs its order, from the first step until one is loaded;
    // its own "Cargar orden" on the capture step.
    QWidget *orderNotice() const { return m_orderNotice; }
    QPushButton *orderNoticeButton() const { return m_orderNoticeButton; }
    // The business receives purchases against orders and none is loaded yet.
    bool needsOrder() const;
    QPushButton *addItemButton() const { return m_addItem; }
    // Null while the navigation bar is not shown.
    QWidget *itemsNav() const { return m_nav; }
    QPushButton *showAllButton() const { return m_showAllButton; }
    // The editor of a row, made when the row is first shown; null before.
    PurchaseRowEditor *editorOf(const ScannedItem *row) const;
    // The list of all rows while shown.
    QWidget *itemsSummary() const { return m_itemsSummary; }
    QWidget *summaryView() const { return m_summaryBody; }
    QString analysisText() const;
    QString summaryTotalText() const;
    QString summaryNoticeText() const;

    // The steps and the rows (this file and purchase_scan_steps).
    void setStep(int step);
    void _onPrimaryStep();
    void _goBack();
    void _continueFromVerification();
    void _goToItem(int index);
    void _removeItem(std::shared_ptr<ScannedItem> row);
    void _setShowAll(bool all);
    QString _itemLabel(const ScannedItem &row) const;

    // The capture and the reading (purchase_scan_capture).
    QCoro::Task<void> _pickImage(bool camera);
    QCoro::Task<void> _pickFile();
    QCoro::Task<void> _processImage();
    void _captureManually();
    // Picks from `source`; a chosen file is read, a failure shown after `failurePrefix`.
    QCoro::Task<void> _pick(IaSource source, QString failurePrefix);
    // A chosen file: stored, then read.
    QCoro::Task<void> _readChosen(QString path);

    // Mapping rows to the catalogue (purchase_scan_mapping).
    QCoro::Task<void> _showMappingOptions(std::shared_ptr<ScannedItem> row);
    QCoro::Task<void> _showProductMapper(std::shared_ptr<ScannedItem> row);
    QCoro::Task<void> _quickCreateProduct(std::shared_ptr<ScannedItem> row);
    void _createNewProduct(std::shared_ptr<ScannedItem> row);
    QCoro::Task<void> _addManualItem();
    QCoro::Task<void> _quickCreateSupplier();
    void setSupplier(const std::optional<QString> &uid);
    void setWarehouse(const std::optional<QString> &uid);

    // The summary and saving (purchase_scan_summary).
    QCoro::Task<void> _submitPurchaseOnce();
    // True when the purchase was stored.
    QCoro::Task<bool> _submitPurchase();

    // Purchase orders (purchase_scan_order).
    QCoro::Task<bool> _guardarOrden();
    QCoro::Task<void> _cargarOrden();
    void _aplicarOrden(const Json &order);

private:
    // Redraws what the state shows; the items and the summary are rebuilt when their inputs
    // changed.
    void refresh();
    void scheduleRefresh();
    void refreshBottomBar();
    void refreshCapture();
    void refreshAnalysis();
    void rebuildItems();
    void rebuildSummary();
    void ensureDefaultWarehouse();
    // Leaves the wizard (after a save).
    void closeWizard();

    QWidget *buildAnalysisStep();
    QWidget *buildItemsStep();
    QWidget *buildItemsNav();
    QWidget *buildItemsSummary();
    QWidget *buildSummaryStep();
    PurchaseRowEditor *editorFor(const std::shared_ptr<ScannedItem> &row);
    ProductLookup lookup() const;
    WholeLookup wholeLookup() const;
    // The warehouses of the selected branch (those of no branch without one).
    std::vector<std::pair<QString, QString>> branchWarehouses() const;
    std::optional<QString> selectedBranchUid() const;
    // The wizard is on screen and not leaving.
    bool shown() const { return !m_closing; }

    AppState &m_state;
    PurchaseWizardConfig m_config;

    int m_step = stepCapture;
    std::optional<QString> m_file;
    IaTakenPhoto m_photo;
    bool m_reading = false;
    bool m_saving = false;
    std::optional<QString> m_error;
    int m_currentIndex = 0;
    bool m_showAll = false;
    ScannedRows m_items;
    std::optional<QString> m_supplierUid;
    std::optional<QString> m_ticketSupplierName;
    std::optional<QString> m_warehouseUid;
    std::optional<QString> m_orderUid;
    std::optional<QString> m_orderFolio;
    bool m_closing = false;

    AppScaffold *m_scaffold = nullptr;
    QProgressBar *m_progress = nullptr;
    QStackedWidget *m_steps = nullptr;
    IaCaptureStep *m_capture = nullptr;
    QWidget *m_analysis = nullptr;
    QWidget *m_analysisBusy = nullptr;
    QWidget *m_analysisDone = nullptr;
    KitLabel *m_analysisCount = nullptr;
    QWidget *m_itemsStep = nullptr;
    QPushButton *m_orderButton = nullptr;
    QWidget *m_orderNotice = nullptr;
    QPushButton *m_orderNoticeButton = nullptr;
    QPushButton *m_addItem = nullptr;
    QVBoxLayout *m_itemsColumn = nullptr;
    QPointer<QWidget> m_nav;
    QPushButton *m_showAllButton = nullptr;
    QPointer<QWidget> m_itemsBody;
    QStackedWidget *m_pager = nullptr;
    QPointer<QWidget> m_itemsSummary;
    std::map<const ScannedItem *, QPointer<PurchaseRowEditor>> m_editors;
    QWidget *m_summaryStep = nullptr;
    QVBoxLayout *m_summaryColumn = nullptr;
    QPointer<QWidget> m_summaryBody;
    QWidget *m_bottomBar = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_primary = nullptr;
    QueuedCall m_refreshQueue{this, [this] { refresh(); }};
};
