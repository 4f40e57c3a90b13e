/*
 * Lists the recorded sale returns in a searchable table and lets a synchronised one be cancelled
 * from its detail sheet. reload() reads the entries into m_returns, and rebuild() derives the rest
 * from them: the customer names, the filtered m_listed, the header's count and total, and the
 * table's cells. Changes in customers, products, branches or the session schedule a rebuild, while
 * a new search text rebuilds at once. A tapped row goes to _showDetail(), whose sheet reaches
 * _cancel() through a guarded pointer. A successful cancellation starts a synchronisation and then
 * reloads.
 */
#include "app/screens/sale_returns_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/permission_action.h"
#include "app/providers/product_provider.h"
#include "app/screens/sales/widgets/sales_modals.h"
#include "app/services/api_exception.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/utils/normalizar.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/search_field.h"

using namespace Qt::StringLiterals;

namespace {

// Shown for a sale without a customer, for a customer no longer listed and for a return that
// carries no sale.
const QString kNoCustomer = u"Público en general"_s;

// Linear search by product. A product without an amount gives 0, so its row still appears in the
// detail, with a refund of zero.
double amountOf(const SaleReturnEntry &entry, const QString &productId)
{
    for (const auto &[id, amount] : entry.amounts) {
        if (id == productId)
            return amount;
    }
    return 0;
}

QString returnedSince(const SaleReturnEntry &entry)
{
    return AppFormat::dateTime(entry.saleReturn.date);
}

QWidget *productRow(const QString &name, const double quantity, const double refund)
{
    return saleItemRow(name, AppFormat::number(quantity) + u" devueltos"_s,
                       AppFormat::money(refund));
}

struct DetailTexts
{
    QString folio;
    QString customer;
    QString branch;
    std::vector<QString> names;
};

// The returned function holds copies of the entry and the texts, so it does not depend on the
// list, which a rebuild may replace before the sheet calls it.
std::function<QWidget *(AppOverlay &)> detailContent(const SaleReturnEntry &entry,
                                                     const DetailTexts &texts)
{
    return [entry, texts](AppOverlay &) -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(u"SaleReturnDetail"_s);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The names run in step with quantitiesByProduct: _showDetail() pushes one per product in
        // this same order. A shorter list would make at() throw.
        std::size_t i = 0;
        for (const auto &[productId, quantity] : entry.saleReturn.quantitiesByProduct)
            column->addWidget(
                productRow(texts.names.at(i++), quantity, amountOf(entry, productId)));
        column->addSpacing(8);
        column->addWidget(
            new DetailRow(u"Total devuelto"_s, AppFormat::money(entry.total), true, true));
        // Without its sale a return has no sale date to show, so the row is left out instead of
        // standing empty.
        if (entry.sale)
            column->addWidget(
                new DetailRow(u"Vendida el"_s, AppFormat::dateTime(entry.sale->date)));
        column->addWidget(new DetailRow(u"Cliente"_s, texts.customer));
        column->addWidget(new DetailRow(u"Sucursal"_s, texts.branch));
        column->addWidget(
            new DetailRow(u"Sincronizada"_s, entry.saleReturn.synced ? u"Sí"_s : u"Pendiente"_s));
        return box;
    };
}

// Gives cancelAction() a task that answers false when there is no screen left to run the
// cancellation.
QCoro::Task<bool> stayOpen()
{
    co_return false;
}

// The lambda hands back the task of _cancel() and is no coroutine itself. A coroutine lambda reads
// its captures from the lambda object, which could be destroyed during a wait; _cancel() takes the
// entry by value and keeps its own copy.
std::function<QCoro::Task<bool>()> cancelAction(QPointer<SaleReturnsScreen> screen,
                                                const SaleReturnEntry &entry)
{
    return [screen, entry]() -> QCoro::Task<bool> {
        if (!screen)
            return stayOpen();
        return screen->_cancel(entry);
    };
}

} // namespace

