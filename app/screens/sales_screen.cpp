/*
 * Lists the sales history as a windowed table with search, filters, row details and bulk
 * cancelling. Search text, filters and store changes lead to a query; its answer replaces m_view,
 * and show() turns that view, the name tables and the user's permission into header, rows and
 * columns. Rows travel as positions into one SaleHistoryIndex, so a position has meaning only
 * together with the index it came from. Name tables are shared, read-only snapshots that get
 * replaced whole. Queries and name builds are coroutines: after each wait they check that the
 * screen still lives and, by sequence number, that no newer run has begun.
 */
#include "app/screens/sales_screen.h"

#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/app_routes.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/permission_action.h"
#include "app/utils/app_format.h"
#include "app/utils/normalizar.h"
#include "app/utils/quantity_format.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/filters_button.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "platform/core/date_time.h"

using namespace Qt::StringLiterals;

namespace {

using Index = std::shared_ptr<const SaleHistoryIndex>;
using Names = std::shared_ptr<const QHash<QString, QString>>;

// The callers cast a stored number to PaymentMethod, so the value may match no enumerator. The
// return after the switch catches that case with the cash icon.
AppIconName methodIcon(const PaymentMethod method)
{
    switch (method) {
    case PaymentMethod::cash:
        return AppIconName::payments;
    case PaymentMethod::card:
        return AppIconName::creditCard;
    case PaymentMethod::transfer:
        return AppIconName::accountBalance;
    }
    return AppIconName::payments;
}

// A label stored with the sale wins. Without one, the text is derived from a blank Sale on which
// only the payment method is set, so paymentText has nothing else of the real sale to go by.
QString paymentCell(const SaleHistoryIndex &index, const quint32 position)
{
    const SaleHistoryIndex::Row &row = index.row(position);
    const QString &label = index.text(row.label);
    if (!label.isEmpty())
        return label;
    Sale sale;
    sale.paymentMethod = PaymentMethod(row.method);
    return SalesDetailActions::paymentText(sale);
}

// The row's state: a sale its returns gave back whole or in part says so.
DataCellTag statusTag(const SaleHistoryIndex::Row &row)
{
    const auto status = TransactionStatus(row.status);
    const auto returns = SaleReturnState(row.returns);
    return {SalesDetailActions::statusText(status, returns),
            SalesDetailActions::statusVariant(status, returns)};
}

// The cell and look functions capture the shared pointers by value, so the index and name tables
// stay alive as long as the list keeps these columns, even after the screen has moved on to newer
// ones. Positions passed to them must belong to this same index.
QList<DataColumnDef<quint32>> salesColumns(const Index &index, const Names &customers,
                                           const Names &branches)
{
    QList<DataColumnDef<quint32>> columns;
    DataColumnDef<quint32> sale;
    sale.label = u"Venta"_s;
    // Wide enough for a whole folio with its status tag after it.
    sale.flex = 7;
    sale.cell = [index](const quint32 p) {
        // A sale without a folio is shown by its row id: an empty folio and id 57 give "Venta
        // #57".
        const QString folio = index->folio(p);
        return u"Venta #"_s + (folio.isEmpty() ? QString::number(index->row(p).id) : folio);
    };
    sale.look = [index](const quint32 p) {
        const SaleHistoryIndex::Row &row = index->row(p);
        DataCellLook look;
        look.tag = statusTag(row);
        // A credit sale carries the credit mark before its folio.
        if (row.credit)
            look.icon = AppIconName::creditCard;
        return look;
    };
    columns.append(sale);
    DataColumnDef<quint32> date;
    date.label = u"Fecha"_s;
    date.flex = 3;
    date.cell = [index](const quint32 p) {
        return AppFormat::dateTime(DateTime::fromMicrosecondsSinceEpoch(index->row(p).date));
    };
    columns.append(date);
    DataColumnDef<quint32> customer;
    customer.label = u"Cliente"_s;
    customer.flex = 3;
    customer.showInCompact = false;
    // The fallback covers two cases alike: a sale with no customer, and a customer uid the table
    // does not hold. A customer added to the table later is therefore named on the next repaint.
    customer.cell = [index, customers](const quint32 p) {
        return customers->value(index->text(index->row(p).customer), u"Público en general"_s);
    };
    columns.append(customer);
    DataColumnDef<quint32> branch;
    branch.label = u"Sucursal"_s;
    branch.flex = 2;
    branch.showInCompact = false;
    // As with customers, an empty or unknown branch uid falls back to the default name.
    branch.cell = [index, branches](const quint32 p) {
        return branches->value(index->text(index->row(p).branch), u"Matriz"_s);
    };
    columns.append(branch);
    DataColumnDef<quint32> payment;
    payment.label = u"Pago"_s;
    payment.flex = 3;
    payment.cell = [index](const quint32 p) { return paymentCell(*index, p); };
    payment.look = [index](const quint32 p) {
        DataCellLook look;
        look.icon = methodIcon(PaymentMethod(index->row(p).method));
        return look;
    };
    columns.append(payment);
    // Units, as the ticket counted them when it was sold.
    DataColumnDef<quint32> units;
    units.label = u"Artículos"_s;
    units.flex = 2;
    units.numeric = true;
    units.showInCompact = false;
    units.cell = [index](const quint32 p) { return formatQuantity(index->row(p).units); };
    columns.append(units);
    DataColumnDef<quint32> total;
    total.label = u"Total"_s;
    total.flex = 3;
    total.numeric = true;
    total.cell = [index](const quint32 p) { return AppFormat::money(index->row(p).total); };
    // What its returns gave back, under the total.
    total.twoLines = true;
    total.look = [index](const quint32 p) {
        const SaleHistoryIndex::Row &row = index->row(p);
        DataCellLook look;
        if (row.returns != quint8(SaleReturnState::none))
            look.subtitle = AppFormat::deduction(row.returned) + u" devuelto"_s;
        return look;
    };
    columns.append(total);
    return columns;
}

// Where the business makes its first sale: a rental shop and a car park charge theirs from
// their own module, not from a catalogue.
QString firstSaleHint(const QString &primaryRoute)
{
    if (primaryRoute == u"/rentals"_s)
        return u"Los cobros de tus rentas aparecerán aquí.\nCobra tu primera renta desde Rentas."_s;
    if (primaryRoute == u"/parking"_s)
        return u"Los cobros de las salidas aparecerán aquí.\nCobra la primera desde "
               u"Estacionamiento."_s;
    return u"Las ventas que realices aparecerán aquí.\nDispara tu primera venta desde el "
           u"Catálogo."_s;
}

} // namespace

