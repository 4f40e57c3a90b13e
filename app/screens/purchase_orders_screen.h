#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/screens/purchase_scanner/purchase_order_rules.h"
#include "app/widgets/common/queued_call.h"
#include "platform/core/json.h"

class AppScaffold;
class AppState;
class DataListView;
class EmptyStateWidget;
class PurchaseScannerWizard;

// The business's purchase orders, which live on the server: the list, one order with its
// lines, and what can be done with it: receive its goods as a purchase (through the purchase
// wizard), mark it as sent to the supplier, or cancel it with a reason. Online only.
class PurchaseOrdersScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PurchaseOrdersScreen)

public:
    static inline const QString kOffline =
        QStringLiteral("Las órdenes de compra se consultan en línea. Revisa tu conexión.");

    explicit PurchaseOrdersScreen(AppState &state, QWidget *parent = nullptr);

    const std::vector<Json> &ordenes() const { return m_ordenes; }
    bool loading() const { return m_loadsRunning > 0; }
    const std::optional<QString> &error() const { return m_error; }
    AppScaffold *scaffold() const { return m_scaffold; }
    DataListView *list() const { return m_list; }

    QCoro::Task<void> _cargar();
    QCoro::Task<void> _detalle(Json order, bool mayAct);
    QCoro::Task<void> _cancelar(Json order);
    QCoro::Task<void> _accion(Json order, QString action, QString successText,
                              Json body = Json::object());
    PurchaseScannerWizard *_abrirAsistente(std::optional<Json> orden = std::nullopt);
    // An order line's figures for its detail, its unit named from the catalogue when the order
    // does not name it.
    purchaseorders::LineFigures lineFiguresOf(const Json &line) const;

private:
    void rebuild();
    bool mayAct() const;

    AppState &m_state;
    std::vector<Json> m_ordenes;
    // Loads running now; the list is loading while any runs.
    int m_loadsRunning = 0;
    bool m_loaded = false;
    bool m_syncRunning = false;
    std::optional<QString> m_error;
    AppScaffold *m_scaffold = nullptr;
    DataListView *m_list = nullptr;
    EmptyStateWidget *m_empty = nullptr;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
};