// The widgets come first because rebuild() writes to m_scaffold and m_list without testing them.
SaleReturnsScreen::SaleReturnsScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    m_search = new SearchField([this](const QString &text) { setSearchText(text.trimmed()); },
                               u"Buscar por folio, cliente o artículo…"_s);
    auto *top = new QHBoxLayout;
    const int gutter = AppScaffold::gutter(this);
    top->setContentsMargins(gutter, 0, gutter, 0);
    top->addWidget(m_search);
    column->addLayout(top);
    m_list = new DataListView(new EmptyStateWidget(
        AppIconName::assignmentReturn, u"Sin devoluciones"_s,
        u"Las devoluciones se hacen desde el detalle de una venta y aparecerán aquí."_s));
    column->addWidget(m_list, 1);

    AppScaffold::Inputs inputs;
    inputs.title = u"Devoluciones de venta"_s;
    inputs.body = body;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // The four providers share one scheduled rebuild; a direct call of rebuild() cancels it.
    const auto later = [this] { m_rebuildQueue.schedule(); };
    connect(&state.customers(), &CustomerProvider::changed, this, later);
    connect(&state.products(), &ProductProvider::changed, this, later);
    connect(&state.branches(), &BranchProvider::changed, this, later);
    connect(&state.auth(), &AuthProvider::changed, this, later);
    // This first rebuild finds m_returns unset and shows the list as loading. reload() then fills
    // it; its task is not awaited, since a constructor cannot wait.
    rebuild();
    reload();
}

QCoro::Task<void> SaleReturnsScreen::reload()
{
    // The page may be closed during the read, so this pointer is tested after the wait, before a
    // member is touched.
    const QPointer<SaleReturnsScreen> self(this);
    std::vector<SaleReturnEntry> entries;
    try {
        QCoro::Task<std::vector<SaleReturnEntry>> reading = m_state.sales().getSaleReturnEntries();
        entries = co_await std::move(reading);
    } catch (const std::exception &e) {
        // A failed read lists nothing; the user is told why.
        if (self)
            showAppSnack(this, QString::fromUtf8(e.what()), AppSnackKind::error);
    }
    if (!self)
        co_return;
    // Also set after a failed read, with no entries: the optional then holds a value, so the list
    // stops loading and rows from an earlier read are dropped.
    m_returns = std::move(entries);
    rebuild();
}

void SaleReturnsScreen::setSearchText(const QString &text)
{
    // The search field's text arrives trimmed, so typing a trailing space ends here without a
    // rebuild.
    if (text == m_searchText)
        return;
    m_searchText = text;
    rebuild();
}

// The dash covers both a return without its sale and a sale with an empty folio.
QString SaleReturnsScreen::folioOf(const SaleReturnEntry &entry) const
{
    return entry.sale && !entry.sale->folio.isEmpty() ? entry.sale->folio : u"-"_s;
}

QString SaleReturnsScreen::customerOf(const SaleReturnEntry &entry) const
{
    if (!entry.sale || !entry.sale->customerId)
        return kNoCustomer;
    // Reads the table that rebuild() fills, so rebuild() has to fill it before it filters or takes
    // the row texts.
    return m_customerNames.value(*entry.sale->customerId, kNoCustomer);
}

QString SaleReturnsScreen::productName(const SaleReturnEntry &entry, const QString &productId) const
{
    // The name kept in the sale wins over the catalogue's current one. The catalogue serves when
    // the sale or that line is absent, and a generic word when the product is not found there
    // either.
    if (entry.sale) {
        if (const auto named = entry.sale->lineNames.constFind(productId);
            named != entry.sale->lineNames.cend())
            return *named;
    }
    if (const Product *product = m_state.products().productByUid(productId))
        return product->name;
    return u"Producto"_s;
}

// Two of one product and one of another read like "2 Café, 1 Pan". The search looks through this
// same text, so a product's name finds its returns.
QString SaleReturnsScreen::itemsSummary(const SaleReturnEntry &entry) const
{
    QStringList parts;
    for (const auto &[productId, quantity] : entry.saleReturn.quantitiesByProduct)
        parts.append(AppFormat::number(quantity) + u' ' + productName(entry, productId));
    return parts.join(u", "_s);
}

