/*
 * Shows the quotes with search, a status filter and bulk deletion, and carries out what the detail
 * sheet offers: changing status, duplicating, deleting, sharing and converting into a sale.
 * Provider changes, the search box and the filter all end in rebuild(), which filters the
 * provider's quotes into m_visible and hands them to the list. User actions are coroutines started
 * through run(), which passes them to a common guard. They hold copies of the quote and check
 * guarded pointers after each wait before touching the screen again.
 */
#include "app/screens/quotes_screen.h"

#include <memory>

#include <QDebug>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/pos_pricing.h"
#include "app/providers/pos/product_catalogue.h"
#include "app/providers/product_provider.h"
#include "app/providers/promotion_provider.h"
#include "app/providers/quote_provider.h"
#include "app/screens/quotes/quote_detail.h"
#include "app/utils/app_format.h"
#include "app/utils/normalizar.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/filters_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/pos/cart/cart_confirmations.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/filters_button.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"

using namespace Qt::StringLiterals;

namespace {

// Shared by the constructor and rebuild(), so the title stays the same when the header is set
// again.
const QString kQuotesTitle = u"Cotizaciones"_s;

// The detail sheet's body has its own function with this same rule; the two must change together
// for the list and the sheet to name a customer alike.
QString customerText(const Quote &quote)
{
    return quote.customerName.trimmed().isEmpty() ? u"Público en general"_s : quote.customerName;
}

} // namespace

// Creates the bar, the list and the scaffold before calling rebuild(), which uses them all.
QuotesScreen::QuotesScreen(AppState &state, DocumentOpener opener, QWidget *parent)
    : QWidget(parent), m_state(state), m_opener(std::move(opener))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    m_bar = new SearchFiltersBar(
        new SearchField([this](const QString &text) { setSearchText(text.trimmed()); },
                        u"Buscar por folio o cliente…"_s),
        [this] { run(_openFilters(), u"Filtros de cotizaciones"_s); }, 0);
    auto *top = new QHBoxLayout;
    // Only the search bar gets the side gutter; the list is added straight to the column and spans
    // the body's full width.
    const int gutter = AppScaffold::gutter(this);
    top->setContentsMargins(gutter, 0, gutter, 0);
    top->addWidget(m_bar);
    column->addLayout(top);
    // A blank placeholder: its empty title differs from both real ones, so the first rebuild()
    // always replaces it.
    m_empty = new EmptyStateWidget(AppIconName::requestQuote, QString(), QString());
    m_list = new DataListView(m_empty);
    column->addWidget(m_list, 1);

    AppScaffold::Inputs inputs;
    inputs.title = kQuotesTitle;
    inputs.body = body;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // Connected to scheduleRebuild() and not to rebuild(), so a change reported by the provider is
    // handled through the queue and not inside its signal.
    connect(&state.quotes(), &QuoteProvider::changed, this, &QuotesScreen::scheduleRebuild);
    rebuild();
}

// Names the options of the filter sheet. The return after the switch covers only a value outside
// the listed filters and treats it as "Todas", in line with accepts().
QString QuotesScreen::filterLabel(const Filter filter)
{
    switch (filter) {
    case Filter::all:
        return u"Todas"_s;
    case Filter::pending:
        return u"Pendientes"_s;
    case Filter::expired:
        return u"Vencidas"_s;
    case Filter::accepted:
        return u"Aceptadas"_s;
    case Filter::converted:
        return u"Convertidas"_s;
    case Filter::rejected:
        return u"Rechazadas"_s;
    }
    return u"Todas"_s;
}

// Decides whether a quote belongs under a filter. Expiry is not a status of its own: a quote
// stored as pending but past its date falls under "Vencidas" and is kept out of "Pendientes".
bool QuotesScreen::accepts(const Filter filter, const Quote &quote)
{
    switch (filter) {
    case Filter::all:
        return true;
    case Filter::pending:
        return quote.status == QuoteStatus::pending && !quote.isExpired();
    case Filter::expired:
        return quote.isExpired();
    case Filter::accepted:
        return quote.status == QuoteStatus::accepted;
    case Filter::converted:
        return quote.status == QuoteStatus::converted;
    case Filter::rejected:
        return quote.status == QuoteStatus::rejected;
    }
    return true;
}

