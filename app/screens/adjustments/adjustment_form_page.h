#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "app/screens/adjustments/adjustment_item_card.h"
#include "app/screens/adjustments/adjustment_rules.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/common/queued_call.h"

class AppState;
class FormPage;
class QVBoxLayout;

// The full-page form of one inventory adjustment: a warehouse, a reason and signed quantity
// changes of products (with a lot and an expiry where the product keeps them). It opens empty
// or filled from a read sheet, and stores the adjustment through the inventory state.
class AdjustmentFormPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdjustmentFormPage)

public:
    AdjustmentFormPage(AppState &state, std::optional<adjustments::AdjustmentPrefill> prefill,
                       QWidget *parent = nullptr);
    ~AdjustmentFormPage() override;

    // Pushes a form over the page holding `context`.
    static AdjustmentFormPage *open(QWidget *context, AppState &state,
                                    std::optional<adjustments::AdjustmentPrefill> prefill = {});

    // The state, as shown.
    const std::vector<adjustments::AdjustmentItemData> &items() const { return m_items; }
    int current() const { return m_current; }
    bool showAll() const { return m_showAll; }
    bool dirty() const { return m_dirty; }
    bool saving() const { return m_saving; }
    const QString &reason() const { return m_reason; }
    const QStringList &omitted() const { return m_omitted; }
    const std::optional<QString> &warehouseId() const { return m_warehouseId; }

    // The widgets, as shown (tests and the picture tool).
    FormPage *formPage() const { return m_page; }
    // Null while the items are shown as a list.
    AdjustmentItemCard *card() const { return m_card; }
    // Null with one item.
    QWidget *itemsNav() const { return m_nav; }
    // Null in card view.
    QWidget *itemsSummary() const { return m_summary; }
    QPushButton *showAllButton() const { return m_showAllButton; }
    QPushButton *addItemButton() const { return m_addItem; }
    // Null without omitted lines.
    AppAlert *omittedAlert() const { return m_alert; }
    // One of the two is shown: the choice for those who manage settings, the read-only name
    // for everyone else.
    AppSelect *warehouseSelect() const { return m_warehouseSelect; }
    QLineEdit *warehouseReadOnly() const { return m_warehouseText; }
    QLineEdit *reasonEdit() const { return m_reasonEdit; }

    // The actions.
    void _goToItem(int index);
    void _setShowAll(bool all);
    void _addItem();
    void _removeItem(int index);
    QCoro::Task<void> _submit();

private:
    QWidget *buildGeneral();
    QWidget *buildItems();
    void rebuildGeneral();
    void rebuildItems();
    QWidget *buildNav();
    QWidget *buildSummary();
    void change();
    void setSaving(bool saving);
    // The warehouses of the selected branch (those of no branch without one), as (uid, name).
    std::vector<std::pair<QString, QString>> branchWarehouses() const;
    std::optional<QString> defaultWarehouse() const;
    adjustments::ProductLookup lookup() const;
    bool validate();
    void closePage();

    AppState &m_state;
    std::vector<adjustments::AdjustmentItemData> m_items;
    QStringList m_omitted;
    QString m_reason;
    std::optional<QString> m_warehouseId;
    int m_current = 0;
    bool m_showAll = false;
    bool m_dirty = false;
    bool m_saving = false;
    bool m_closing = false;

    FormPage *m_page = nullptr;
    QVBoxLayout *m_generalColumn = nullptr;
    QVBoxLayout *m_itemsColumn = nullptr;
    QPointer<AppAlert> m_alert;
    QPointer<AppSelect> m_warehouseSelect;
    QPointer<QLineEdit> m_warehouseText;
    QPointer<QWidget> m_warehouseField;
    QLineEdit *m_reasonEdit = nullptr;
    QPointer<QWidget> m_itemsBody;
    QPointer<AdjustmentItemCard> m_card;
    QPointer<QWidget> m_nav;
    QPointer<QWidget> m_summary;
    QPointer<QPushButton> m_showAllButton;
    QPushButton *m_addItem = nullptr;
    QueuedCall m_rebuildQueue{this, [this] {
                                  rebuildGeneral();
                                  rebuildItems();
                              }};
};
