#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/services/physical_inventory_api.h"
#include "app/widgets/common/queued_call.h"
#include "platform/core/json.h"

class ApiService;
class AppScaffold;
class AppState;
class CountTab;
class InventoryTabBar;
class QVBoxLayout;
class ReviewTab;

// The reason sheet of a count's cancellation and its request; true when the server accepted
// it (a success snack was shown while `context` lives). Shared with the list of counts.
QCoro::Task<bool> cancelPhysicalInventory(QWidget *context, ApiService &api, QString uid);

// One physical inventory as the server holds it: counted ("Contar") and reviewed ("Revisar")
// while it is open, applied or cancelled from here, and read-only afterwards.
class PhysicalInventoryDetailScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhysicalInventoryDetailScreen)

public:
    enum class Body { loading, loadError, tabs, countOnly, reviewOnly, locked };

    PhysicalInventoryDetailScreen(AppState &state, QString uid, QWidget *parent = nullptr);
    ~PhysicalInventoryDetailScreen() override;

    // Opens the detail of `uid` over the page of `context`.
    static PhysicalInventoryDetailScreen *open(QWidget *context, AppState &state, QString uid);

    QCoro::Task<void> _cargar();
    QCoro::Task<void> _aplicar(Json resumen);
    QCoro::Task<void> _cancelar();

    const std::optional<Json> &inventario() const { return m_inventario; }
    const std::optional<QString> &error() const { return m_error; }
    bool puede() const;
    bool contando() const;
    bool puedeEditar() const { return contando() && puede(); }
    int contados() const;
    Body body() const { return m_body; }
    AppScaffold *scaffold() const { return m_scaffold; }
    InventoryTabBar *tabBar() const { return m_tabs; }
    CountTab *countTab() const;
    ReviewTab *reviewTab() const;
    QWidget *bannerBox() const { return m_banner; }
    void showTab(int index);

private:
    void rebuild();
    void rebuildHeader();
    void rebuildBanner();
    void placeBody(Body body);
    void clearContent();

    AppState &m_state;
    PhysicalInventoryApi m_api;
    QString m_uid;
    std::optional<Json> m_inventario;
    std::optional<QString> m_error;
    bool m_aplicando = false;
    bool m_cancelando = false;
    Body m_body = Body::loading;
    int m_tab = 0;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};

    AppScaffold *m_scaffold = nullptr;
    QWidget *m_toolbar = nullptr;
    InventoryTabBar *m_tabs = nullptr;
    QWidget *m_banner = nullptr;
    QVBoxLayout *m_content = nullptr;
    QPointer<QWidget> m_current;
    QPointer<CountTab> m_count;
    QPointer<ReviewTab> m_review;
};