// Widgets and signals are set up first, then the page is filled. Branch names must exist before
// the first show(), because the cells dereference that table without a null check. The query asked
// for at the end later replaces the first page.
SalesScreen::SalesScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_actions(this, state)
{
    m_sales = &state.sales();
    m_history = state.sales().holdHistory();

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    m_search = new SearchField([this](const QString &text) { setSearchText(text.trimmed()); },
                               u"Buscar por folio, cliente o artículo…"_s);
    m_toolbar = new SearchFiltersBar(
        m_search, [this] { _openFilters(); }, 0);
    auto *top = new QVBoxLayout;
    const int gutter = AppScaffold::gutter(this);
    top->setContentsMargins(gutter, 0, gutter, 0);
    top->addWidget(m_toolbar);
    column->addLayout(top);
    m_list = new DataListView(new EmptyStateWidget(
        AppIconName::receipt, u"Sin ventas aún"_s,
        firstSaleHint(AppRoutes::primaryRouteForBusinessType(state.enterprise().businessType()))));
    column->addWidget(m_list, 1);

    AppScaffold::Inputs inputs;
    inputs.title = u"Historial de ventas"_s;
    inputs.body = body;
    // Made inside the page: moving a finished tree of widgets under another styles it again.
    m_scaffold = new AppScaffold(inputs, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // Growth starts one page before the end: with a maximum of 3000 and a page step of 500,
    // scrolling to 2500 or beyond asks for more rows. growWindow() itself stops once the window
    // covers the view.
    QScrollBar *bar = m_list->canvas()->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](const int value) {
        // The end of the window comes into view: hand the list the next rows.
        if (value >= bar->maximum() - bar->pageStep())
            growWindow();
    });
    connect(&state.sales(), &SalesProvider::changed, this, &SalesScreen::salesChanged);
    // New customer names can change what a search finds, so this goes through the rebuild, which
    // repeats a running search.
    connect(&state.customers(), &CustomerProvider::changed, this,
            [this] { rebuildCustomerNames(); });
    // Branch names are only displayed, since the filter carries the branch itself. New names
    // therefore need a repaint but no query.
    connect(&state.branches(), &BranchProvider::changed, this, [this] {
        rebuildBranchNames();
        m_showQueue.schedule();
    });
    // The permission to cancel sales is read in show(), so a change of user must repaint to add or
    // remove row selection.
    connect(&state.auth(), &AuthProvider::changed, this, [this] { m_showQueue.schedule(); });

    rebuildBranchNames();
    // The newest sales are there at once, named on the spot; the rest arrives from the worker.
    if (const Index first = state.sales().history()) {
        m_view = SalesHistoryView{first, first->byDate(), 0};
        m_customerNames = namesOfFirstPage(*first);
    }
    // This is the screen's own show(), which hides QWidget::show() inside the class: it refills
    // the page and does not make the widget visible.
    show();
    // The full name tables after the first rows are painted: they name only what a search needs.
    m_namesBuilding = true;
    // A zero timer fires once control is back in the event loop. If m_namesSeq is no longer 0, a
    // customer change has already started a build and a second one would repeat its work.
    QTimer::singleShot(0, this, [this] {
        if (m_namesSeq == 0)
            rebuildCustomerNames();
    });
    scheduleQuery();
}