void SaleReturnsScreen::rebuild()
{
    // Whatever was scheduled is covered by this run, so the pending call is dropped to avoid doing
    // the work twice.
    m_rebuildQueue.cancel();
    m_customerNames.clear();
    for (const Customer &customer : m_state.customers().customers()) {
        // The first customer with a uid keeps it; a later duplicate does not overwrite the name.
        if (!m_customerNames.contains(customer.uid))
            m_customerNames.insert(customer.uid, customer.name);
    }
    // Query and texts go through the same normalizar(), so they are compared in one form. A match
    // in folio, customer or items is enough, and an empty query keeps the whole list.
    const QString query = normalizar(m_searchText);
    m_listed.clear();
    // Sums just the rows that pass the filter: with refunds of 50 and 30 and a query matching the
    // second, the header tells of one return and 30.
    double total = 0;
    if (m_returns) {
        for (const SaleReturnEntry &entry : *m_returns) {
            if (!query.isEmpty() && !normalizar(folioOf(entry)).contains(query) &&
                !normalizar(customerOf(entry)).contains(query) &&
                !normalizar(itemsSummary(entry)).contains(query))
                continue;
            m_listed.push_back(entry);
            total += entry.total;
        }
    }
    m_subtitle = AppFormat::count(qint64(m_listed.size()), u"devolución"_s, u"devoluciones"_s) +
                 u" por "_s + AppFormat::money(total) + u" en la vista actual."_s;
    m_scaffold->setHeader(u"Devoluciones de venta"_s, m_subtitle, std::nullopt);

    // The texts of each row are taken now: they follow the state objects at every rebuild.
    struct Texts
    {
        QString folio;
        QString customer;
        QString items;
    };
    // The cell functions share ownership of this table, which keeps it alive after rebuild() ends.
    // A new one is made each time, so cells of the previous columns never see it half filled.
    auto texts = std::make_shared<QHash<QString, Texts>>();
    for (const SaleReturnEntry &entry : m_listed)
        texts->insert(entry.saleReturn.uid,
                      Texts{folioOf(entry), customerOf(entry), itemsSummary(entry)});

    QList<DataColumnDef<SaleReturnEntry>> columns;
    DataColumnDef<SaleReturnEntry> date;
    date.label = u"Devuelta"_s;
    date.flex = 2;
    date.cell = returnedSince;
    columns.append(date);
    DataColumnDef<SaleReturnEntry> sale;
    sale.label = u"Venta"_s;
    // Wide enough for a whole folio with the tag of a return not yet sent.
    sale.flex = 4;
    sale.cell = [texts](const SaleReturnEntry &e) {
        return u"#"_s + texts->value(e.saleReturn.uid).folio;
    };
    // The tag marks a return still waiting to be sent; the detail offers no cancellation for it.
    sale.look = [](const SaleReturnEntry &e) {
        DataCellLook look;
        if (!e.saleReturn.synced)
            look.tag = DataCellTag{u"Por sincronizar"_s, AppBadgeVariant::warning};
        return look;
    };
    columns.append(sale);
    DataColumnDef<SaleReturnEntry> customer;
    customer.label = u"Cliente"_s;
    customer.flex = 2;
    customer.showInCompact = false;
    customer.cell = [texts](const SaleReturnEntry &e) {
        return texts->value(e.saleReturn.uid).customer;
    };
    columns.append(customer);
    DataColumnDef<SaleReturnEntry> items;
    items.label = u"Artículos"_s;
    items.flex = 3;
    items.showInCompact = false;
    items.cell = [texts](const SaleReturnEntry &e) { return texts->value(e.saleReturn.uid).items; };
    columns.append(items);
    DataColumnDef<SaleReturnEntry> amount;
    amount.label = u"Monto"_s;
    amount.flex = 2;
    amount.numeric = true;
    amount.cell = [](const SaleReturnEntry &e) { return AppFormat::money(e.total); };
    columns.append(amount);

    DataListOptions<SaleReturnEntry> options;
    // Unset means not read yet; an empty vector means read and nothing found, which must not look
    // like loading.
    options.loading = !m_returns.has_value();
    options.onTap = [this](const SaleReturnEntry &e) { _showDetail(e); };
    m_list->setItems(QList<SaleReturnEntry>(m_listed.cbegin(), m_listed.cend()), columns, options);
}

