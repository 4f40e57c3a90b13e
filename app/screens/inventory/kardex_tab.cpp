/*
 * Shows the stock ledger as a list that grows by pages, with a line of totals above it, all read
 * through InventoryProvider. Each question carries the number in m_asked; reload() raises it, so
 * answers to older questions are recognised and dropped. reload() starts the first page and the
 * totals, scrolling adds pages, and written rows are merged in by id through readChanges(). The
 * rows held are never edited: a new list replaces them, and show() rebuilds what is seen from it.
 * The tab can be destroyed while a coroutine waits, so a QPointer is checked before members are
 * used again.
 */
#include "app/screens/inventory/kardex_tab.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include <QCoro/QCoroFuture>

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/screens/inventory/inventory_filters_sheet.h"
#include "app/services/app_log.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/filters_button.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "platform/core/background_threads.h"
#include "platform/core/date_time.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

using Rows = std::vector<StockMovement>;
using Part = KardexReader::Part;

QDate kardexToday()
{
    const DateTime now = DateTime::now();
    return QDate(now.year(), now.month(), now.day());
}

AppIconName movementIcon(const MovementType type)
{
    switch (type) {
    case MovementType::sale:
        return AppIconName::priceTag;
    case MovementType::purchase:
        return AppIconName::cartPlus;
    case MovementType::transferIn:
    case MovementType::transferOut:
        return AppIconName::swapHoriz;
    case MovementType::adjustment:
        break;
    }
    return AppIconName::tune;
}

// The one order for every merge here. The last row of a list is the key the next page starts from,
// so a list sorted otherwise would make pages skip or repeat rows.
bool inLedgerOrder(const StockMovement &a, const StockMovement &b)
{
    return KardexKey::before(KardexKey::of(a), KardexKey::of(b));
}

// Rows the worker read, no longer wanted here: freed on a worker, as freeing what a worker
// allocated can wait here for its malloc arena's lock (background_threads::release).
void drop(Rows rows)
{
    // Capacity is asked, not size: a vector with no rows left may still own its buffer.
    if (rows.capacity() > 0)
        background_threads::release(std::move(rows));
}

// The rows a tab holds: freed on a worker when the last holder (the tab, a list's painter) lets
// them go.
std::shared_ptr<const Rows> heldRows(Rows rows)
{
    // The unique_ptr takes ownership first, so an empty list is freed right here and only one with
    // rows is sent to a worker.
    return std::shared_ptr<const Rows>(new Rows(std::move(rows)), [](const Rows *held) {
        std::unique_ptr<const Rows> owned(held);
        if (!owned->empty())
            background_threads::release(std::move(owned));
    });
}

// Both parts of a search, each one in the ledger's order, as one: a row found by both once.
Rows merged(Rows first, Rows second, const std::size_t limit)
{
    // Each part brings at most `limit` rows, so the first `limit` of both together are sure to be
    // among them. With a limit of 2, rows 1 and 4 by name and 2 and 3 by text give 1 and 2; rows 3
    // and 4 are read again with the next page.
    Rows out;
    out.reserve(first.size() + second.size());
    std::move(first.begin(), first.end(), std::back_inserter(out));
    for (StockMovement &movement : second) {
        if (std::none_of(out.begin(), out.end(),
                         [&](const StockMovement &m) { return m.id == movement.id; }))
            out.push_back(std::move(movement));
    }
    std::sort(out.begin(), out.end(), inLedgerOrder);
    if (out.size() > limit) {
        // The surplus rows are moved into a vector of their own, so that resize() destroys only
        // emptied rows here and their contents are freed on a worker.
        drop(Rows(std::make_move_iterator(out.begin() + std::ptrdiff_t(limit)),
                  std::make_move_iterator(out.end())));
        out.resize(limit);
    }
    drop(std::move(first));
    drop(std::move(second));
    return out;
}

