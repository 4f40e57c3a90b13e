#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/models/inventory_adjustment.h"
#include "app/widgets/common/queued_call.h"

class AdjustmentFormPage;
class AdjustmentScannerWizard;
class AppScaffold;
class AppState;
class DataListView;
class EmptyStateWidget;

// "/adjustments": the inventory adjustments stored on the device, one adjustment's detail, its
// cancellation (its stock goes back), and the two ways to record one: the form, and the AI
// reading of an adjustment sheet.
class AdjustmentsScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdjustmentsScreen)

public:
    explicit AdjustmentsScreen(AppState &state, QWidget *parent = nullptr);

    AppScaffold *scaffold() const { return m_scaffold; }
    DataListView *list() const { return m_list; }
    EmptyStateWidget *emptyState() const { return m_empty; }
    QString subtitle() const { return m_subtitle; }
    bool mayCreate() const;
    bool mayImport() const;

    AdjustmentFormPage *_openForm();
    AdjustmentScannerWizard *_openScanner();
    QCoro::Task<void> _showAdjustmentDetail(InventoryAdjustment adjustment);
    QCoro::Task<void> _cancelAdjustment(InventoryAdjustment adjustment);

private:
    void rebuild();
    QString warehouseName(const QString &uid) const;

    AppState &m_state;
    QString m_subtitle;
    AppScaffold *m_scaffold = nullptr;
    DataListView *m_list = nullptr;
    EmptyStateWidget *m_empty = nullptr;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
};