// Takes the entry by value: the coroutine outlives the tap, and the row it came from may be gone
// by then.
QCoro::Task<void> SaleReturnsScreen::_showDetail(const SaleReturnEntry entry)
{
    // "Matriz" stays as the branch when the return has no sale or the sale's branch is not in the
    // list.
    DetailTexts texts{folioOf(entry), customerOf(entry), u"Matriz"_s, {}};
    if (entry.sale) {
        for (const Branch &branch : m_state.branches().branches()) {
            if (branch.uid == entry.sale->branchId) {
                texts.branch = branch.name;
                break;
            }
        }
    }
    for (const auto &[productId, quantity] : entry.saleReturn.quantitiesByProduct)
        texts.names.push_back(productName(entry, productId));

    EntitySheetOptions options;
    options.description = u"Devuelta el "_s + returnedSince(entry);
    // All three must hold: the return is synchronised, its uid does not start with "mov-", and the
    // user may return sales. Otherwise the sheet has no primary button.
    const bool cancellable = entry.saleReturn.synced &&
                             !entry.saleReturn.uid.startsWith(u"mov-"_s) &&
                             m_state.auth().can(PermissionAction::returnSales);
    if (cancellable) {
        options.primaryLabel = u"Cancelar devolución"_s;
        options.destructive = true;
        options.onPrimary = cancelAction(QPointer<SaleReturnsScreen>(this), entry);
    }
    QCoro::Task<QVariant> sheet = showEntitySheet(this, u"Devolución de la venta #"_s + texts.folio,
                                                  detailContent(entry, texts), options);
    co_await std::move(sheet);
}

QCoro::Task<bool> SaleReturnsScreen::_cancel(const SaleReturnEntry entry)
{
    // Both the reason dialog and the server call can outlast the page, so this is tested after
    // each wait.
    const QPointer<SaleReturnsScreen> self(this);
    const QString folio = folioOf(entry);
    QCoro::Task<std::optional<QString>> asking = showCancelReasonDialog(
        this, CancelKind::devolucion, u"Cancelar devolución"_s,
        u"Se revertirá la devolución de "_s + AppFormat::money(entry.total) + u" de la venta #"_s +
            folio +
            u": los artículos vuelven a salir del inventario y el reembolso se vuelve a cobrar. "
            u"Necesita conexión."_s,
        u"Cancelar devolución"_s);
    const std::optional<QString> reason = co_await std::move(asking);
    // No reason means the dialog was dismissed. Nothing has been sent yet, and false keeps the
    // detail open.
    if (!reason || !self)
        co_return false;
    QString failure;
    try {
        QCoro::Task<void> cancelling =
            m_state.sales().cancelSaleReturn(entry.saleReturn.uid, *reason);
        co_await std::move(cancelling);
    } catch (const ApiException &e) {
        // An ApiException brings its own message, shown as it is; other failures get a sentence in
        // front to say what was attempted.
        failure = e.mensaje();
    } catch (const std::exception &e) {
        failure = u"No se pudo cancelar la devolución: "_s + QString::fromUtf8(e.what());
    }
    // With the page gone no message can be shown, but the caller still learns whether the
    // cancellation went through.
    if (!self)
        co_return failure.isEmpty();
    if (!failure.isEmpty()) {
        showAppSnack(this, failure, AppSnackKind::error);
        co_return false;
    }
    showAppSnack(this, u"Devolución cancelada"_s, AppSnackKind::success);
    // Runs only after success. The reload is not awaited, so the detail can close without waiting
    // for the list.
    m_state.sync().sincronizarTodo();
    reload();
    co_return true;
}