// The rows held, without those named, with the fresh ones that fall among them (a row beyond
// the last one held comes with a later page, unless every row is held).
Rows withChanges(const Rows &held, const std::vector<qint64> &named, Rows fresh,
                 const bool everyRowHeld)
{
    // Taken before the named rows are removed, so the limit of what was read stays in place even
    // when the last row is itself among the changed ones.
    const std::optional<KardexKey> last =
        held.empty() ? std::nullopt : std::optional(KardexKey::of(held.back()));
    Rows out;
    out.reserve(held.size() + fresh.size());
    // Every named row goes, whether or not it comes back. One that was changed returns with the
    // fresh rows; one that no longer answers the filters simply stays out.
    for (const StockMovement &movement : held) {
        if (std::find(named.begin(), named.end(), movement.id) == named.end())
            out.push_back(movement);
    }
    for (StockMovement &movement : fresh) {
        // A fresh row that sorts level with the last one held is kept. With nothing held and more
        // rows still to read, none is added.
        if (everyRowHeld || (last && !KardexKey::before(*last, KardexKey::of(movement))))
            out.push_back(std::move(movement));
    }
    drop(std::move(fresh));
    std::sort(out.begin(), out.end(), inLedgerOrder);
    return out;
}

} // namespace

KardexTab::KardexTab(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state),
      m_bar(new SearchFiltersBar(
          new SearchField([this](const QString &text) { setSearch(text); },
                          u"Buscar por producto, motivo o referencia"_s),
          [this] { openFilters(); }, 0)),
      m_summary(new KitLabel(QString(), &AppTextTheme::bodySmall)),
      m_list(new DataListView(
          new EmptyStateWidget(AppIconName::history, u"Sin movimientos"_s,
                               u"No hay movimientos para los filtros seleccionados."_s)))
{
    const int gutter = AppScaffold::gutter(this);
    // The bar, the summary and the list were made without a parent; adding them to this tab's
    // layouts makes them its children.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *top = new QVBoxLayout;
    top->setContentsMargins(gutter, 0, gutter, 0);
    top->setSpacing(8);
    top->addWidget(m_bar);
    top->addWidget(m_summary);
    column->addLayout(top);
    column->addWidget(m_list, 1);

    connect(&state.inventory(), &InventoryProvider::ledgerWritten, this, &KardexTab::followLedger);
    // Names of products and warehouses are read when a row is drawn.
    connect(&state.enterprise(), &EnterpriseProvider::changed, this,
            [this] { m_showQueue.schedule(); });
    connect(&state.products(), &ProductProvider::changed, this, [this] { m_showQueue.schedule(); });
    QScrollBar *bar = m_list->canvas()->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](const int value) {
        // The end of what was read comes into view: the next page.
        if (value >= bar->maximum() - bar->pageStep())
            loadMore();
    });
    // The range is known only once the list has laid out its rows, so the check for a short page
    // is repeated whenever it changes.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { scheduleMoreIfShort(); });
    // The names a search by product reads are folded on the worker before it is typed.
    (void)state.products().loweredNames();
    // Only draws the empty state: the constructor asks for no rows itself.
    show();
}

KardexTab::~KardexTab()
{
    // Whatever is still queued for this tab is not read.
    m_asked->fetch_add(1);
}

QString KardexTab::summaryText() const
{
    return m_summary->text();
}

bool KardexTab::busy() const
{
    // A hidden tab that missed writes counts as busy until it is shown and has read them.
    return m_readingFirst || m_readingMore || m_readingTotals || m_readingChanges ||
           !m_changed.empty() || m_stale;
}

void KardexTab::setFilters(const KardexFilters &filters)
{
    m_filters = filters;
    reload();
}

void KardexTab::setSearch(const QString &text)
{
    m_filters.search = text;
    reload();
}

void KardexTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Hidden, the tab does not follow the ledger: shown, it reads it as it is now.
    if (m_stale)
        reload();
}

