#pragma once

#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include "app/models/customer.h"
#include "app/widgets/common/queued_call.h"

class AppScaffold;
class AppState;
class DataListView;
class EmptyStateWidget;
class SearchField;

// "/customers": the customers kept by CustomerProvider with their tier and debt, searched by
// name, phone or e-mail, with each one's details, the customer form, the statement of account,
// the wallet recharge and switching a customer on and off.
class CustomersScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomersScreen)

public:
    explicit CustomersScreen(AppState &state, QWidget *parent = nullptr);

    // "12 clientes, 3 con compras en los últimos 30 días."
    static QString subtitle(const std::vector<Customer> &customers, const DateTime &now);

    AppScaffold *scaffold() const { return m_scaffold; }
    SearchField *search() const { return m_search; }
    DataListView *list() const { return m_list; }
    const QList<Customer> &visible() const { return m_visible; }
    void setSearchText(const QString &text);

    QCoro::Task<void> _showDetails(Customer customer);
    QCoro::Task<void> _create();
    QCoro::Task<void> _edit(Customer customer);
    QCoro::Task<void> _toggleActive(Customer customer);
    QCoro::Task<void> _showStatement(Customer customer);
    QCoro::Task<void> _recharge(Customer customer);

private:
    void rebuild();
    void runRowAction(const Customer &customer, const QString &action);
    void run(QCoro::Task<void> task, const QString &where);
    bool mayEdit() const;

    AppState &m_state;
    QString m_searchText;
    QList<Customer> m_visible;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
    AppScaffold *m_scaffold = nullptr;
    SearchField *m_search = nullptr;
    DataListView *m_list = nullptr;
    EmptyStateWidget *m_empty = nullptr;
};
