#pragma once

#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>

#include "app/models/customer.h"
#include "app/providers/customer_provider.h"
#include "app/widgets/common/kit_surface.h"

class AppOverlay;
class CartModal;
class KitLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The customer block of the ticket: "Cliente", then a box that opens the search.
QWidget *buildCustomerSelector(CartModal &modal, QWidget *parent);
// The customer search by name or phone; completes when it has closed.
QCoro::Task<void> _openCustomerSearch(CartModal &modal);
// The phone with every character but digits and "+" removed.
QString cleanPhone(const QString &phone);
// Whether `query` holds a letter: it is a name, not a phone.
bool isNameQuery(const QString &query);
// The places, in order, of the customers whose name holds the query (both folded: no case, no
// accents) or, for a query without letters, whose cleaned phone holds the cleaned query; of all
// of them for a query with neither letters nor digits. `keys` are the customers' folded names,
// one per customer (folded here when they do not match the list).
std::vector<std::size_t> customersMatching(const std::vector<Customer> &customers,
                                           const std::vector<CustomerSearchKey> &keys,
                                           const QString &query);

// The search sheet's content.
class CustomerSearchSheet final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerSearchSheet)

public:
    CustomerSearchSheet(AppOverlay &overlay, CartModal &modal);

    QLineEdit *field() const { return m_field; }
    // Rows are made this many at a time, the next ones as the list scrolls near its end.
    static constexpr std::size_t kRowsAtOnce = 40;

    // One button per listed customer made so far, in order.
    QList<QWidget *> rows() const;
    // How many customers match.
    std::size_t matchCount() const { return m_matches.size(); }
    // Null unless the add button is shown.
    QPushButton *addButton() const { return m_add; }
    // Empty while customers are listed.
    QString emptyText() const;
    bool isShown() const;
    void close();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void refilter();
    // Makes the next rows of the matches.
    void showMore();
    void showMoreWhenNear();
    QCoro::Task<void> quickAdd(QString phone);

    AppOverlay &m_overlay;
    QPointer<CartModal> m_modal;
    QLineEdit *m_field;
    QScrollArea *m_scroll = nullptr;
    // The places of the matching customers in the provider's list, until it changes.
    std::vector<std::size_t> m_matches;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QList<QPointer<QWidget>> m_rows;
    KitLabel *m_empty = nullptr;
    QPushButton *m_add = nullptr;
};
