/*
 * Shows stock per product, with its counters and expiring lots, from a view computed out of the
 * catalogue, the filters and an index kept between rebuilds. Changes of filters, catalogue or
 * business catalogs end in rebuild(), which computes a small catalogue's view at once and hands a
 * larger one to the build() coroutine. That one works in pieces, yields to the event loop between
 * them and starts over when the catalogue or the question changes meanwhile. Both ways finish in
 * present(), which turns m_view into widgets. After each suspension the coroutines check that the
 * tab still exists before touching it.
 */
#include "app/screens/inventory/stock_tab.h"

#include <chrono>
#include <memory>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QHash>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/screens/inventory/inventory_filters_sheet.h"
#include "app/screens/inventory/lot_expiry_section.h"
#include "app/services/app_log.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/filters_button.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "platform/core/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// The local calendar day without the time. It is read anew for each view, so the days left on a
// lot are as of the last rebuild.
QDate stockTabToday()
{
    const DateTime now = DateTime::now();
    return QDate(now.year(), now.month(), now.day());
}

// Zero and negative quantities are destructive, and a quantity of exactly kCriticalStock is still
// a warning. The state column in present() draws its limits at the same places.
DataCellTone stockTone(const double quantity)
{
    if (quantity <= 0)
        return DataCellTone::destructive;
    if (quantity <= kCriticalStock)
        return DataCellTone::warning;
    return DataCellTone::normal;
}

} // namespace

StockTab::StockTab(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state),
      m_readStockQueue(this, [&state] { state.products().reloadWritten(); }),
      m_bar(new SearchFiltersBar(
          new SearchField(
              [this](const QString &text) {
                  // Only the search text changes here; the other filters stay as chosen in the
                  // sheet.
                  m_filters.search = text;
                  rebuild();
              },
              u"Buscar producto, categoría o código"_s),
          [this] { openFilters(); }, 0)),
      m_summary(new KitLabel(QString(), &AppTextTheme::bodySmall)), m_scroll(new QScrollArea),
      m_content(nullptr), m_list(new DataListView(new EmptyStateWidget(
                              AppIconName::inventory, u"Sin resultados"_s,
                              u"No hay productos para los filtros seleccionados."_s)))
{
    const int gutter = AppScaffold::gutter(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *top = new QVBoxLayout;
    top->setContentsMargins(gutter, 0, gutter, 0);
    top->setSpacing(8);
    top->addWidget(m_bar);
    top->addWidget(m_summary);
    column->addLayout(top);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);
    m_content->addWidget(m_list);
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    connect(&state.products(), &ProductProvider::changed, this, &StockTab::scheduleRebuild);
    connect(&state.enterprise(), &EnterpriseProvider::changed, this, &StockTab::scheduleRebuild);
    connect(&state.inventory(), &InventoryProvider::stockWritten, this, &StockTab::followStock);
    // The signals report only later changes, so the first view is asked for here, once the layouts
    // that present() fills exist.
    rebuild();
}

// While the tab is hidden, any number of writes leave just one flag, and showEvent turns it into a
// single read of the catalogue.
void StockTab::followStock()
{
    if (isVisible())
        m_readStockQueue.schedule();
    else
        m_stockStale = true;
}

void StockTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The exchange clears the flag as it reads it, so showing the tab again without new writes
    // reads nothing.
    if (std::exchange(m_stockStale, false))
        m_readStockQueue.schedule();
}

QString StockTab::summaryText() const
{
    return m_summary->text();
}

// Replaces the search text along with the rest, which is why openFilters() copies the current
// search into the sheet's answer first.
void StockTab::setFilters(const StockFilters &filters)
{
    m_filters = filters;
    rebuild();
}

void StockTab::scheduleRebuild()
{
    m_rebuildQueue.schedule();
}

// Must not compute at once while build() is suspended, even if the catalogue has shrunk to one
// piece: both use m_index, and the coroutine would go on with an index changed under it.
void StockTab::rebuild()
{
    if (!m_building && m_state.products().products().size() <= s_pieceSize) {
        m_view = computeStockView(m_state.products(), m_index, m_filters, stockTabToday());
        m_viewMade = true;
        present();
        return;
    }
    // Set before the test below, so that a running build() sees the new question after its next
    // pause and starts again, instead of a second coroutine being started.
    m_buildAgain = true;
    if (m_building)
        return;
    // The button shows the new number of filters right away, while the list keeps the old rows
    // until the walk ends.
    m_bar->filtersButton()->setCount(m_filters.activeCount());
    if (!m_viewMade)
        present(); // the loader until the first view is made
    build();
}

