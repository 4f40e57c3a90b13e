#pragma once

#include <functional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include "app/models/quote.h"
#include "app/widgets/common/queued_call.h"
#include "app/widgets/common/share_documents.h"
#include "app/widgets/ui/app_badge_variant.h"

class AppScaffold;
class AppState;
class DataListView;
class EmptyStateWidget;
class SearchFiltersBar;

// "/quotes": the quotes kept by QuoteProvider, searched by folio or customer and filtered by
// status, with a detail sheet from which a quote is accepted, rejected, loaded back into the
// sale's ticket, duplicated, deleted or shared as a PDF. Quotes are made at the till.
class QuotesScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuotesScreen)

public:
    enum class Filter { all, pending, expired, accepted, converted, rejected };
    struct Badge
    {
        QString text;
        AppBadgeVariant variant;
    };

    // `opener` hands a shared PDF to the desktop (tests pass their own).
    explicit QuotesScreen(AppState &state, DocumentOpener opener = openSharedDocument,
                          QWidget *parent = nullptr);

    static QString filterLabel(Filter filter);
    static bool accepts(Filter filter, const Quote &quote);
    // The search (already trimmed) in the folio or the customer's name, case ignored, and the
    // filter.
    static bool matches(const Quote &quote, const QString &search, Filter filter);
    // "3 cotizaciones · 1 pendiente".
    static QString subtitle(const std::vector<Quote> &quotes);
    static Badge statusBadge(const Quote &quote);
    // Pending or accepted: it can go back to the ticket (only when made at a till).
    static bool convertible(const Quote &quote);

    AppScaffold *scaffold() const { return m_scaffold; }
    SearchFiltersBar *bar() const { return m_bar; }
    DataListView *list() const { return m_list; }
    const QList<Quote> &visible() const { return m_visible; }
    Filter filter() const { return m_filter; }
    void setSearchText(const QString &text);
    void setFilter(Filter filter);

    QCoro::Task<void> _openFilters();
    QCoro::Task<void> _showDetails(Quote quote);
    QCoro::Task<void> _convertToSale(Quote quote);
    QCoro::Task<void> _duplicate(Quote quote);
    QCoro::Task<void> _confirmRemove(Quote quote);
    // Asks, removes them one after the other, then ends the selection (`clear`).
    QCoro::Task<void> _confirmRemoveMany(QList<Quote> quotes, std::function<void()> clear = {});
    QCoro::Task<void> _share(Quote quote);

private:
    void rebuild();
    void scheduleRebuild();
    // Runs a handler started by a tap: whatever it throws is logged and said in a sentence.
    void run(QCoro::Task<void> task, const QString &where);

    AppState &m_state;
    DocumentOpener m_opener;
    QString m_searchText;
    Filter m_filter = Filter::all;
    QList<Quote> m_visible;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
    AppScaffold *m_scaffold = nullptr;
    SearchFiltersBar *m_bar = nullptr;
    DataListView *m_list = nullptr;
    EmptyStateWidget *m_empty = nullptr;
};
