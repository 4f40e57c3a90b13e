/*
 * Keeps the products and their presentations in memory and answers lookups by uid without reading
 * the store again. The lookups hold places in the product list and row numbers of the presentation
 * table, not keys, so they are good only for the very list and table they were made from. They are
 * either made on the first query that needs them or computed apart by lookupsOf() and put in place
 * by install(). Full presentation records are built per product on demand and kept until the
 * groups are made anew. Saving goes to the store first, then waits for a reload of the lists; the
 * ids of written records are gathered from the store's change signal.
 */
#include "app/providers/product_provider.h"

#include <algorithm>
#include <exception>

#include <QDebug>
#include <QPointer>
#include <QSet>
#include <QCoro/QCoroFuture>

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/product_repository.h"
#include "platform/store/database.h"
#include "platform/store/local_store_error.h"

using namespace Qt::StringLiterals;

ProductProvider::ProductProvider(store::Database &db, StockAlertProvider &stockAlerts,
                                 QObject *parent)
    : QObject(parent), m_db(db), m_stockAlerts(stockAlerts)
{
    const QString productCollection = store::StoreAdapter<Product>::schema().name;
    const QString presentationCollection = store::StoreAdapter<ProductPresentation>::schema().name;
    connect(
        &db, &store::Database::recordsChanged, this,
        [this, productCollection, presentationCollection](const store::CollectionChange &change) {
            // Chooses the list by the collection that changed; changes of other collections are
            // ignored.
            std::vector<qint64> *ids = change.collection == productCollection ? &m_writtenProducts
                                       : change.collection == presentationCollection
                                           ? &m_writtenPresentations
                                           : nullptr;
            if (!ids)
                return;
            // The ids are noted as well, but with this flag set they no longer count as all that
            // was written.
            if (change.whole)
                m_writtenWhole = true;
            ids->insert(ids->end(), change.ids.begin(), change.ids.end());
            // The same products are sold all day: keep each id once.
            if (ids->size() > 2 * kWholeLoadAbove) {
                // std::unique drops only neighbours that are equal, hence the sort: 7, 3, 7
                // becomes 3, 7. The order of the writes is lost, and the list stands for a set.
                std::sort(ids->begin(), ids->end());
                ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
            }
        });
    // Nothing written since the lists were read: they are what the store holds.
    m_alertsHolding = &stockAlerts;
    stockAlerts.holdProducts(this, &db, [this]() -> StockAlertProvider::HeldProducts {
        // Only products count here: ids of written presentations do not matter to this answer,
        // though a whole change of either collection does.
        const bool unwritten = !m_writtenWhole && m_writtenProducts.empty();
        if (m_wholeEvaluationComing)
            return {nullptr, unwritten};
        // The list is handed over only once something was loaded, no load is running and no
        // product was written since; otherwise the answer carries no list.
        if (m_revision > 0 && m_loadsRunning == 0 && unwritten)
            return {m_products, false};
        return {nullptr, false};
    });
    // Comes after the connection above, so that a write landing while the lists are read is
    // already being noted.
    loadProducts();
}

ProductProvider::~ProductProvider()
{
    if (m_wholeIn)
        m_wholeIn->finish();
    // The callback given to holdProducts() captures this object, so it must not be called once the
    // object is gone.
    if (m_alertsHolding)
        m_alertsHolding->forgetHeldProducts(this);
}

namespace {

auto productUids(const std::vector<Product> &products)
{
    // The resolver refers to the list and returns views into its strings, so the list must outlive
    // both.
    return [&products](const quint32 place) { return QStringView(products[place].uid); };
}

} // namespace

Utf8Index ProductProvider::indexProducts(const std::vector<Product> &products)
{
    Utf8Index index;
    index.reserve(products.size());
    // In list order, so that the first of two products with one uid is the one found.
    const auto uidOf = productUids(products);
    for (std::size_t i = 0; i < products.size(); ++i)
        index.insert(quint32(i), QStringView(products[i].uid), uidOf);
    return index;
}

Utf8Index ProductProvider::indexPresentations(const PresentationTable &table)
{
    const auto uidOf = [&table](const quint32 row) { return table.text(table.row(row).uid); };
    Utf8Index index;
    index.reserve(table.size());
    // In store order, so that the first of two presentations with one uid is the one found.
    for (std::size_t i = 0; i < table.size(); ++i)
        index.insert(quint32(i), uidOf(quint32(i)), uidOf);
    return index;
}