void KardexTab::reload()
{
    m_stale = false;
    // The new reading sees every write made so far, so the ids waiting to be merged are no longer
    // needed.
    m_changed.clear();
    // Raised before the reads below, as both take their number from it when they start; raised
    // later, they would throw away their own answers.
    m_asked->fetch_add(1);
    // A readMore() that finds itself outdated returns without clearing its flag, so it is cleared
    // here. Left set, it would stop loadMore() for good.
    m_readingMore = false;
    readFirst();
    readTotals();
    show();
}

void KardexTab::loadMore()
{
    // The next page starts after the last row held, so without rows there is nothing to start
    // from.
    if (m_readingFirst || m_readingMore || m_exhausted || m_rows->empty())
        return;
    readMore();
}

void KardexTab::scheduleMoreIfShort()
{
    // A page that does not fill the list cannot be scrolled to its end.
    const QScrollBar *bar = m_list->canvas()->verticalScrollBar();
    // The same test as the scroll handler's with the bar at 0: a page step of 600 and a maximum of
    // 500 ask for more although nothing was scrolled.
    if (isVisible() && bar->maximum() <= bar->pageStep())
        loadMore();
}

void KardexTab::followLedger(const store::CollectionChange &change)
{
    if (!isVisible()) {
        // The ids are not kept, as showEvent() reads everything again once this is set.
        m_stale = true;
        return;
    }
    if (change.whole) {
        reload();
        return;
    }
    // While a reading runs, the ids only pile up: the loop in readChanges() or the end of
    // readFirst() picks them up.
    m_changed.insert(m_changed.end(), change.ids.begin(), change.ids.end());
    if (!m_readingChanges && !m_readingFirst)
        readChanges();
}

std::function<bool()> KardexTab::wantedOnWorker(const quint64 asked) const
{
    // Captures the counter and not the tab, so a worker can ask without touching a widget that
    // belongs to another thread or is already gone.
    return [latest = m_asked, asked] { return latest->load() == asked; };
}

void KardexTab::report(const KardexAnswer &answer)
{
    // Page, totals and changes often fail for the same cause, so an error with the same text as
    // the last one shown stays quiet.
    if (answer.error.isEmpty() || answer.error == m_shownError)
        return;
    m_shownError = answer.error;
    qWarning().noquote() << u"[Kardex] No se pudo leer el kardex: "_s + answer.error;
    showAppSnack(this, u"No se pudo leer el kardex: "_s + answer.error, AppSnackKind::error);
}

void KardexTab::setRows(Rows rows)
{
    // The old list is let go, not changed: cells that still hold it go on drawing from it until
    // show() hands over new ones.
    m_rows = heldRows(std::move(rows));
}

// Takes the filters as they are at the call. It gives no value only when the tab went away while
// the names were awaited.
QCoro::Task<std::optional<KardexQuery>> KardexTab::currentQuery()
{
    const QPointer<KardexTab> self(this);
    KardexQuery query = kardexQueryOf(m_filters, m_state.products(), kardexToday());
    if (query.search.isEmpty())
        co_return query;
    // Folded once per catalogue, shared by every question: ready unless the catalogue changed.
    QFuture<std::shared_ptr<const KardexNames>> names = m_state.products().loweredNames();
    if (!names.isFinished() ||
        (m_standingNames && m_standingRevision == m_state.products().revision())) {
        // That fold runs at a background priority, which a busy machine starves for seconds: a
        // question asked meanwhile has its names lowered where it is read (and the next ones of
        // the same catalogue too, whose index is made then).
        query.namesToLower = namesAsTheyStand();
        co_return query;
    }
    std::shared_ptr<const KardexNames> folded = co_await names;
    if (!self)
        co_return std::nullopt;
    query.names = std::move(folded);
    co_return query;
}