SalesScreen::~SalesScreen()
{
    // The rows are freed off the event loop when this was their last holder.
    if (m_sales)
        m_sales->dispose(std::move(m_view.index));
}

int SalesScreen::windowRows() const
{
    // The window may be larger than the view: a window of 300 over 120 positions gives 120 rows.
    return std::min<int>(m_window, int(m_view.positions.size()));
}

// Tells about the index on display, not the provider's current one. The two can differ while a
// query is running.
bool SalesScreen::viewComplete() const
{
    return m_view.index && m_view.index->complete();
}

// Only this view can be served from a partial history; a search or filter over part of the sales
// would give a wrong answer.
bool SalesScreen::defaultView() const
{
    return m_searchText.isEmpty() && m_filters == SalesFilters{};
}

QString SalesScreen::_branchName(const QString &branchUid) const
{
    return m_branchNames->value(branchUid, u"Matriz"_s);
}

std::shared_ptr<const QHash<QString, QString>>
SalesScreen::namesOfFirstPage(const SaleHistoryIndex &first) const
{
    // One walk over the customers for the few the first page names; the full tables come from
    // the worker.
    QSet<QString> wanted;
    for (const quint32 position : first.byDate()) {
        // Sales without a customer are left out, as no customer entry could satisfy them and the
        // early stop below would never be reached.
        const QString &uid = first.text(first.row(position).customer);
        if (!uid.isEmpty())
            wanted.insert(uid);
    }
    auto names = std::make_shared<QHash<QString, QString>>();
    for (const Customer &customer : m_state.customers().customers()) {
        // Stops as soon as each wanted uid has a name. If one has no customer, the walk runs to
        // the end and that sale shows the fallback name.
        if (names->size() == wanted.size())
            break;
        // The first customer of a uid is the one named.
        if (wanted.contains(customer.uid) && !names->contains(customer.uid))
            names->insert(customer.uid, customer.name);
    }
    return names;
}