// Works from its arguments alone, so the lookups can be made before their lists become the current
// ones.
ProductProvider::Lookups ProductProvider::lookupsOf(const std::vector<Product> &products,
                                                    const PresentationTable &table)
{
    Lookups lookups;
    lookups.productIndex = indexProducts(products);
    groupRows(table, products.size(), lookups.groups, lookups.groupIndex, lookups.gathered);
    lookups.presentationIndex = indexPresentations(table);
    return lookups;
}

// The lookups must have been made from the list and table now held, since they are only places in
// them. The flags are set so that the next query does not build them again.
void ProductProvider::install(Lookups lookups)
{
    m_productIndex = std::move(lookups.productIndex);
    m_productIndexBuilt = true;
    m_groups = std::move(lookups.groups);
    m_groupIndex = std::move(lookups.groupIndex);
    m_gathered = std::move(lookups.gathered);
    // Built records are kept by group number, and a number may mean another product in the new
    // groups. Pointers and spans handed out from the old ones end here.
    m_built.clear();
    m_groupsBuilt = true;
    m_presentationIndex = std::move(lookups.presentationIndex);
    m_presentationIndexBuilt = true;
}

// The first call after the index was dropped builds it, so even this const method may write
// members. The pointer leads into the held list and is good only while that list stays; an unknown
// uid gives null.
const Product *ProductProvider::productByUid(const QString &uid) const
{
    if (!m_productIndexBuilt) {
        m_productIndex = indexProducts(*m_products);
        m_productIndexBuilt = true;
    }
    // Products are indexed by UTF-16 and must be looked up by it: a UTF-8 key is hashed
    // differently and would miss. Presentations are the other way round.
    const std::optional<quint32> place =
        m_productIndex.find(QStringView(uid), productUids(*m_products));
    return place ? &m_products->at(*place) : nullptr;
}

// The answer is a row number of the table, not a record id, and holds only until rows are inserted
// or removed before it.
std::optional<quint32> ProductProvider::rowByUid(const QString &uid) const
{
    const auto uidOf = [this](const quint32 row) {
        return m_presentations.text(m_presentations.row(row).uid);
    };
    if (!m_presentationIndexBuilt) {
        m_presentationIndex = indexPresentations(m_presentations);
        m_presentationIndexBuilt = true;
    }
    // The temporary key lives to the end of this statement, which is long enough because the index
    // keeps no view of it.
    return m_presentationIndex.find(Utf8Key(uid).view(), uidOf);
}

std::optional<ProductPresentation> ProductProvider::presentationByUid(const QString &uid) const
{
    const std::optional<quint32> row = rowByUid(uid);
    if (!row)
        return std::nullopt;
    return m_presentations.record(*row);
}

const ProductPresentation *ProductProvider::cachedPresentationByUid(const QString &uid) const
{
    const std::optional<quint32> row = rowByUid(uid);
    if (!row)
        return nullptr;
    const std::optional<std::size_t> group = groupOfRow(*row);
    if (!group)
        return nullptr;
    const std::vector<ProductPresentation> &built = builtGroup(*group);
    std::size_t place = 0;
    std::size_t found = built.size();
    // builtGroup() made its records in this same order, so the row's place among the group's rows
    // is also its record's place. For a group of rows 4, 5 and 9, row 9 is at place 2 and its
    // record is built[2].
    forRowsOf(*group, [&](const quint32 r) {
        if (r == *row)
            found = place;
        ++place;
    });
    return found < built.size() ? &built[found] : nullptr;
}

namespace {

// The group index holds group numbers and finds them by the product uid of their first row.
template <class Groups> auto groupOwners(const PresentationTable &table, const Groups &groups)
{
    // Captures the vector itself and not its elements, so it stays valid while groupRows() adds
    // groups and the vector moves them.
    return [&table, &groups](const quint32 group) {
        return table.text(table.row(groups[group].first).productUid);
    };
}

} // namespace

void ProductProvider::buildGroups() const
{
    m_built.clear();
    groupRows(m_presentations, m_products->size(), m_groups, m_groupIndex, m_gathered);
    m_groupsBuilt = true;
}