std::shared_ptr<const KardexNames> KardexTab::namesAsTheyStand()
{
    const ProductProvider &products = m_state.products();
    // One list per catalogue revision, so questions on the same catalogue share the same pointer
    // and the products are not walked for each of them.
    if (m_standingNames && m_standingRevision == products.revision())
        return m_standingNames;
    // The texts are shared, not copied: the worker reads them while a sale replaces products.
    auto names = std::make_shared<KardexNames>();
    names->reserve(products.products().size());
    for (const Product &product : products.products())
        names->emplace_back(product.uid, product.name);
    m_standingNames = std::move(names);
    m_standingRevision = products.revision();
    return m_standingNames;
}

// Reads up to `limit` rows that come after `after`, or from the start without it. No value means
// the answer is outdated, the tab is gone or the reading failed; a failure has been reported by
// then.
QCoro::Task<std::optional<Rows>> KardexTab::readPage(KardexQuery query,
                                                     std::optional<KardexKey> after,
                                                     const int limit, const quint64 asked)
{
    const QPointer<KardexTab> self(this);
    InventoryProvider &inventory = m_state.inventory();
    if (query.search.isEmpty()) {
        QCoro::Task<KardexAnswer> reading = inventory.kardexPage(
            std::move(query), after, limit, Part::whole, wantedOnWorker(asked));
        KardexAnswer answer = co_await std::move(reading);
        // `self` is tested first, as wanted() must not be called on a tab that is gone.
        if (!self || answer.stale || !wanted(asked)) {
            drop(std::move(answer.rows));
            co_return std::nullopt;
        }
        report(answer);
        if (!answer.error.isEmpty())
            co_return std::nullopt;
        co_return std::move(answer.rows);
    }
    // The named products come through their index at once; the texts need a pass over the
    // ledger, so the first page shows the named ones while that pass runs.
    QCoro::Task<KardexAnswer> byName =
        inventory.kardexPage(query, after, limit, Part::byName, wantedOnWorker(asked));
    QCoro::Task<KardexAnswer> byText =
        inventory.kardexPage(std::move(query), after, limit, Part::byText, wantedOnWorker(asked));
    KardexAnswer named = co_await std::move(byName);
    if (!self || named.stale || !wanted(asked)) {
        drop(std::move(named.rows));
        // Awaited, so that what it read is not freed here with it.
        KardexAnswer texts = co_await std::move(byText);
        drop(std::move(texts.rows));
        co_return std::nullopt;
    }
    report(named);
    // Only for the first page: on a later one this would replace all the rows held with a piece of
    // the new page. The rows are copied, as merged() still needs them below.
    if (!after && !named.rows.empty()) {
        setRows(named.rows);
        show();
    }
    KardexAnswer texts = co_await std::move(byText);
    const bool current = self && !texts.stale && wanted(asked);
    if (current)
        report(texts);
    // Both parts or no page: the caller takes the last row as the start of the next page, and
    // would pass over earlier rows of the part that is missing.
    if (!current || !named.error.isEmpty() || !texts.error.isEmpty()) {
        drop(std::move(named.rows));
        drop(std::move(texts.rows));
        co_return std::nullopt;
    }
    co_return merged(std::move(named.rows), std::move(texts.rows), std::size_t(limit));
}

