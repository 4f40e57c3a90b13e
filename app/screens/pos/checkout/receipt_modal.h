#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/branch.h"
#include "app/providers/pos/sale_receipt.h"
#include "app/widgets/common/share_documents.h"

class AppOverlay;
class AppState;
class KitSurface;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ReceiptPaper;
class TicketSettings;

struct ReceiptModalOptions
{
    // Hands the shared PDF to the desktop.
    DocumentOpener opener = openSharedDocument;
    // Where shared PDFs are written; empty: the application's shared folder.
    QString shareFolder;
};

// Opens the receipt of a finished sale, or of a payment on account, as a bottom sheet over the
// window of `context` (which must lie under the root that installed the state tree), and
// finishes when it closes. Nothing is printed or shared unless asked.
QCoro::Task<void> showReceiptModal(QWidget *context, SaleReceipt receipt,
                                   ReceiptModalOptions options = {});

// The receipt sheet: the paper as the branch's receipt settings draw it, "Compartir" (a PDF),
// "Imprimir" (the ticket printer) and "Completado".
class ReceiptModal final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReceiptModal)

public:
    static constexpr int kMaxWidth = 500;

    ReceiptModal(AppOverlay &overlay, AppState &state, SaleReceipt receipt, bool compact,
                 ReceiptModalOptions options);

    // The 24 receipt values for the printer and the PDF: the settings' texts, falling back to
    // the branch's name and address.
    static ReceiptValues printValues(const SaleReceipt &receipt, const TicketSettings &settings,
                                     const std::optional<Branch> &branch);

    QCoro::Task<void> _printReceipt();
    QCoro::Task<void> _shareReceipt();

    const SaleReceipt &receipt() const { return m_receipt; }
    ReceiptPaper *paper() const { return m_paper; }
    QPushButton *shareButton() const { return m_share; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *doneButton() const { return m_done; }
    QToolButton *closeButton() const { return m_close; }
    QWidget *sheet() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void buildPaper();
    QCoro::Task<void> loadLogo(QString path);

    AppOverlay &m_overlay;
    QPointer<AppState> m_state;
    SaleReceipt m_receipt;
    bool m_compact;
    ReceiptModalOptions m_options;
    KitSurface *m_sheet = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_paperHolder = nullptr;
    ReceiptPaper *m_paper = nullptr;
    QPushButton *m_share = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_done = nullptr;
    QToolButton *m_close = nullptr;
};