// The search and the filter must both agree. An empty search lets every quote through to the
// filter.
bool QuotesScreen::matches(const Quote &quote, const QString &search, const Filter filter)
{
    if (!search.isEmpty()) {
        // The typed text and the stored fields go through the same normalization, so they are
        // compared in the same form. A match anywhere in the folio or the customer's name is
        // enough.
        const QString needle = normalizar(search);
        if (!normalizar(quote.folio).contains(needle) &&
            !normalizar(quote.customerName).contains(needle))
            return false;
    }
    return accepts(filter, quote);
}

// Describes all the quotes, not the filtered rows. With one pending, one pending but expired and
// one accepted, it reads "3 cotizaciones · 1 pendiente".
QString QuotesScreen::subtitle(const std::vector<Quote> &quotes)
{
    qsizetype pending = 0;
    // Reuses the filter's own rule, so this number agrees with what "Pendientes" lists when there
    // is no search.
    for (const Quote &quote : quotes)
        pending += accepts(Filter::pending, quote) ? 1 : 0;
    const qsizetype all = qsizetype(quotes.size());
    return QString::number(all) + (all == 1 ? u" cotización"_s : u" cotizaciones"_s) + u" · "_s +
           QString::number(pending) + (pending == 1 ? u" pendiente"_s : u" pendientes"_s);
}

QuotesScreen::Badge QuotesScreen::statusBadge(const Quote &quote)
{
    // Tested before the status, so an expired quote shows the warning badge whatever status is
    // stored.
    if (quote.isExpired())
        return {u"Vencida"_s, AppBadgeVariant::warning};
    switch (quote.status) {
    case QuoteStatus::pending:
        return {label(quote.status), AppBadgeVariant::outline};
    case QuoteStatus::accepted:
        return {label(quote.status), AppBadgeVariant::success};
    case QuoteStatus::rejected:
        return {label(quote.status), AppBadgeVariant::destructive};
    case QuoteStatus::converted:
        return {label(quote.status), AppBadgeVariant::secondary};
    }
    return {label(quote.status), AppBadgeVariant::outline};
}

// Looks only at the stored status. The detail sheet uses it to decide whether to show the convert
// button and which hint to give; the quote's origin is checked there separately.
bool QuotesScreen::convertible(const Quote &quote)
{
    return quote.status == QuoteStatus::pending || quote.status == QuoteStatus::accepted;
}

// Rebuilds at once, without the queue, so that the list follows the typing. setFilter() does the
// same for a new filter.
void QuotesScreen::setSearchText(const QString &text)
{
    m_searchText = text;
    rebuild();
}

void QuotesScreen::setFilter(const Filter filter)
{
    m_filter = filter;
    rebuild();
}

void QuotesScreen::scheduleRebuild()
{
    m_rebuildQueue.schedule();
}

// The coroutines in this screen do not catch exceptions themselves, so they are started through
// here. `where` names the action for the guard.
void QuotesScreen::run(QCoro::Task<void> task, const QString &where)
{
    posguard::guard(this, std::move(task), where);
}