QCoro::Task<void> KardexTab::readFirst()
{
    const QPointer<KardexTab> self(this);
    const quint64 asked = m_asked->load();
    // Set before the first wait, so that loadMore() and followLedger() hold back while the page is
    // on its way.
    m_readingFirst = true;
    m_exhausted = false;
    QCoro::Task<std::optional<KardexQuery>> making = currentQuery();
    std::optional<KardexQuery> query = co_await std::move(making);
    // The flag stays set on purpose: the number changed because reload() started another
    // readFirst(), and the flag is now that one's to clear.
    if (!self || !wanted(asked))
        co_return;
    std::optional<Rows> rows;
    if (query) {
        QCoro::Task<std::optional<Rows>> reading =
            readPage(std::move(*query), std::nullopt, kFirstPage, asked);
        rows = co_await std::move(reading);
        if (!self || !wanted(asked)) {
            if (rows)
                drop(std::move(*rows));
            co_return;
        }
    }
    // Cleared before readChanges() is called below, whose loop runs only while no first page is
    // being read.
    m_readingFirst = false;
    if (rows) {
        // A page that is not full is the last one. A ledger that ends exactly at a full page is
        // found out by one more page, which comes back empty.
        m_exhausted = int(rows->size()) < kFirstPage;
        setRows(std::move(*rows));
    }
    show();
    // Writes announced while the page was read: they are merged now.
    if (!m_changed.empty())
        readChanges();
    scheduleMoreIfShort();
}

QCoro::Task<void> KardexTab::readMore()
{
    const QPointer<KardexTab> self(this);
    const quint64 asked = m_asked->load();
    m_readingMore = true;
    // Copied before the waits, as merged changes may replace m_rows meanwhile. There is a last row
    // because loadMore() returns on an empty list.
    const KardexKey from = KardexKey::of(m_rows->back());
    QCoro::Task<std::optional<KardexQuery>> making = currentQuery();
    std::optional<KardexQuery> query = co_await std::move(making);
    if (!self || !wanted(asked))
        co_return;
    std::optional<Rows> rows;
    if (query) {
        QCoro::Task<std::optional<Rows>> reading =
            readPage(std::move(*query), from, kNextPage, asked);
        rows = co_await std::move(reading);
        if (!self || !wanted(asked)) {
            if (rows)
                drop(std::move(*rows));
            co_return;
        }
    }
    m_readingMore = false;
    // The rows held stay, and m_exhausted stays false, so reaching the end again asks for the page
    // anew.
    if (!rows) {
        show();
        co_return;
    }
    m_exhausted = int(rows->size()) < kNextPage;
    // Rows merged from announcements meanwhile may already hold some of the page.
    const KardexKey last = m_rows->empty() ? from : KardexKey::of(m_rows->back());
    Rows grown;
    grown.reserve(m_rows->size() + rows->size());
    // Copied, not moved: the held rows are const and the list may still be drawing from them.
    grown.insert(grown.end(), m_rows->begin(), m_rows->end());
    for (StockMovement &movement : *rows) {
        if (KardexKey::before(last, KardexKey::of(movement)))
            grown.push_back(std::move(movement));
    }
    drop(std::move(*rows));
    setRows(std::move(grown));
    show();
    scheduleMoreIfShort();
}

QCoro::Task<void> KardexTab::readTotals()
{
    const QPointer<KardexTab> self(this);
    // One count runs at a time. A call made meanwhile only leaves a note, and the running loop
    // makes another round for it.
    if (m_readingTotals) {
        m_totalsAgain = true;
        co_return;
    }
    m_readingTotals = true;
    do {
        // Cleared before the question is put together, so that a request arriving during the waits
        // below is not lost.
        m_totalsAgain = false;
        const quint64 asked = m_asked->load();
        QCoro::Task<std::optional<KardexQuery>> making = currentQuery();
        std::optional<KardexQuery> query = co_await std::move(making);
        if (!self)
            co_return;
        if (!query || !wanted(asked)) {
            m_totalsAgain = m_totalsAgain || !wanted(asked);
            // In a do-while loop this goes to the condition, so another round is made only if the
            // line above asked for one.
            continue;
        }
        QCoro::Task<KardexAnswer> counting =
            m_state.inventory().kardexTotals(std::move(*query), wantedOnWorker(asked));
        const KardexAnswer answer = co_await std::move(counting);
        if (!self)
            co_return;
        if (answer.stale || !wanted(asked)) {
            m_totalsAgain = true;
            continue;
        }
        report(answer);
        // A failed count brings no totals, and the earlier ones stay on show.
        if (answer.totals)
            m_totals = answer.totals;
    } while (m_totalsAgain);
    m_readingTotals = false;
    show();
}