// Walks the table by runs of rows with the same product. For owners A A B A, A gets group 0 with
// first 0 and count 2, and B gets group 1 with first 2 and count 1. The last row finds group 0
// again, which then takes the list 0, 1, 3. Its count stays 2, so a group with a list must be read
// through the list.
void ProductProvider::groupRows(const PresentationTable &table, const std::size_t products,
                                std::vector<Group> &groups, Utf8Index &index,
                                std::vector<std::vector<quint32>> &gathered)
{
    groups.clear();
    index.clear();
    gathered.clear();
    // One group for each product is expected; should there be more, the index grows.
    index.reserve(products);
    const auto ownerOf = groupOwners(table, groups);
    const auto n = quint32(table.size());
    quint32 i = 0;
    while (i < n) {
        const PresentationTable::Text owner = table.row(i).productUid;
        const QUtf8StringView ownerText = table.text(owner);
        quint32 end = i + 1;
        // Equal places mean equal texts, which settles most rows cheaply; the texts are compared
        // because one uid may be stored at two places.
        while (end < n && (table.row(end).productUid == owner ||
                           table.text(table.row(end).productUid) == ownerText))
            ++end;
        if (const std::optional<quint32> found = index.find(ownerText, ownerOf)) {
            // Stored apart from its others: this product gets a list of its own, in store order.
            Group &group = groups[*found];
            // The first time a product turns up again its list starts with the rows of its first
            // run; later runs are only added to it.
            if (group.gathered < 0) {
                std::vector<quint32> rows;
                for (quint32 r = group.first; r < group.first + group.count; ++r)
                    rows.push_back(r);
                gathered.push_back(std::move(rows));
                group.gathered = qint32(gathered.size()) - 1;
            }
            std::vector<quint32> &rows = gathered[std::size_t(group.gathered)];
            for (quint32 r = i; r < end; ++r)
                rows.push_back(r);
        } else {
            groups.push_back(Group{i, end - i, -1});
            index.insert(quint32(groups.size() - 1), ownerText, ownerOf);
        }
        i = end;
    }
}

// The number counts only until the groups are made again, so it is for use at once and not for
// keeping.
std::optional<std::size_t> ProductProvider::groupOf(const QString &productUid) const
{
    if (!m_groupsBuilt)
        buildGroups();
    const auto ownerOf = groupOwners(m_presentations, m_groups);
    const std::optional<quint32> found = m_groupIndex.find(Utf8Key(productUid).view(), ownerOf);
    if (!found)
        return std::nullopt;
    return std::size_t(*found);
}

std::optional<std::size_t> ProductProvider::groupOfRow(const quint32 row) const
{
    if (!m_groupsBuilt)
        buildGroups();
    const auto ownerOf = groupOwners(m_presentations, m_groups);
    // The row's owner is already UTF-8 in the table, so it is looked up without being converted.
    const std::optional<quint32> found =
        m_groupIndex.find(m_presentations.text(m_presentations.row(row).productUid), ownerOf);
    if (!found)
        return std::nullopt;
    return std::size_t(*found);
}

std::size_t ProductProvider::rowCountOf(const std::size_t group) const
{
    const Group &g = m_groups[group];
    // The count covers the first run alone, so a gathered group is measured by its list.
    return g.gathered >= 0 ? m_gathered[std::size_t(g.gathered)].size() : g.count;
}

// Expects a number from the current groups, as groupOf() and groupOfRow() give it. The records are
// made on the first request, and the reference is good until the built groups are cleared.
const std::vector<ProductPresentation> &ProductProvider::builtGroup(const std::size_t group) const
{
    auto found = m_built.find(group);
    if (found != m_built.end())
        return found->second;
    std::vector<ProductPresentation> built;
    built.reserve(rowCountOf(group));
    // Made once and shared by all the group's records instead of decoded for each.
    const QString owner =
        m_presentations.string(m_presentations.row(m_groups[group].first).productUid);
    forRowsOf(group,
              [&](const quint32 row) { built.push_back(m_presentations.record(row, &owner)); });
    return m_built.emplace(group, std::move(built)).first->second;
}

