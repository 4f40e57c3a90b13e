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
//
// The list holds the store ids of a window of matching customers and reads each row from the
// provider when it is painted; scrolling to the window's end searches on for the next ones.
// Opened before the provider's first load has ended, it shows the first customers read from the
// store at once, and the whole list when the load lands.
class CustomersScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomersScreen)

public:
    // Rows handed to the list at first, and added when its end comes into view.
    static constexpr int kWindow = 120;
    static constexpr int kWindowStep = 240;
    // Customers compared per turn of the event loop while a search looks for its rows.
    static constexpr std::size_t kSearchSlice = 4000;

    explicit CustomersScreen(AppState &state, QWidget *parent = nullptr);

    // "12 clientes, 3 con compras en los últimos 30 días."
    static QString subtitle(const std::vector<Customer> &customers, const DateTime &now);

    AppScaffold *scaffold() const { return m_scaffold; }
    SearchField *search() const { return m_search; }
    DataListView *list() const { return m_list; }
    // The customers of the list's rows, as the provider holds them now.
    QList<Customer> visible() const;
    // Whether every customer has been compared with the search.
    bool searchComplete() const;
    // The customer of a row: the provider's, or one of the first read while it loads.
    const Customer *customerOf(qint64 id) const;
    void setSearchText(const QString &text);

    QCoro::Task<void> _showDetails(Customer customer);
    QCoro::Task<void> _create();
    QCoro::Task<void> _edit(Customer customer);
    QCoro::Task<void> _toggleActive(Customer customer);
    QCoro::Task<void> _showStatement(Customer customer);
    QCoro::Task<void> _recharge(Customer customer);

private:
    void rebuild();
    void restartSearch();
    // Compares the next slice of customers until the window is full; queues the rest.
    void searchOn();
    void showRows();
    void growWindow();
    void runRowAction(const Customer &customer, const QString &action);
    void run(QCoro::Task<void> task, const QString &where);
    bool mayEdit() const;

    AppState &m_state;
    QString m_searchText;
    QString m_query;
    std::vector<qint64> m_shown;
    // The first customers, read from the store while the provider's first load goes on.
    std::vector<Customer> m_firstStored;
    std::size_t m_searched = 0;
    int m_window = kWindow;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
    QueuedCall m_growQueue{this, [this] { growWindow(); }};
    QueuedCall m_searchQueue{this, [this] {
                                 searchOn();
                                 showRows();
                             }};
    AppScaffold *m_scaffold = nullptr;
    SearchField *m_search = nullptr;
    DataListView *m_list = nullptr;
    EmptyStateWidget *m_empty = nullptr;
};
