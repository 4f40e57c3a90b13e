#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "app/providers/sales_provider.h"
#include "app/widgets/common/queued_call.h"

class AppScaffold;
class AppState;
class DataListView;
class SearchField;

// "/sale-returns": the returns recorded on this device, grouped from their stock movements,
// each with the refund its sale's total gives it; a synchronised return can be cancelled on the
// server from its detail. The list is read when the page opens and after a cancellation; names
// and folios follow the state objects.
class SaleReturnsScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SaleReturnsScreen)

public:
    explicit SaleReturnsScreen(AppState &state, QWidget *parent = nullptr);

    DataListView *list() const { return m_list; }
    SearchField *searchField() const { return m_search; }
    QString subtitle() const { return m_subtitle; }
    bool loading() const { return !m_returns.has_value(); }
    // The returns listed, in order.
    const std::vector<SaleReturnEntry> &listed() const { return m_listed; }

    void setSearchText(const QString &text);
    QCoro::Task<void> reload();

    // What a row shows of a return.
    QString folioOf(const SaleReturnEntry &entry) const;
    QString customerOf(const SaleReturnEntry &entry) const;
    QString productName(const SaleReturnEntry &entry, const QString &productId) const;
    QString itemsSummary(const SaleReturnEntry &entry) const;

    QCoro::Task<void> _showDetail(SaleReturnEntry entry);
    // Answers whether the detail may close.
    QCoro::Task<bool> _cancel(SaleReturnEntry entry);

private:
    void rebuild();

    AppState &m_state;
    QString m_searchText;
    QString m_subtitle;
    std::optional<std::vector<SaleReturnEntry>> m_returns;
    std::vector<SaleReturnEntry> m_listed;
    QHash<QString, QString> m_customerNames;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
    AppScaffold *m_scaffold = nullptr;
    SearchField *m_search = nullptr;
    DataListView *m_list = nullptr;
};