// The span views the kept records, so it must not be held across a change of the lists; an unknown
// product gives an empty one.
std::span<const ProductPresentation>
ProductProvider::cachedPresentationsFor(const QString &productUid) const
{
    const std::optional<std::size_t> group = groupOf(productUid);
    if (!group)
        return {};
    return builtGroup(*group);
}

// Gives the caller records of its own and leaves the kept ones alone, so the result outlasts a
// reload.
std::vector<ProductPresentation> ProductProvider::presentationsOf(const QString &productUid) const
{
    std::vector<ProductPresentation> records;
    const std::optional<std::size_t> group = groupOf(productUid);
    if (!group)
        return records;
    records.reserve(rowCountOf(*group));
    forRowsOf(*group, [&](const quint32 row) {
        records.push_back(m_presentations.record(row, &productUid));
    });
    return records;
}

std::optional<ProductPresentation>
ProductProvider::defaultPresentationFor(const QString &productUid) const
{
    const std::optional<std::size_t> group = groupOf(productUid);
    if (!group)
        return std::nullopt;
    std::optional<quint32> first;
    std::optional<quint32> marked;
    // The first marked row wins, and without one the first row does: of rows 3, 4 and 5 with 4 and
    // 5 marked it is 4, with none marked it is 3. Only the chosen row is made into a record.
    forRowsOf(*group, [&](const quint32 row) {
        if (!first)
            first = row;
        if (!marked && m_presentations.row(row).esPredeterminada())
            marked = row;
    });
    if (!first)
        return std::nullopt;
    return m_presentations.record(marked ? *marked : *first, &productUid);
}

QCoro::Task<std::optional<ProductPresentation>>
ProductProvider::getPresentationByBarcode(const QString code)
{
    // Asks the store and not the lists held here. The code is taken by value because a coroutine
    // keeps a copy only of such parameters.
    co_return LocalProductRepository(m_db).getPresentationByBarcode(code);
}

QCoro::Task<std::vector<ProductPresentation>>
ProductProvider::getPresentationsForProduct(const QString productUid)
{
    co_return LocalProductRepository(m_db).getPresentationsForProduct(productUid);
}

// Answers whether the product was stored. A failed write is logged and announced by changed()
// without a reload. The failure text is a bare pointer kept by the coroutine, so callers pass
// literals.
QCoro::Task<bool>
ProductProvider::save(Product product,
                      std::optional<std::vector<ProductPresentation>> presentations,
                      const char *failureText)
{
    bool stored = false;
    try {
        LocalProductRepository repository(m_db);
        // One transaction: a product is never left stored without the presentations it came
        // with.
        m_db.writeTxn([&] {
            repository.saveProduct(product);
            // An absent list leaves the stored presentations as they are, while a present but
            // empty one is still passed on as the replacement.
            if (presentations)
                repository.replacePresentationsForProduct(product.uid, *presentations);
        });
        // Reached only when the transaction ended without throwing.
        stored = true;
    } catch (const std::exception &e) {
        qWarning().noquote() << QString::fromUtf8(failureText) + QString::fromUtf8(e.what());
    }
    if (!stored) {
        emit changed();
        co_return false;
    }
    // What the commit wrote, and whatever else was written since the last read: the reload
    // leaves what a whole load would.
    QCoro::Task<void> reload = reloadWritten();
    // Waited for, so that a caller that gets true finds the reload done.
    co_await reload;
    co_return true;
}

QCoro::Task<bool> ProductProvider::addProduct(Product product,
                                              std::vector<ProductPresentation> presentations)
{
    std::optional<std::vector<ProductPresentation>> replaced;
    // An empty list leaves the stored presentations alone.
    if (!presentations.empty())
        replaced = std::move(presentations);
    QCoro::Task<bool> run =
        save(std::move(product), std::move(replaced), "Error al agregar producto: ");
    co_return co_await run;
}

QCoro::Task<bool>
ProductProvider::updateProduct(Product product,
                               std::optional<std::vector<ProductPresentation>> presentations)
{
    // An update is marked this way whatever status the caller's product carried; addProduct()
    // stores the status it was given.
    product.syncStatus = u"pendiente"_s;
    // Unlike in addProduct(), an empty list is not turned into an absent one here.
    QCoro::Task<bool> run =
        save(std::move(product), std::move(presentations), "Error al actualizar producto: ");
    co_return co_await run;
}