// Brings the header, the filter count, the rows and the empty state in line with the provider, the
// search and the filter. The order of the rows is the provider's own.
void QuotesScreen::rebuild()
{
    const QuoteProvider &provider = m_state.quotes();
    const std::vector<Quote> &quotes = provider.quotes();
    m_scaffold->setHeader(
        kQuotesTitle, subtitle(quotes),
        AppAction{u"Nueva cotización"_s, AppIcons::icon(AppIconName::add), [this] {
                      showAppSnack(this,
                                   u"Agrega productos y toca Cotizar en el "
                                   u"carrito"_s,
                                   AppSnackKind::info);
                      if (AppNavigator *navigator = AppNavigator::of(this))
                          navigator->go(this, u"/pos"_s);
                  }});
    // There is a single filter, so the count is 0 for "Todas" and 1 for anything else; the search
    // text is not counted.
    m_bar->filtersButton()->setCount(m_filter == Filter::all ? 0 : 1);

    // Emptied first because the list is collected afresh on each run, and it keeps copies of the
    // quotes, not references into the provider.
    m_visible.clear();
    for (const Quote &quote : quotes) {
        if (matches(quote, m_searchText, m_filter))
            m_visible.append(quote);
    }

    DataColumnDef<Quote> folio;
    folio.label = u"Folio"_s;
    folio.flex = 3;
    folio.twoLines = true;
    folio.cell = [](const Quote &q) { return q.folio; };
    folio.look = [](const Quote &q) {
        DataCellLook look;
        // The customer goes on the second line of the folio cell, which is why the column is set
        // to two lines.
        look.subtitle = customerText(q);
        return look;
    };
    DataColumnDef<Quote> date;
    date.label = u"Fecha"_s;
    date.flex = 2;
    date.cell = [](const Quote &q) { return AppFormat::date(q.createdAt.toLocal()); };
    DataColumnDef<Quote> status;
    status.label = u"Estado"_s;
    status.flex = 2;
    // Text and colour both come from statusBadge(), so the two cannot disagree.
    status.cell = [](const Quote &q) { return statusBadge(q).text; };
    status.look = [](const Quote &q) {
        DataCellLook look;
        look.badge = statusBadge(q).variant;
        return look;
    };
    DataColumnDef<Quote> total;
    total.label = u"Total"_s;
    total.flex = 2;
    total.numeric = true;
    total.cell = [](const Quote &q) { return AppFormat::money(q.total); };

    DataListOptions<Quote> options;
    options.loading = provider.loading();
    options.onTap = [this](const Quote &q) { run(_showDetails(q), u"Detalle de cotización"_s); };
    // Rows are identified by the quote's id, which does not depend on their position after
    // filtering.
    options.selectionKey = [](const Quote &q) { return q.id; };
    options.bulkActions = [this](const QList<Quote> &selected, const std::function<void()> &clear) {
        auto *remove = kitButton(u"Eliminar ("_s + QString::number(selected.size()) + u')',
                                 KitButtonVariant::destructive);
        remove->setObjectName(u"removeQuotes"_s);
        remove->setIcon(AppIcons::icon(AppIconName::trash, &AppColors::destructive));
        // The selection and the clear function are copied, as the click comes after this callback
        // has returned.
        connect(remove, &QPushButton::clicked, this, [this, selected, clear] {
            run(_confirmRemoveMany(selected, clear), u"Eliminar cotizaciones"_s);
        });
        return QList<QWidget *>{remove};
    };

    // Two different situations: no quotes at all, where the way to create one is offered, and
    // quotes hidden by the search or filter, where changing these is suggested.
    EmptyStateWidget *empty =
        quotes.empty()
            ? new EmptyStateWidget(AppIconName::requestQuote, u"Sin cotizaciones"_s,
                                   u"Crea una desde el carrito del punto de venta con el botón "
                                   u"Cotizar."_s,
                                   u"Ir al punto de venta"_s,
                                   [this] {
                                       if (AppNavigator *navigator = AppNavigator::of(this))
                                           navigator->go(this, u"/pos"_s);
                                   })
            : new EmptyStateWidget(AppIconName::searchOff, u"Sin resultados"_s,
                                   u"Prueba con otra búsqueda o filtro."_s);
    // A new widget is built on every run but used only if its texts differ. Otherwise the one on
    // show stays and the new one, which has no owner yet, is deleted here.
    if (m_empty->title() != empty->title() || m_empty->message() != empty->message()) {
        m_list->setEmptyState(empty);
        m_empty = empty;
    } else {
        delete empty;
    }
    m_list->setItems(m_visible, {folio, date, status, total}, options);
}