// Each pass of the loop is one attempt at a whole view, and continue means the attempt was
// overtaken. m_building stays true across every pause, which keeps m_index to this coroutine
// alone.
QCoro::Task<void> StockTab::build()
{
    const QPointer<StockTab> self(this);
    m_building = true;
    try {
        for (;;) {
            if (m_index.needsReset(m_state.products())) {
                QCoro::Task<void> resetting = resetIndex();
                co_await std::move(resetting);
                if (!self)
                    co_return;
                // The catalogue may have changed again while the order was being made, so the need
                // for a reset is tested once more.
                continue;
            }
            // Cleared before the filters are read: a question arriving later sets it again and is
            // not lost.
            m_buildAgain = false;
            m_index.follow(m_state.products());
            // A search of spaces only counts as no search, and needs no index of texts.
            const QString q = m_filters.search.trimmed();
            // The first search reads every product's texts: in pieces too (a quarter of a piece
            // at a time, as a product's texts cost about four times its total), kept from one
            // question to the next.
            const std::size_t texts = std::max<std::size_t>(1, s_pieceSize / 4);
            // With the default piece of 8192 each step reads 2048 texts; the lower bound of 1
            // keeps the steps advancing when tests set a piece below 4. Leaving the loop early
            // leaves textWhole false, and the outer loop starts over.
            bool textWhole = q.isEmpty();
            while (!textWhole && !(textWhole = m_index.textStep(m_state.products(), texts))) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!self)
                    co_return;
                if (m_buildAgain || m_state.products().revision() != m_index.revision())
                    break;
            }
            if (!textWhole)
                continue;
            // Points into the index and is used across the pauses below. That holds because a
            // changed catalogue or question ends this walk before the pointer is used again.
            const std::vector<char> *matches =
                q.isEmpty() ? nullptr : &m_index.matching(m_state.products(), q);
            StockViewWalk walk(m_filters, stockTabToday());
            const std::size_t count = m_index.byTotal().size();
            bool walked = true;
            // For 20000 products the pieces end at 8192, 16384 and 20000, with two pauses. The
            // last piece leaves without pausing, so nothing can change between it and finish(). An
            // empty catalogue skips the loop and gives an empty view.
            for (std::size_t at = 0; at < count;) {
                const std::size_t to = std::min(count, at + s_pieceSize);
                walk.walk(m_state.products(), m_index, matches, at, to);
                at = to;
                if (at == count)
                    break;
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!self)
                    co_return;
                // A change or a new question meanwhile: the walk starts again on it.
                if (m_buildAgain || m_state.products().revision() != m_index.revision()) {
                    walked = false;
                    break;
                }
            }
            if (!walked)
                continue;
            m_view = walk.finish();
            break;
        }
        m_building = false;
        m_viewMade = true;
        present();
    } catch (...) {
        // Without clearing m_building here, rebuild() would take the failed walk for a running one
        // and never start another.
        AppLog::noAtrapadoActual();
        if (self)
            m_building = false;
    }
}

// Works in three stages: totals in pieces, a first glimpse of the rows, then the order on the
// worker. It may return with the index still unfinished, and build() then calls it again.
QCoro::Task<void> StockTab::resetIndex()
{
    const QPointer<StockTab> self(this);
    m_index.startReset(m_state.products());
    // If the catalogue changes during a pause, the totals summed so far belong to the old one, so
    // the count starts again from the first product.
    while (!m_index.totalsStep(m_state.products(), s_pieceSize)) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self)
            co_return;
        if (!m_index.resetHolds(m_state.products()))
            m_index.startReset(m_state.products());
    }
    presentFirstRows();
    // Boxed: awaiting a future copies its result, and the future's own copy, made on the worker,
    // would be freed here.
    QFuture<std::shared_ptr<std::vector<qsizetype>>> ordering =
        QtConcurrent::run([totals = m_index.totals()] {
            return std::make_shared<std::vector<qsizetype>>(StockTabIndex::orderOf(totals));
        });
    const std::shared_ptr<std::vector<qsizetype>> order = co_await ordering;
    if (!self)
        co_return;
    // Else the caller finds it still to be made.
    if (m_index.resetHolds(m_state.products()))
        m_index.finishReset(std::move(*order));
}