// Callers drop the returned task: a QCoro task starts running at once and goes on without being
// awaited. The code after the wait is back on this object's thread, so it can set members without
// a lock.
QCoro::Task<void> SalesScreen::rebuildCustomerNames()
{
    const QPointer<SalesScreen> self(this);
    const quint64 seq = ++m_namesSeq;
    m_namesBuilding = true;
    // Only the texts are taken here (shared, not copied); the tables are made on a worker.
    const std::vector<Customer> &customers = m_state.customers().customers();
    // The worker gets its own vector of pairs, because the provider's list may change while the
    // tables are being built.
    std::vector<std::pair<QString, QString>> pairs;
    pairs.reserve(customers.size());
    for (const Customer &customer : customers)
        pairs.emplace_back(customer.uid, customer.name);
    QFuture<std::pair<Names, Names>> building =
        QtConcurrent::run([pairs = std::move(pairs)]() -> std::pair<Names, Names> {
            auto names = std::make_shared<QHash<QString, QString>>();
            auto search = std::make_shared<QHash<QString, QString>>();
            names->reserve(qsizetype(pairs.size()));
            search->reserve(qsizetype(pairs.size()));
            for (const auto &[uid, name] : pairs) {
                // The first customer of a uid is the one named.
                if (names->contains(uid))
                    continue;
                names->insert(uid, name);
                search->insert(uid, normalizar(name));
            }
            return {names, search};
        });
    const std::pair<Names, Names> built = co_await building;
    // Two quick customer changes start builds 1 and 2. When build 1 ends, m_namesSeq is 2, so its
    // older names are dropped and m_namesBuilding stays true for build 2. The self test must come
    // first, since reading m_namesSeq needs a living screen.
    if (!self || seq != m_namesSeq)
        co_return;
    m_namesBuilding = false;
    m_customerNames = built.first;
    m_customerSearch = built.second;
    // A running search was matched against the previous names, or none, so it has to be asked
    // again. Without a search only the displayed names change and the repaint below is enough.
    if (!m_searchText.isEmpty())
        scheduleQuery();
    m_showQueue.schedule();
}

void SalesScreen::rebuildBranchNames()
{
    auto branches = std::make_shared<QHash<QString, QString>>();
    for (const Branch &branch : m_state.branches().branches()) {
        if (!branches->contains(branch.uid))
            branches->insert(branch.uid, branch.name);
    }
    // The table is swapped, not edited: columns in the list and an open filters dialog may still
    // hold the old one.
    m_branchNames = branches;
}

// Copies the present state into a filter of its own, so later typing does not alter a query
// already under way. The period is set only when days were chosen.
SaleHistoryFilter SalesScreen::currentFilter() const
{
    SaleHistoryFilter filter;
    filter.search = m_searchText;
    filter.customerNames = m_customerSearch;
    filter.payment = m_filters.payment;
    filter.branch = m_filters.branch;
    filter.cashRegister = m_filters.cashRegister;
    if (m_filters.days)
        filter.period = SalesToolbarFilters::periodOf(*m_filters.days);
    filter.creditOnly = m_filters.creditOnly;
    filter.withReturn = m_withReturn;
    filter.sort = m_filters.sort;
    return filter;
}

void SalesScreen::setSearchText(const QString &text)
{
    // The search field hands over trimmed text, so adding a trailing space ends here and neither
    // resets the window nor asks again.
    if (text == m_searchText)
        return;
    m_searchText = text;
    // A new question starts at the top; a change of the data keeps what was scrolled through.
    m_window = kWindow;
    scheduleQuery();
    showAsked();
}

// Call it after scheduleQuery(): show() consults queryPending() to choose between the loading
// state and an empty list.
void SalesScreen::showAsked()
{
    // The rows shown stay until the answer comes; only a partial first page gives way to the
    // spinner at once.
    if (viewComplete())
        m_toolbar->filtersButton()->setCount(m_filters.activeCount());
    else
        show();
}

void SalesScreen::setFilters(const SalesFilters &filters,
                             std::shared_ptr<const QSet<QString>> withReturn)
{
    m_filters = filters;
    // Turning the filter off drops the set of sale uids. _openFilters() takes a null set as the
    // sign to read the returns afresh the next time it is turned on.
    m_withReturn = filters.withReturn ? std::move(withReturn) : nullptr;
    m_window = kWindow;
    scheduleQuery();
    showAsked();
}

void SalesScreen::salesChanged()
{
    const SalesProvider &sales = m_state.sales();
    const Index history = sales.history();
    // A change that left the history as it was last asked (a return, the alerts after a write)
    // lists nothing new: the page is neither asked nor painted again.
    const bool asked =
        history && !m_askedOf.owner_before(history) && !history.owner_before(m_askedOf);
    // The pointers are compared by owner, so this tests for the same history object, not for equal
    // contents. While loading, or with an error to report, the query goes ahead even for the same
    // history.
    if (asked && !sales.isLoading() && sales.loadError().isEmpty())
        return;
    scheduleQuery();
}