// Lets the user pick a status in a sheet and applies it only on confirmation. Until then m_filter
// and the list behind stay as they are.
QCoro::Task<void> QuotesScreen::_openFilters()
{
    QPointer<QuotesScreen> self(this);
    // The draft is shared by the builder, the select's callback and the reset function, which are
    // separate lambdas; a plain local copied into each would let them drift apart.
    auto choice = std::make_shared<Filter>(m_filter);
    auto builder = [choice](const FiltersRefresh &refresh) -> QWidget * {
        QList<AppSelect::Option> options;
        for (const Filter filter : {Filter::all, Filter::pending, Filter::expired, Filter::accepted,
                                    Filter::converted, Filter::rejected})
            options.append({int(filter), filterLabel(filter)});
        auto *select = new AppSelect(
            u"Estado"_s, int(*choice), options, [choice, refresh](const QVariant &value) {
                // The change is made inside `refresh`, so the sheet is told about it along with
                // the new value. A selection without a value means "Todas".
                refresh([&] { *choice = value.isValid() ? Filter(value.toInt()) : Filter::all; });
            });
        select->setObjectName(u"quoteStatusFilter"_s);
        return select;
    };
    QCoro::Task<bool> asked = showFiltersSheet(this, builder, [choice] { *choice = Filter::all; });
    const bool applied = co_await std::move(asked);
    // Dismissing the sheet leaves the draft unused. When it is applied, setFilter() also rebuilds
    // the list.
    if (applied && self)
        setFilter(*choice);
}

// Connects the sheet's buttons to this screen's coroutines. The quote is a value because the sheet
// stays open across rebuilds that replace m_visible.
QCoro::Task<void> QuotesScreen::_showDetails(const Quote quote)
{
    QPointer<QuotesScreen> self(this);
    QuoteDetailActions actions;
    QuoteProvider *provider = &m_state.quotes();
    QPointer<QuoteProvider> quotes(provider);
    // Needs both the screen, which runs the task, and the provider, which carries it out; if
    // either has gone the click does nothing.
    const auto setStatus = [self, quotes, quote](const QuoteStatus status) {
        if (!self || !quotes)
            return;
        self->run(quotes->setStatus(quote.id, status), u"Cambiar estado de cotización"_s);
    };
    actions.accept = [setStatus] { setStatus(QuoteStatus::accepted); };
    actions.reject = [setStatus] { setStatus(QuoteStatus::rejected); };
    // This and the following actions each hold their own copy of the quote and a guarded pointer,
    // as most of them run once the sheet has been told to close.
    actions.duplicate = [self, quote] {
        if (self)
            self->run(self->_duplicate(quote), u"Duplicar cotización"_s);
    };
    actions.remove = [self, quote] {
        if (self)
            self->run(self->_confirmRemove(quote), u"Eliminar cotización"_s);
    };
    actions.convert = [self, quote] {
        if (self)
            self->run(self->_convertToSale(quote), u"Convertir cotización"_s);
    };
    actions.share = [self, quote] {
        if (self)
            self->run(self->_share(quote), u"Compartir cotización"_s);
    };
    EntitySheetOptions options;
    options.actions = [quote, actions](AppOverlay &overlay) -> QWidget * {
        return quoteDetailButtons(overlay, quote, actions);
    };
    // The sheet shows the quote as it was when it opened.
    QCoro::Task<QVariant> sheet = showEntitySheet(
        this, u"Cotización "_s + quote.folio,
        [quote](AppOverlay &) -> QWidget * { return quoteDetailContent(quote); }, options);
    co_await std::move(sheet);
}

// The quote parameter lives in this coroutine's frame, so it stays valid until sharing has
// finished.
QCoro::Task<void> QuotesScreen::_share(const Quote quote)
{
    QCoro::Task<void> sharing = shareQuotePdf(this, quote, m_opener);
    co_await std::move(sharing);
}