void StockTab::presentFirstRows()
{
    // Only the first view of the tab: later ones keep the rows shown until they are whole. A
    // search needs its index of texts, made with the whole walk.
    if (m_viewMade || !m_filters.search.trimmed().isEmpty())
        return;
    StockViewWalk walk(m_filters, stockTabToday());
    // Walks only the places the index gives as lowest, so the rows are a part of the view, and its
    // counters do not speak for the whole catalogue.
    walk.walkPlaces(m_state.products(), m_index, m_index.lowest());
    StockView first = walk.finish();
    // No match among these few says nothing about the rest, so the loader stays instead of an
    // empty list.
    if (first.rows.isEmpty())
        return;
    m_view = std::move(first);
    // m_viewMade is still false here, which makes present() leave out the summary and the lots.
    present();
}

// Runs for whole views, for the first partial rows and for the empty loader; m_viewMade tells a
// whole view from the other two.
void StockTab::present()
{
    ProductProvider &products = m_state.products();
    EnterpriseProvider &enterprise = m_state.enterprise();
    m_bar->filtersButton()->setCount(m_filters.activeCount());
    // Until the first view is whole, its counters and lots are not known: none is shown.
    if (!m_viewMade)
        m_summary->clear();
    else
        m_summary->setText(
            AppFormat::count(qint64(m_view.rows.size()), u"producto"_s, u"productos"_s) + u", "_s +
            AppFormat::number(m_view.units) +
            (m_view.units == 1 ? u" unidad, "_s : u" unidades, "_s) +
            AppFormat::count(m_view.critical, u"crítico"_s, u"críticos"_s) + u", "_s +
            QString::number(m_view.withoutStock) + u" sin stock."_s);

    // The lot section sits above the list inside the scroll area.
    const int gutter = AppScaffold::gutter(this);
    // The holder, not the section, is what the layout contains, so it is the holder that goes,
    // taking its child with it. m_lots is cleared at once because the deletion itself comes later.
    if (m_lots) {
        m_content->removeWidget(m_lots->parentWidget());
        m_lots->parentWidget()->deleteLater();
        m_lots = nullptr;
    }
    if (m_viewMade && !m_view.lots.isEmpty()) {
        auto *holder = new QWidget;
        auto *inner = new QVBoxLayout(holder);
        inner->setContentsMargins(gutter, 4, gutter, 0);
        // The tiles name the warehouse as the business calls it, not by its id.
        QList<LotExpiryRow> lots = m_view.lots;
        for (LotExpiryRow &lot : lots) {
            for (const Warehouse &warehouse : m_state.enterprise().warehouses()) {
                if (warehouse.uid == lot.warehouseId)
                    lot.warehouseName = warehouse.name;
            }
        }
        m_lots = new LotExpirySection(lots);
        inner->addWidget(m_lots);
        m_content->insertWidget(0, holder);
    }

    // The cell functions below outlive this call. They hold this shared catalogue, so that a row's
    // index is looked up in the list taken here even after the provider moves to another one.
    auto catalogue = products.sharedProducts();
    auto names = std::make_shared<QHash<QString, QString>>();
    for (const Warehouse &warehouse : enterprise.warehouses())
        names->insert(warehouse.uid, warehouse.name);
    const auto productOf = [catalogue](const StockRow &row) -> const Product & {
        return catalogue->at(std::size_t(row.index));
    };
    const auto badgeText = [](const StockRow &row) {
        if (row.total > kCriticalStock)
            return u"Disponible"_s;
        return row.total > 0 ? u"Bajo"_s : u"Agotado"_s;
    };
    const auto balanceRuns = [productOf, names](const StockRow &row) {
        QList<DataCellRun> runs;
        for (const WarehouseStock &balance : productOf(row).stockBalances) {
            const QString uid = balance.warehouseId.value_or(QString());
            // A balance without a warehouse, or with one that is not in the catalogs, is labelled
            // as having none; its quantity is still shown.
            const QString name = names->value(uid, u"Sin almacén"_s);
            runs.append({name + u": "_s + AppFormat::number(balance.quantity),
                         stockTone(balance.quantity)});
        }
        return runs;
    };

    QList<DataColumnDef<StockRow>> columns;
    DataColumnDef<StockRow> product;
    product.label = u"Producto"_s;
    product.flex = 3;
    product.twoLines = true;
    product.cell = [productOf](const StockRow &row) { return productOf(row).name; };
    product.look = [productOf](const StockRow &row) {
        DataCellLook look;
        look.subtitle = productOf(row).category;
        return look;
    };
    columns.append(product);
    DataColumnDef<StockRow> state;
    state.label = u"Estado"_s;
    state.cell = badgeText;
    state.look = [](const StockRow &row) {
        DataCellLook look;
        // The same limits as badgeText, so colour and word agree: a total equal to kCriticalStock
        // is low, zero or less is sold out.
        look.badge = row.total > kCriticalStock ? AppBadgeVariant::outline
                     : row.total > 0            ? AppBadgeVariant::warning
                                                : AppBadgeVariant::destructive;
        return look;
    };
    columns.append(state);
    DataColumnDef<StockRow> stock;
    stock.label = u"Existencia"_s;
    stock.numeric = true;
    stock.cell = [](const StockRow &row) { return AppFormat::number(row.total) + u" uds"_s; };
    columns.append(stock);
    DataColumnDef<StockRow> warehouses;
    warehouses.label = u"Almacenes"_s;
    warehouses.flex = 3;
    // The plain text comes from the same runs as the coloured look, which keeps the two from
    // differing.
    warehouses.cell = [balanceRuns](const StockRow &row) {
        QStringList texts;
        for (const DataCellRun &run : balanceRuns(row))
            texts.append(run.text);
        return texts.join(u"  "_s);
    };
    warehouses.look = [balanceRuns](const StockRow &row) {
        DataCellLook look;
        look.runs = balanceRuns(row);
        return look;
    };
    columns.append(warehouses);

    DataListOptions<StockRow> options;
    // An empty list before the first whole view means it is not known yet, so it shows as loading;
    // afterwards it means no results.
    options.loading = products.isLoading() || (!m_viewMade && m_view.rows.isEmpty());
    // The list is this tab's child: the tab outlives every refresh the list starts.
    options.onRefresh = [this] { return refresh(); };
    m_list->setItems(m_view.rows, columns, options);
    fitList();
}

