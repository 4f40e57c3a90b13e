#pragma once

#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/transfer.h"

class AppField;
class AppSelect;
class AppState;
class FormPage;
class KitLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The receipt of a transfer in transit: what arrived of each line, what happened when it does
// not match, goods that were not on the list, the reading of the checked sheet by the server,
// and the registration with the state the lines give.
class TransferReceivePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransferReceivePage)

public:
    TransferReceivePage(AppState &state, Transfer transfer, QWidget *parent = nullptr);

    static TransferReceivePage *open(QWidget *context, AppState &state, Transfer transfer);

    // One line's card and its fields.
    struct Card
    {
        QWidget *card = nullptr;
        QLineEdit *received = nullptr;
        AppField *receivedField = nullptr;
        AppSelect *incidence = nullptr;
        QLineEdit *note = nullptr;
        QToolButton *remove = nullptr;
    };

    const std::vector<TransferItem> &items() const { return m_items; }
    const std::vector<Card> &cards() const { return m_cards; }
    QString previewState() const;
    bool saving() const { return m_saving; }
    bool reading() const { return m_reading; }

    FormPage *page() const { return m_page; }
    KitLabel *previewLabel() const { return m_previewLabel; }
    QWidget *previewBadge() const { return m_badge; }
    QPushButton *sheetButton() const { return m_sheetButton; }
    QPushButton *importButton() const { return m_importButton; }
    QPushButton *extraButton() const { return m_extraButton; }
    QPlainTextEdit *noteEdit() const { return m_note; }

    void setReceived(int index, const QString &typed);
    void setIncidence(int index, const QString &key);
    void addExtra(const QString &productUid);
    void removeExtra(int index);

    QCoro::Task<void> _importarHoja();
    QCoro::Task<void> _registrar();

private:
    QWidget *buildLines();
    void redrawLines();
    void refreshPreview();
    Card renglon(int index);
    bool validate();
    // The product of the working line is counted in pieces.
    bool wholeAt(int index) const;
    QCoro::Task<void> chooseExtra();

    AppState &m_state;
    Transfer m_transfer;
    std::vector<TransferItem> m_items;
    bool m_saving = false;
    bool m_reading = false;

    FormPage *m_page = nullptr;
    QPushButton *m_sheetButton = nullptr;
    QPushButton *m_importButton = nullptr;
    QPushButton *m_extraButton = nullptr;
    QWidget *m_previewRow = nullptr;
    KitLabel *m_previewLabel = nullptr;
    QWidget *m_badge = nullptr;
    QVBoxLayout *m_linesLayout = nullptr;
    QWidget *m_linesBox = nullptr;
    std::vector<Card> m_cards;
    QPlainTextEdit *m_note = nullptr;
};