// Puts the quote into the cart and marks it as converted. Nothing is touched before the user
// agrees, and the quote is marked only after the cart has received it, so declining leaves both as
// they were.
QCoro::Task<void> QuotesScreen::_convertToSale(const Quote quote)
{
    QPointer<QuotesScreen> self(this);
    AppState &state = m_state;
    QPointer<CartProvider> cart(&state.cart());
    // The same question a held ticket asks before it takes the place of one with lines.
    QCoro::Task<bool> asking = confirmReplaceTicket(
        this, *cart,
        u"El carrito tiene artículos. Se reemplazarán por los de la cotización "_s + quote.folio +
            u"."_s);
    const bool replace = co_await std::move(asking);
    // The wait may have outlived the screen or the cart, and both are needed from here on.
    if (!replace || !self || !cart)
        co_return;
    // Stays empty if the quote names no customer or if that customer is not among those loaded;
    // the sale then goes on without one.
    std::optional<Customer> customer;
    if (quote.customerId) {
        for (const Customer &c : state.customers().customers()) {
            if (c.uid == *quote.customerId) {
                customer = c;
                break;
            }
        }
    }
    // Prices stay as quoted; the tax of each line, which a snapshot does not keep, is worked
    // out again as when a held ticket comes back.
    const PosPricing pricing(PricingSettings::from(state.enterprise(), state.branches()),
                             state.promotions(), ProductCatalogue::of(state.products()));
    // The money goes to this till's drawer: a register the quote was made on stays behind.
    const std::optional<QString> register_ = cart->selectedRegisterId();
    cart->restoreFromSnapshot(quote.cartSnapshot, customer, pricing.restoredLineTax());
    if (register_)
        cart->setSelectedRegister(register_);
    QPointer<QuoteProvider> quotes(&state.quotes());
    QCoro::Task<void> marking = quotes->setStatus(quote.id, QuoteStatus::converted);
    co_await std::move(marking);
    // The cart is already loaded and the quote marked at this point; only the message and the move
    // to the point of sale need the screen.
    if (!self)
        co_return;
    showAppSnack(this, u"Cotización "_s + quote.folio + u" cargada en la venta"_s,
                 AppSnackKind::success);
    if (AppNavigator *navigator = AppNavigator::of(this))
        navigator->go(this, u"/pos"_s);
}

// Waits for the provider to return the copy, because the message shows the folio it was given, not
// that of the original.
QCoro::Task<void> QuotesScreen::_duplicate(const Quote quote)
{
    QPointer<QuotesScreen> self(this);
    QCoro::Task<Quote> duplicating = m_state.quotes().duplicate(quote);
    const Quote copy = co_await std::move(duplicating);
    if (self)
        showAppSnack(this, u"Se creó "_s + copy.folio, AppSnackKind::success);
}

// Asks before deleting one quote. Nothing of the screen is used after the deletion, so one check,
// after the dialog, is enough.
QCoro::Task<void> QuotesScreen::_confirmRemove(const Quote quote)
{
    QPointer<QuotesScreen> self(this);
    AppConfirmOptions options;
    options.style = AppConfirmStyle::danger;
    options.icon = AppIconName::trash;
    QCoro::Task<bool> asked = showAppConfirmDialog(this, u"Eliminar cotización"_s,
                                                   u"Se eliminará la cotización "_s + quote.folio +
                                                       u". Esta acción no se puede deshacer."_s,
                                                   u"Eliminar"_s, options);
    const bool confirmed = co_await std::move(asked);
    if (!confirmed || !self)
        co_return;
    QCoro::Task<void> removing = m_state.quotes().remove(quote.id);
    co_await std::move(removing);
}

// Deletes the selected quotes one at a time after a single confirmation. If one fails, the
// exception leaves the loop: those before it are already deleted, the rest are not tried, and the
// selection is not cleared.
QCoro::Task<void> QuotesScreen::_confirmRemoveMany(const QList<Quote> quotes,
                                                   const std::function<void()> clear)
{
    QPointer<QuotesScreen> self(this);
    AppConfirmOptions options;
    options.style = AppConfirmStyle::danger;
    options.icon = AppIconName::trash;
    QCoro::Task<bool> asked =
        showAppConfirmDialog(this, u"Eliminar cotizaciones"_s,
                             u"Se eliminarán "_s + QString::number(quotes.size()) +
                                 u" cotizaciones. Esta acción no se puede deshacer."_s,
                             u"Eliminar"_s, options);
    const bool confirmed = co_await std::move(asked);
    if (!confirmed || !self)
        co_return;
    QPointer<QuoteProvider> provider(&m_state.quotes());
    for (const Quote &quote : quotes) {
        // The provider is checked on every turn, as each deletion is a wait. The screen is not, so
        // leaving it does not interrupt the batch.
        if (!provider)
            co_return;
        QCoro::Task<void> removing = provider->remove(quote.id);
        co_await std::move(removing);
    }
    // Clearing the selection and showing the message both belong to the screen, so they come after
    // this check.
    if (!self)
        co_return;
    if (clear)
        clear();
    showAppSnack(this, u"Cotizaciones eliminadas"_s, AppSnackKind::success);
}