// A failed synchronisation is logged and the reload goes on, so the tab still shows what the
// providers can load.
QCoro::Task<void> StockTab::refresh()
{
    QPointer<StockTab> self(this);
    try {
        QCoro::Task<void> sync = m_state.sync().sincronizarTodo();
        co_await sync;
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    if (!self)
        co_return;
    // QCoro tasks start when called, so both loads are under way before the first is awaited.
    // Nothing of the tab is used after that, hence no further check.
    QCoro::Task<void> products = m_state.products().loadProducts();
    QCoro::Task<void> enterprise = m_state.enterprise().init();
    co_await products;
    co_await enterprise;
}

QCoro::Task<void> StockTab::openFilters()
{
    QPointer<StockTab> self(this);
    QCoro::Task<std::optional<StockFilters>> asked =
        showStockFiltersSheet(this, m_filters, m_state.enterprise().warehouses());
    const std::optional<StockFilters> chosen = co_await std::move(asked);
    // Closing the sheet without an answer leaves the filters and the view as they are.
    if (!self || !chosen)
        co_return;
    StockFilters next = *chosen;
    // The search belongs to the field in the bar, and may have changed while the sheet was open,
    // so the current text wins over the sheet's.
    next.search = m_filters.search;
    setFilters(next);
}

void StockTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitList();
}

// A viewport of 700 gives a list of 700, and one of 180 gives 240, which the outer area scrolls. A
// fixed height also sets the minimum, so the comparison skips a needless new layout when nothing
// changed.
void StockTab::fitList()
{
    // The list fills the visible height; the lots above it scroll away first.
    const int height = std::max(240, m_scroll->viewport()->height());
    if (m_list->minimumHeight() != height)
        m_list->setFixedHeight(height);
}