QCoro::Task<void> KardexTab::readChanges()
{
    const QPointer<KardexTab> self(this);
    m_readingChanges = true;
    bool changed = false;
    // Stops when a first page starts being read; readFirst() calls this again if ids are waiting
    // at its end.
    while (!m_changed.empty() && !m_readingFirst) {
        // Taken out before the waits: ids announced meanwhile gather in the emptied list and get a
        // round of their own.
        std::vector<qint64> ids = std::exchange(m_changed, {});
        const quint64 asked = m_asked->load();
        QCoro::Task<std::optional<KardexQuery>> making = currentQuery();
        std::optional<KardexQuery> query = co_await std::move(making);
        if (!self)
            co_return;
        if (!query || !wanted(asked))
            continue; // a new question reads the store afresh
        QCoro::Task<KardexAnswer> reading =
            m_state.inventory().kardexAmong(std::move(*query), ids, wantedOnWorker(asked));
        KardexAnswer answer = co_await std::move(reading);
        if (!self || answer.stale || !wanted(asked)) {
            drop(std::move(answer.rows));
            if (!self)
                co_return;
            continue;
        }
        report(answer);
        if (!answer.error.isEmpty())
            continue;
        // m_rows is read after the wait, so a page that readMore() added in the meantime is kept.
        setRows(withChanges(*m_rows, ids, std::move(answer.rows), m_exhausted));
        changed = true;
        show();
    }
    m_readingChanges = false;
    // Counted once after all the rounds, not after each of them.
    if (changed)
        readTotals();
    show();
}