void SalesScreen::scheduleQuery()
{
    m_queryQueue.schedule();
}

// Several runs may overlap, and only the latest may touch the view. The history is noted in
// m_askedOf before the wait, so a different one arriving meanwhile is recognised by salesChanged()
// as not yet asked.
QCoro::Task<void> SalesScreen::runQuery()
{
    const QPointer<SalesScreen> self(this);
    const quint64 seq = ++m_querySeq;
    m_querying = true;
    m_askedOf = m_state.sales().history();
    QCoro::Task<SalesHistoryView> querying = m_state.sales().queryHistory(currentFilter());
    SalesHistoryView view = co_await std::move(querying);
    // A superseded run leaves m_querying true, because the newer run is still waiting for its
    // answer and will clear it.
    if (!self || seq != m_querySeq)
        co_return;
    m_querying = false;
    if (!view.index)
        co_return; // nothing held: the first page stays
    // The view and the list's rows change together, with no wait between them, so a tapped
    // position still fits m_view.index. The old index is given up only after show() has passed the
    // list columns built on the new one.
    SalesHistoryView shown = std::exchange(m_view, std::move(view));
    show();
    m_state.sales().dispose(std::move(shown.index));
}

void SalesScreen::growWindow()
{
    // Without this stop, scrolling at the end of a fully listed view would keep raising the window
    // and repainting the same rows.
    if (m_window >= int(m_view.positions.size()))
        return;
    m_window += kWindowStep;
    m_showQueue.schedule();
}

// The index holds only what the list needs, so the full sale is read by uid on each tap. Both a
// failed read and a sale that no longer exists end in a message, with no detail opened.
void SalesScreen::openRow(const quint32 position)
{
    if (!m_view.index)
        return;
    const QString uid = m_view.index->uid(position);
    std::optional<Sale> sale;
    try {
        sale = m_state.sales().saleByUid(uid);
    } catch (const std::exception &e) {
        showAppSnack(this, u"No se pudo leer la venta: "_s + QString::fromUtf8(e.what()),
                     AppSnackKind::error);
        return;
    }
    if (!sale) {
        showAppSnack(this, u"La venta ya no está en este equipo."_s, AppSnackKind::warning);
        return;
    }
    // The return state comes from the listed row, not from the sale just read.
    m_actions._showSaleDetail(*sale, SaleReturnState(m_view.index->row(position).returns));
}

QCoro::Task<void> SalesScreen::_openFilters()
{
    const QPointer<SalesScreen> self(this);
    std::vector<CashRegister> registers = m_state.cash().registers();
    // The dialog's name lookup holds this table itself and not the screen, so it keeps working if
    // the branch names are rebuilt while the dialog is open.
    const Names branches = m_branchNames;
    QCoro::Task<std::optional<SalesFilters>> asked = SalesToolbarFilters::_openFilters(
        this, m_filters, m_state.branches().branches(), std::move(registers),
        [branches](const QString &uid) { return branches->value(uid, u"Matriz"_s); });
    const std::optional<SalesFilters> chosen = co_await std::move(asked);
    // A dismissed dialog yields no value and leaves the filters as they were.
    if (!self || !chosen)
        co_return;
    std::shared_ptr<const QSet<QString>> withReturn;
    if (chosen->withReturn) {
        // A set already held is reused, so changing another filter does not read the returns
        // again.
        withReturn = m_withReturn;
        if (!withReturn) {
            // Taken once while the filter stays on: returns made later show when it is turned
            // off and on again.
            try {
                QCoro::Task<std::vector<SaleReturn>> reading = m_state.sales().getSaleReturns();
                const std::vector<SaleReturn> returns = co_await std::move(reading);
                auto uids = std::make_shared<QSet<QString>>();
                for (const SaleReturn &saleReturn : returns)
                    uids->insert(saleReturn.saleUid);
                withReturn = uids;
            } catch (const std::exception &e) {
                // The screen may be gone by the time the read fails, so the message needs the
                // check. Leaving here discards the whole choice, including the other filters
                // picked in the dialog.
                if (self)
                    showAppSnack(this, QString::fromUtf8(e.what()), AppSnackKind::error);
                co_return;
            }
        }
    }
    // Reading the returns was a second wait, so the earlier check no longer proves that the screen
    // exists.
    if (!self)
        co_return;
    setFilters(*chosen, std::move(withReturn));
}

