#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/services/physical_inventory_api.h"
#include "platform/core/json.h"

class AppScaffold;
class AppState;
class DataListView;
class QVBoxLayout;
class SearchField;

// "/physical-inventory": the counts the server holds for the company, with their warehouse,
// state, progress and the value of their shortages and surpluses; opens one, cancels an open
// one, and opens a new one for a warehouse (all of it or some categories).
class PhysicalInventoryScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhysicalInventoryScreen)

public:
    explicit PhysicalInventoryScreen(AppState &state, QWidget *parent = nullptr);
    ~PhysicalInventoryScreen() override;

    QCoro::Task<void> _cargar();
    void _abrir(const QString &uid);
    QCoro::Task<void> _nuevo();
    QCoro::Task<void> _cancelar(QString uid);
    void setSearchText(const QString &text);
    // The row menu's choice: "open" or "cancel".
    void runRowAction(const Json &inventario, const QString &value);

    bool puede() const;
    const std::optional<std::vector<Json>> &inventarios() const { return m_inventarios; }
    const std::optional<QString> &error() const { return m_error; }
    // The rows shown, in order.
    std::vector<Json> visible() const;
    AppScaffold *scaffold() const { return m_scaffold; }
    DataListView *list() const { return m_list; }
    SearchField *searchField() const { return m_search; }
    QWidget *failureBox() const { return m_failure; }

private:
    void rebuild();

    AppState &m_state;
    PhysicalInventoryApi m_api;
    std::optional<std::vector<Json>> m_inventarios;
    std::optional<QString> m_error;
    QString m_busqueda;
    bool m_creating = false;

    AppScaffold *m_scaffold = nullptr;
    QWidget *m_failure = nullptr;
    SearchField *m_search = nullptr;
    DataListView *m_list = nullptr;
};