// Rebuilds the summary, the columns and the rows from the current state. It hides QWidget::show(),
// so a plain show() inside this class redraws and does not make the tab visible.
void KardexTab::show()
{
    // This call does what a queued one would, so the queued one is dropped.
    m_showQueue.cancel();
    m_bar->filtersButton()->setCount(m_filters.activeCount());
    if (m_totals) {
        // Nothing that shows as zero carries a sign.
        const auto signedIf = [](const QString &sign, const double value) {
            // The formatted text is tested, not the value, so a small amount that is rounded to 0
            // gets no sign either.
            const QString shown = AppFormat::number(value);
            return shown == u"0"_s ? shown : sign + shown;
        };
        m_summary->setText(
            AppFormat::count(qint64(m_totals->rows), u"movimiento"_s, u"movimientos"_s) +
            u", entradas "_s + signedIf(u"+"_s, m_totals->in) + u", salidas "_s +
            signedIf(u"-"_s, m_totals->out) + u"."_s);
    }

    // The cells hold this list themselves, so a row number they are given stays valid after
    // setRows() has put another list in its place.
    const std::shared_ptr<const Rows> ledger = m_rows;
    const ProductProvider *products = &m_state.products();
    // A copy by uid, made once for each rebuild, so that drawing a cell does not search the list
    // of warehouses.
    auto warehouses = std::make_shared<QHash<QString, QString>>();
    for (const Warehouse &warehouse : m_state.enterprise().warehouses())
        warehouses->insert(warehouse.uid, warehouse.name);
    const auto movementOf = [ledger](const qsizetype row) -> const StockMovement & {
        return ledger->at(std::size_t(row));
    };

    QList<DataColumnDef<qsizetype>> columns;
    DataColumnDef<qsizetype> product;
    product.label = u"Producto"_s;
    product.flex = 3;
    product.twoLines = true;
    product.cell = [movementOf, products](const qsizetype row) {
        const StockMovement &m = movementOf(row);
        const Product *named = products->productByUid(m.productId);
        // A product that is no longer in the catalogue shows its id, as an unknown warehouse does
        // below.
        return named ? named->name : m.productId;
    };
    product.look = [movementOf](const qsizetype row) {
        DataCellLook look;
        look.icon = movementIcon(movementOf(row).type);
        look.subtitle = movementTypeLabel(movementOf(row).type);
        return look;
    };
    columns.append(product);
    DataColumnDef<qsizetype> quantity;
    quantity.label = u"Cantidad"_s;
    quantity.numeric = true;
    quantity.cell = [movementOf](const qsizetype row) {
        const double q = movementOf(row).quantity;
        // Only the plus is added: 3 gets one, -3 brings its own minus and 0 has no sign.
        return (q > 0 ? u"+"_s : QString()) + AppFormat::number(q);
    };
    columns.append(quantity);
    DataColumnDef<qsizetype> balance;
    balance.label = u"Saldo"_s;
    balance.numeric = true;
    balance.cell = [movementOf](const qsizetype row) {
        return AppFormat::number(movementOf(row).balanceAfter);
    };
    columns.append(balance);
    DataColumnDef<qsizetype> warehouse;
    warehouse.label = u"Almacén"_s;
    warehouse.flex = 2;
    warehouse.cell = [movementOf, warehouses](const qsizetype row) {
        const QString &uid = movementOf(row).warehouseId;
        return warehouses->value(uid, uid);
    };
    columns.append(warehouse);
    DataColumnDef<qsizetype> reason;
    reason.label = u"Motivo"_s;
    reason.flex = 2;
    reason.cell = [movementOf](const qsizetype row) { return movementOf(row).reason; };
    columns.append(reason);
    DataColumnDef<qsizetype> date;
    date.label = u"Fecha"_s;
    date.flex = 2;
    date.cell = [movementOf](const qsizetype row) {
        return AppFormat::dateTime(movementOf(row).date);
    };
    columns.append(date);

    // The list's items are only row numbers; the movements stay in `ledger` and are looked up when
    // a cell is drawn.
    QList<qsizetype> rows;
    rows.reserve(qsizetype(ledger->size()));
    for (qsizetype i = 0; i < qsizetype(ledger->size()); ++i)
        rows.append(i);
    DataListOptions<qsizetype> options;
    // Rows already held stay on show while they are read again. A stale tab without rows counts as
    // loading, so it does not claim that there are no movements.
    options.loading = (m_readingFirst || m_stale) && ledger->empty();
    // The list is this tab's child: the tab outlives every refresh the list starts.
    options.onRefresh = [this] { return refresh(); };
    m_list->setItems(rows, columns, options);
}

QCoro::Task<void> KardexTab::refresh()
{
    QPointer<KardexTab> self(this);
    try {
        QCoro::Task<void> sync = m_state.sync().sincronizarTodo();
        co_await sync;
    } catch (...) {
        // A failed sync is logged and the refresh goes on with what is stored locally.
        AppLog::noAtrapadoActual();
    }
    if (!self)
        co_return;
    // All three loads are started before the first is awaited, so they do not wait for one another
    // to begin.
    QCoro::Task<void> inventory = m_state.inventory().loadAll();
    QCoro::Task<void> products = m_state.products().loadProducts();
    QCoro::Task<void> enterprise = m_state.enterprise().init();
    try {
        co_await inventory;
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    co_await products;
    co_await enterprise;
    // Comes after the loads, as the expiry filter and the search by name are made from the loaded
    // catalogue.
    if (self)
        reload();
}

QCoro::Task<void> KardexTab::openFilters()
{
    QPointer<KardexTab> self(this);
    QCoro::Task<std::optional<KardexFilters>> asked =
        showKardexFiltersSheet(this, m_filters, m_state.enterprise().warehouses());
    const std::optional<KardexFilters> chosen = co_await std::move(asked);
    if (!self || !chosen)
        co_return;
    KardexFilters next = *chosen;
    // setFilters() replaces the whole struct, so the search is carried over from the field's
    // current text, which the sheet's answer need not hold.
    next.search = m_filters.search;
    setFilters(next);
}
