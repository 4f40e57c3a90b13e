#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/transfer.h"
#include "app/screens/transfers/transfer_rules.h"

class AppField;
class AppSelect;
class AppState;
class FormPage;
class LotPicker;
class QLineEdit;
class QPushButton;
class QPlainTextEdit;
class QVBoxLayout;

// The transfer form: a new transfer applied at once or, in two-step mode, kept as a draft or
// sent; a draft edited and sent. Pushed over the transfers screen; it closes itself after a
// good save.
class TransferFormPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransferFormPage)

public:
    using Line = transferrules::FormLine;

    TransferFormPage(AppState &state, std::optional<Transfer> transfer, QWidget *parent = nullptr);

    // Pushes a form over the page that holds `context`.
    static TransferFormPage *open(QWidget *context, AppState &state,
                                  std::optional<Transfer> transfer = std::nullopt);

    bool dosPasos() const { return m_dosPasos; }
    bool isEditing() const { return m_transfer.has_value(); }
    bool dirty() const { return m_dirty; }
    bool saving() const { return m_saving; }
    const std::optional<QString> &fromWarehouseId() const { return m_from; }
    const std::optional<QString> &toWarehouseId() const { return m_to; }
    const std::vector<std::shared_ptr<Line>> &items() const { return m_items; }
    int currentIndex() const { return m_currentIndex; }
    bool showAll() const { return m_showAll; }

    FormPage *page() const { return m_page; }
    AppSelect *fromSelect() const { return m_fromSelect; }
    AppSelect *toSelect() const { return m_toSelect; }
    QPushButton *draftButton() const { return m_draftButton; }
    QPushButton *addButton() const { return m_addButton; }
    QPlainTextEdit *notesEdit() const { return m_notes; }
    // The card shown now (none while the list is shown) and its fields.
    QWidget *shownCard() const { return m_card; }
    QLineEdit *quantityEdit() const { return m_quantityEdit; }
    // The lot of a product that keeps lots or expiry dates: one the origin holds. Null otherwise.
    LotPicker *lotPicker() const { return m_lots; }
    AppField *productField() const { return m_productField; }
    AppField *quantityField() const { return m_quantityField; }
    QWidget *itemsSection() const { return m_itemsBox; }

    void setFrom(const std::optional<QString> &uid);
    void setTo(const std::optional<QString> &uid);
    void setProduct(int index, const QString &productUid);
    void addLine();
    void removeLine(int index);
    void showLine(int index);
    void toggleShowAll();
    // "Guardar borrador".
    QCoro::Task<void> saveDraft();

    // The line's product name, or "Sin producto".
    QString itemLabel(const Line &line) const;

private:
    QWidget *buildWarehouses();
    QWidget *buildNotes();
    void redraw();
    void showSaving();
    void redrawWarehouses();
    void redrawItems();
    void markDirty();
    void update(const std::function<void()> &change);
    bool validate();
    QCoro::Task<void> onSave();
    QCoro::Task<void> submit();

    // The line editor.
    QWidget *buildItemLine(int index);
    QWidget *itemsNav();
    QWidget *itemsSummary();
    QCoro::Task<void> pickProduct(int index);

    AppState &m_state;
    std::optional<Transfer> m_transfer;
    bool m_dosPasos = false;
    std::optional<QString> m_from;
    std::optional<QString> m_to;
    std::vector<std::shared_ptr<Line>> m_items;
    QString m_observaciones;
    bool m_dirty = false;
    int m_currentIndex = 0;
    bool m_showAll = false;
    bool m_saving = false;
    QString m_targetState = QStringLiteral("activo");

    FormPage *m_page = nullptr;
    QWidget *m_warehousesBox = nullptr;
    AppSelect *m_fromSelect = nullptr;
    AppSelect *m_toSelect = nullptr;
    QPushButton *m_draftButton = nullptr;
    QWidget *m_itemsBox = nullptr;
    QVBoxLayout *m_itemsLayout = nullptr;
    QWidget *m_itemsContent = nullptr;
    QPushButton *m_addButton = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QWidget *m_card = nullptr;
    AppField *m_productField = nullptr;
    AppField *m_quantityField = nullptr;
    QLineEdit *m_quantityEdit = nullptr;
    LotPicker *m_lots = nullptr;
};
