#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "platform/core/date_time.h"
#include "app/widgets/common/queued_call.h"

class AppAlert;
class BarcodeScannerWidget;
class AppState;
class CatalogChip;
class KitLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// Where a code came from: the camera view, or the code field (typing and USB scanners, which
// type the code followed by Enter).
enum class PriceCheckerScanOrigin { camera, manual };

// "/price-checker": reads a product's code and shows its prices, promotions and stock. It only
// reads. The camera view is not part of this build: its button is shown disabled, and the code
// field serves typing and keyboard scanners.
class PriceCheckerScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PriceCheckerScreen)

public:
    static constexpr qint64 kRepeatGuardMicros = 2'000'000;

    explicit PriceCheckerScreen(AppState &state, QWidget *parent = nullptr);

    QLineEdit *codeField() const { return m_code; }
    QToolButton *searchButton() const { return m_search; }
    CatalogChip *manualChip() const { return m_manual; }
    BarcodeScannerWidget *scanner() const { return m_scanner; }
    // Null while no product is shown.
    QWidget *resultCard() const { return m_card; }
    // Null while a product is shown.
    QWidget *emptyPanel() const { return m_empty; }
    const std::optional<Product> &product() const { return m_product; }
    const std::optional<ProductPresentation> &presentation() const { return m_presentation; }
    const std::optional<QString> &errorText() const { return m_error; }
    const std::optional<QString> &lastCode() const { return m_lastCode; }
    bool busy() const { return m_busy; }
    bool showCost() const { return m_showCost; }
    bool showsLoader() const;
    QString emptyMessage() const;
    QString lastCodeText() const;

    // The one lookup path of every origin.
    QCoro::Task<void> _lookupCode(QString code, PriceCheckerScanOrigin origin);
    bool _shouldIgnoreCameraCode(const QString &code) const;
    void setShowCost(bool show);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void sizeEmptyPanel();
    void scheduleRebuild();
    QWidget *buildScannerSection();
    QCoro::Task<void> _resumeScanner();
    void focusCode();

    AppState &m_state;
    std::optional<Product> m_product;
    std::optional<ProductPresentation> m_presentation;
    bool m_busy = false;
    bool m_showCost = false;
    std::optional<QString> m_error;
    std::optional<QString> m_lastCode;
    std::optional<QString> m_lastCameraCode;
    std::optional<DateTime> m_lastCameraAt;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};

    QStackedLayout *m_pages = nullptr;
    QWidget *m_loader = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_busyLayer = nullptr;
    KitLabel *m_lastCodeLabel = nullptr;
    AppAlert *m_alert = nullptr;
    QLineEdit *m_code = nullptr;
    QToolButton *m_search = nullptr;
    CatalogChip *m_manual = nullptr;
    BarcodeScannerWidget *m_scanner = nullptr;
    QVBoxLayout *m_resultLayout = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_empty = nullptr;
};