void SalesScreen::show()
{
    // This pass paints the current state, so a repaint still queued would only repeat it.
    m_showQueue.cancel();
    SalesProvider &sales = m_state.sales();
    const bool complete = viewComplete();
    // Until the whole history is read only its newest sales can be shown, and only unfiltered.
    const bool showPartial =
        !complete && defaultView() && m_view.index && !m_view.positions.empty();
    // With 20 newest sales and no filter, the partial page is shown without a spinner. With a
    // search typed before the history is complete, no rows are shown and the list is loading while
    // work is pending. A complete view with no matches is not loading, so the list is simply
    // empty.
    const bool loading = !complete && !showPartial && (sales.isLoading() || queryPending());
    if (complete) {
        // Counted as the reports count: returns taken off, cancelled sales listed apart.
        const qint64 cancelled = qint64(m_view.positions.size()) - m_view.counted;
        // Cancelled sales are the listed rows that were not counted: 12 positions with 10 counted
        // add "sin contar 2 canceladas". With no difference the addition is left out.
        m_subtitle =
            AppFormat::count(m_view.counted, u"venta"_s, u"ventas"_s) + u" por "_s +
            AppFormat::money(m_view.total) + u" en la vista actual"_s +
            (cancelled > 0
                 ? u", sin contar "_s + AppFormat::count(cancelled, u"cancelada"_s, u"canceladas"_s)
                 : QString()) +
            u"."_s;
    } else
        m_subtitle.clear();
    m_scaffold->setHeader(u"Historial de ventas"_s, m_subtitle, std::nullopt);
    m_toolbar->filtersButton()->setCount(m_filters.activeCount());
    // show() runs on many occasions while the same error stands. Remembering its text keeps the
    // message from popping up on each repaint.
    if (!sales.loadError().isEmpty() && sales.loadError() != m_shownError) {
        m_shownError = sales.loadError();
        showAppSnack(this, m_shownError, AppSnackKind::error);
    }

    // An empty index stands in when there is no view, so the column functions never capture a null
    // pointer. No rows are listed in that case.
    const Index index = m_view.index ? m_view.index : SaleHistoryIndex::of({}, true);
    QList<quint32> rows;
    if (complete || showPartial) {
        const int count = windowRows();
        rows.reserve(count);
        for (int i = 0; i < count; ++i)
            rows.append(m_view.positions[std::size_t(i)]);
    }
    DataListOptions<quint32> options;
    options.loading = loading;
    options.onTap = [this](const quint32 p) { openRow(p); };
    if (m_state.auth().can(PermissionAction::cancelSales)) {
        // Selection is keyed by uid because a position can point to another sale once the index is
        // replaced. These functions also use the captured index, the one the listed positions
        // belong to.
        options.selectionKey = [index](const quint32 p) { return index->uid(p); };
        options.bulkActions = [this, index](const QList<quint32> &selected,
                                            const std::function<void()> &clear) {
            // A selection may include sales already cancelled. With five selected and two of them
            // cancelled, the button reads "Cancelar (3)"; with none active it is disabled.
            QStringList active;
            for (const quint32 p : selected) {
                if (TransactionStatus(index->row(p).status) == TransactionStatus::active)
                    active.append(index->uid(p));
            }
            auto *cancel = kitButton(u"Cancelar ("_s + QString::number(active.size()) + u")"_s,
                                     KitButtonVariant::outlined);
            cancel->setIcon(AppIcons::icon(AppIconName::trash));
            cancel->setEnabled(!active.isEmpty());
            // The click passes on uids gathered when the button was made, which stay valid if the
            // view changes before the user confirms.
            connect(cancel, &QPushButton::clicked, this,
                    [this, active, clear] { m_actions._confirmCancelMany(active, clear); });
            return QList<QWidget *>{cancel};
        };
    }
    // Columns are built anew on each pass, which is how replaced name tables and a new index reach
    // the cells.
    m_list->setItems(rows, salesColumns(index, m_customerNames, m_branchNames), options);
}
