#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include "app/barcode_detector/views/scanner_devices.h"

class AppOverlay;
class AppState;
class BarcodeScannerWidget;
class QLabel;
class QLineEdit;
class QToolButton;
enum class AppIconName;
struct ProductPresentation;

// The quantity of a bulk presentation (its weight), or nothing when cancelled.
using BulkQuantityAsker = std::function<QCoro::Task<std::optional<double>>(
    QWidget *context, const ProductPresentation &presentation, const QString &productName)>;

struct BarcodeScannerModalOptions
{
    // Asks the quantity of a bulk presentation; without one a bulk code adds nothing.
    BulkQuantityAsker bulkQuantity;
    // The camera and the detector (tests hand stand-ins).
    ScannerDevices devices;
};

// Opens the scan sheet full screen over the window of `context` (which must lie under the
// root that installed the state tree) and finishes when it closes. The caller puts the focus
// back where it wants it.
QCoro::Task<void> showBarcodeScannerModal(QWidget *context,
                                          BarcodeScannerModalOptions options = {});

// The scan sheet: adds products to the open ticket by barcode, read by the camera, typed by a
// USB scanner (a keyboard that types the code and Enter into the code field) or typed by hand.
// Each code is resolved to a presentation and its product, priced by the scan's own rules and
// added; the sheet then stays open for the next code, or closes after a camera read in
// one-by-one mode.
class BarcodeScannerModal final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BarcodeScannerModal)

public:
    enum class ScanOrigin { camera, manual };

    static inline const QString kNotRegistered = QStringLiteral("Código no registrado: ");
    static inline const QString kInactive = QStringLiteral("Producto inactivo: ");
    static constexpr qint64 kRepeatGuardMicros = 2'000'000;
    static constexpr int kRecentLimit = 10;

    BarcodeScannerModal(AppOverlay &overlay, AppState &state, BarcodeScannerModalOptions options);
    ~BarcodeScannerModal() override;

    // The sheet's state as shown.
    QLineEdit *codeField() const { return m_codeField; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *usbButton() const { return m_usbButton; }
    QToolButton *recentButton() const { return m_recentButton; }
    QToolButton *modeButton() const { return m_modeButton; }
    BarcodeScannerWidget *scanner() const { return m_scanner; }
    const QStringList &recentCodes() const { return m_recentCodes; }
    bool processing() const { return m_processing; }
    bool continuous() const { return m_continuous; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    // "Último agregado: …" while a line was added, else empty.
    QString lastAddedText() const;

    // A code from one of the inputs; the same path for all three.
    QCoro::Task<void> _handleScan(QString code, ScanOrigin origin);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool _shouldIgnoreCode(const QString &code, ScanOrigin origin) const;
    void _rememberCode(const QString &code);
    QCoro::Task<void> _showRecentScans();
    QWidget *_buildScannerSurface();
    QWidget *_buildTopBar();
    QWidget *_buildBottomPanel();
    QToolButton *_buildControlBtn(AppIconName glyph, const QString &label,
                                  std::function<void()> onTap, bool isActive = false);
    void focusCodeField();
    void setProcessing(bool processing);
    void refresh();
    void layoutLayers();

    AppOverlay &m_overlay;
    AppState &m_state;
    BarcodeScannerModalOptions m_options;

    QStringList m_recentCodes;
    bool m_processing = false;
    bool m_continuous = true;
    std::optional<QString> m_errorText;
    std::optional<QString> m_lastAddedName;
    std::optional<QString> m_lastAddedCode;
    int m_lastAddedCount = 0;
    std::optional<QString> m_lastCode;
    std::optional<qint64> m_lastCodeAt; // microseconds, the injectable clock

    BarcodeScannerWidget *m_scanner = nullptr;
    QWidget *m_frame = nullptr;
    QWidget *m_topBar = nullptr;
    QToolButton *m_close = nullptr;
    QWidget *m_bottomPanel = nullptr;
    QWidget *m_lastAddedRow = nullptr;
    QLabel *m_lastAddedLabel = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLineEdit *m_codeField = nullptr;
    QToolButton *m_send = nullptr;
    QToolButton *m_usbButton = nullptr;
    QToolButton *m_recentButton = nullptr;
    QToolButton *m_modeButton = nullptr;
    QWidget *m_processingLayer = nullptr;
};
