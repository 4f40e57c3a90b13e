#include "app/providers/product_provider.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string_view>
#include <thread>
#include <unordered_set>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QDebug>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/product_repository.h"
#include "platform/store/database.h"
#include "platform/store/local_store_error.h"
#include "platform/store/raw_read.h"

using namespace Qt::StringLiterals;

namespace {

// Store order: the order of the ids.
template <class Record>
void sortById(std::vector<Record> &records)
{
    std::sort(records.begin(), records.end(),
              [](const Record &a, const Record &b) { return a.id < b.id; });
}

template <class Record>
void insertById(std::vector<Record> &list, Record record)
{
    const auto at = std::lower_bound(list.begin(), list.end(), record.id,
                                     [](const Record &held, qint64 id) { return held.id < id; });
    list.insert(at, std::move(record));
}

void sortUnique(std::vector<qint64> &ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// The products behind written records: as held (a record removed, or stored again under another
// id) and as stored now. The held lists are in id order, so a lookup costs no walk of them.
template <class Record, class UidOf>
void addWrittenUids(const std::vector<qint64> &ids, const std::vector<Record> &held,
                    store::Collection<Record> stored, const UidOf &uidOf, QSet<QString> &uids)
{
    for (const qint64 id : ids) {
        const auto at = std::lower_bound(held.begin(), held.end(), id,
                                         [](const Record &r, qint64 wanted) { return r.id < wanted; });
        if (at != held.end() && at->id == id)
            uids.insert(uidOf(*at));
        if (const std::optional<Record> record = stored.get(id))
            uids.insert(uidOf(*record));
    }
}

} // namespace

ProductProvider::ProductProvider(store::Database &db, StockAlertProvider &stockAlerts,
                                 QObject *parent)
    : QObject(parent), m_db(db), m_stockAlerts(stockAlerts)
{
    const QString productCollection = store::StoreAdapter<Product>::schema().name;
    const QString presentationCollection = store::StoreAdapter<ProductPresentation>::schema().name;
    connect(&db, &store::Database::recordsChanged, this,
            [this, productCollection, presentationCollection](const store::CollectionChange &change) {
                std::vector<qint64> *ids = change.collection == productCollection
                                               ? &m_writtenProducts
                                           : change.collection == presentationCollection
                                               ? &m_writtenPresentations
                                               : nullptr;
                if (!ids)
                    return;
                if (change.whole)
                    m_writtenWhole = true;
                ids->insert(ids->end(), change.ids.begin(), change.ids.end());
                // The same products are sold all day: keep each id once.
                if (ids->size() > 2 * kWholeLoadAbove) {
                    std::sort(ids->begin(), ids->end());
                    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
                }
            });
    // Nothing written since the lists were read: they are what the store holds.
    m_alertsHolding = &stockAlerts;
    stockAlerts.holdProducts(this, &db, [this]() -> StockAlertProvider::HeldProducts {
        const bool unwritten = !m_writtenWhole && m_writtenProducts.empty();
        if (m_wholeEvaluationComing)
            return {nullptr, unwritten};
        if (m_revision > 0 && m_loadsRunning == 0 && unwritten)
            return {m_products, false};
        return {nullptr, false};
    });
    loadProducts();
}

ProductProvider::~ProductProvider()
{
    if (m_alertsHolding)
        m_alertsHolding->forgetHeldProducts(this);
}

const Product *ProductProvider::productByUid(const QString &uid) const
{
    if (!m_productIndexBuilt) {
        // Backwards, so that the first of two products with one uid is the one found.
        m_productIndex.clear();
        m_productIndex.reserve(qsizetype(m_products->size()));
        for (qsizetype i = qsizetype(m_products->size()) - 1; i >= 0; --i)
            m_productIndex.insert(m_products->at(std::size_t(i)).uid, i);
        m_productIndexBuilt = true;
    }
    const auto it = m_productIndex.constFind(uid);
    return it == m_productIndex.constEnd() ? nullptr : &m_products->at(*it);
}

std::optional<quint32> ProductProvider::rowByUid(const QString &uid) const
{
    const auto uidOf = [this](const quint32 row) {
        return m_presentations.text(m_presentations.row(row).uid);
    };
    if (!m_presentationIndexBuilt) {
        // In store order, so that the first of two presentations with one uid is the one found.
        m_presentationIndex.clear();
        m_presentationIndex.reserve(m_presentations.size());
        for (std::size_t i = 0; i < m_presentations.size(); ++i)
            m_presentationIndex.insert(quint32(i), uidOf(quint32(i)), uidOf);
        m_presentationIndexBuilt = true;
    }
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
    return [&table, &groups](const quint32 group) {
        return table.text(table.row(groups[group].first).productUid);
    };
}

} // namespace

void ProductProvider::buildGroups() const
{
    m_groups.clear();
    m_groupIndex.clear();
    m_gathered.clear();
    m_built.clear();
    m_groupIndex.reserve(m_products->size());
    const PresentationTable &table = m_presentations;
    const auto ownerOf = groupOwners(m_presentations, m_groups);
    const auto n = quint32(table.size());
    quint32 i = 0;
    while (i < n) {
        const PresentationTable::Text owner = table.row(i).productUid;
        const QUtf8StringView ownerText = table.text(owner);
        quint32 end = i + 1;
        while (end < n && (table.row(end).productUid == owner ||
                           table.text(table.row(end).productUid) == ownerText))
            ++end;
        if (const std::optional<quint32> found = m_groupIndex.find(ownerText, ownerOf)) {
            // Stored apart from its others: this product gets a list of its own, in store order.
            Group &group = m_groups[*found];
            if (group.gathered < 0) {
                std::vector<quint32> rows;
                for (quint32 r = group.first; r < group.first + group.count; ++r)
                    rows.push_back(r);
                m_gathered.push_back(std::move(rows));
                group.gathered = qint32(m_gathered.size()) - 1;
            }
            std::vector<quint32> &rows = m_gathered[std::size_t(group.gathered)];
            for (quint32 r = i; r < end; ++r)
                rows.push_back(r);
        } else {
            m_groups.push_back(Group{i, end - i, -1});
            m_groupIndex.insert(quint32(m_groups.size() - 1), ownerText, ownerOf);
        }
        i = end;
    }
    m_groupsBuilt = true;
}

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
    const std::optional<quint32> found =
        m_groupIndex.find(m_presentations.text(m_presentations.row(row).productUid), ownerOf);
    if (!found)
        return std::nullopt;
    return std::size_t(*found);
}

std::size_t ProductProvider::rowCountOf(const std::size_t group) const
{
    const Group &g = m_groups[group];
    return g.gathered >= 0 ? m_gathered[std::size_t(g.gathered)].size() : g.count;
}

const std::vector<ProductPresentation> &ProductProvider::builtGroup(const std::size_t group) const
{
    auto found = m_built.find(group);
    if (found != m_built.end())
        return found->second;
    std::vector<ProductPresentation> built;
    built.reserve(rowCountOf(group));
    const QString owner =
        m_presentations.string(m_presentations.row(m_groups[group].first).productUid);
    forRowsOf(group,
              [&](const quint32 row) { built.push_back(m_presentations.record(row, &owner)); });
    return m_built.emplace(group, std::move(built)).first->second;
}

std::span<const ProductPresentation>
ProductProvider::cachedPresentationsFor(const QString &productUid) const
{
    const std::optional<std::size_t> group = groupOf(productUid);
    if (!group)
        return {};
    return builtGroup(*group);
}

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
    co_return LocalProductRepository(m_db).getPresentationByBarcode(code);
}

QCoro::Task<std::vector<ProductPresentation>>
ProductProvider::getPresentationsForProduct(const QString productUid)
{
    co_return LocalProductRepository(m_db).getPresentationsForProduct(productUid);
}

QCoro::Task<void> ProductProvider::loadProducts()
{
    return load(std::nullopt);
}

QCoro::Task<void> ProductProvider::reloadProducts(QStringList productUids)
{
    return load(std::move(productUids));
}

QCoro::Task<void> ProductProvider::reloadWritten()
{
    std::optional<QStringList> uids;
    try {
        uids = takeWrittenUids();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error al leer los productos escritos: " +
                                    QString::fromUtf8(e.what());
    }
    if (!uids) {
        QCoro::Task<void> whole = loadProducts();
        co_await whole;
    } else if (!uids->isEmpty()) {
        QCoro::Task<void> some = reloadProducts(std::move(*uids));
        co_await some;
    }
}

std::optional<QStringList> ProductProvider::takeWrittenUids()
{
    std::vector<qint64> products = std::exchange(m_writtenProducts, {});
    std::vector<qint64> presentations = std::exchange(m_writtenPresentations, {});
    const bool whole = std::exchange(m_writtenWhole, false);
    sortUnique(products);
    sortUnique(presentations);
    if (whole || products.size() + presentations.size() > kWholeLoadAbove)
        return std::nullopt;
    QSet<QString> uids;
    const auto productUid = [](const Product &product) { return product.uid; };
    const auto ownerUid = [](const ProductPresentation &p) { return p.productUid; };
    addWrittenUids(products, *m_products, m_db.collection<Product>(), productUid, uids);
    const std::vector<PresentationTable::Row> &rows = m_presentations.rows();
    store::Collection<ProductPresentation> stored = m_db.collection<ProductPresentation>();
    for (const qint64 id : presentations) {
        const auto at = std::lower_bound(
            rows.begin(), rows.end(), id,
            [](const PresentationTable::Row &r, qint64 wanted) { return r.id < wanted; });
        if (at != rows.end() && at->id == id)
            uids.insert(m_presentations.string(at->productUid));
        if (const std::optional<ProductPresentation> record = stored.get(id))
            uids.insert(ownerUid(*record));
    }
    return QStringList(uids.cbegin(), uids.cend());
}

void ProductProvider::forgetWritten(const std::vector<Product> &products,
                                    const std::vector<ProductPresentation> &presentations)
{
    QSet<qint64> read;
    for (const Product &product : products)
        read.insert(product.id);
    std::erase_if(m_writtenProducts, [&read](const qint64 id) { return read.contains(id); });
    read.clear();
    for (const ProductPresentation &presentation : presentations)
        read.insert(presentation.id);
    std::erase_if(m_writtenPresentations, [&read](const qint64 id) { return read.contains(id); });
}

QCoro::Task<void> ProductProvider::load(const std::optional<QStringList> onlyUids)
{
    QPointer<ProductProvider> self(this);
    ++m_loadsRunning;
    emit changed();
    // A load started while a whole read runs on the worker waits until that one has replaced the
    // lists; otherwise the store is read at once.
    auto replaced = std::make_shared<QPromise<void>>();
    replaced->start();
    QFuture<void> before = std::exchange(m_listsReplaced, replaced->future());
    bool handedOver = false;
    try {
        if (!before.isFinished())
            co_await before;
        if (self && onlyUids) {
            QCoro::Task<void> read = readSome(*onlyUids, *replaced);
            co_await read;
        } else if (self) {
            QCoro::Task<bool> read = readAll(replaced);
            handedOver = co_await read;
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error al cargar productos: " + QString::fromUtf8(e.what());
    }
    if (!handedOver)
        replaced->finish();
    if (!self)
        co_return;
    --m_loadsRunning;
    emit changed();
}

namespace {

struct CatalogueRead
{
    std::vector<Product> products;
    PresentationTable presentations;
    QString error;
};

// The presentations go into the compact table as they are read, each part into its own, so no
// more than a record a part is ever held whole, and the rows into one list.
PresentationTable readPresentations(const store::CollectionStore::WholeRead &plan,
                                    const store::CollectionStore *here)
{
    const std::size_t parts = std::max<std::size_t>(plan.stretches.size(), 1);
    const auto share = std::size_t(std::max<qint64>(plan.rows(), 0)) / parts;
    const std::size_t textBytes = (share + share / 8) * 64;
    std::vector<qint64> planned;
    for (const store::CollectionStore::Stretch &stretch : plan.stretches)
        planned.push_back(stretch.rows);
    planned.resize(parts, -1);
    PresentationTable::PartedRead parted(planned, share + share / 8, textBytes);
    if (here) {
        store::Collection<ProductPresentation>::visitPlanned(
            plan, here, [&parted](const int part, ProductPresentation &&record) {
                parted.part(std::size_t(part)).append(record);
            });
    } else {
        // Elsewhere the columns go straight into the table: no record is made of them.
        const PresentationTable::StoredColumns columns = PresentationTable::storedColumns();
        store::readStretchesRaw(plan, [&](const int part, const store::RawRow &row) {
            parted.part(std::size_t(part)).appendStored(row, columns);
        });
    }
    PresentationTable table = parted.join();
    table.seal();
    return table;
}

// On the worker, on connections of its own: both collections side by side. Handed over by
// pointer, since the future keeps a copy of what it answers.
std::shared_ptr<CatalogueRead>
readCatalogueElsewhere(const store::CollectionStore::WholeRead &productsPlan,
                       const store::CollectionStore::WholeRead &presentationsPlan)
{
    auto answer = std::make_shared<CatalogueRead>();
    CatalogueRead &read = *answer;
    std::exception_ptr presentationsFailure;
    std::thread presentations([&] {
        try {
            read.presentations = readPresentations(presentationsPlan, nullptr);
        } catch (...) {
            presentationsFailure = std::current_exception();
        }
    });
    try {
        read.products = store::Collection<Product>::readElsewhere(productsPlan);
    } catch (const std::exception &e) {
        read.error = QString::fromUtf8(e.what());
    }
    presentations.join();
#ifdef __GLIBC__
    // The reading threads' scratch (rows, parsed lists) was freed in arenas of their own, where
    // it stays resident until given back: tens of megabytes for a large catalogue.
    malloc_trim(0);
#endif
    try {
        if (presentationsFailure)
            std::rethrow_exception(presentationsFailure);
    } catch (const std::exception &e) {
        read.error = QString::fromUtf8(e.what());
    }
    return answer;
}

// Freeing a large catalogue takes a while too: lists replaced by a read on the worker go there.
void releaseOnWorker(std::shared_ptr<std::vector<Product>> products,
                     PresentationTable presentations)
{
    (void)QtConcurrent::run(
        [products = std::move(products), presentations = std::move(presentations)]() mutable {
            products.reset();
            presentations = {};
        });
}

} // namespace

QCoro::Task<bool> ProductProvider::readAll(const std::shared_ptr<QPromise<void>> replaced)
{
    const QPointer<ProductProvider> self(this);
    // Everything written so far is read now; what is written while a read on the worker runs
    // stays named, to be read again after it.
    m_writtenProducts.clear();
    m_writtenPresentations.clear();
    m_writtenWhole = false;
    const auto productsPlan = m_db.collection<Product>().planWholeRead();
    const auto presentationsPlan = m_db.collection<ProductPresentation>().planWholeRead();
    std::vector<Product> products;
    PresentationTable presentations;
    const bool elsewhere = !productsPlan.onlyHere && !presentationsPlan.onlyHere &&
                           productsPlan.rows() + presentationsPlan.rows() >= s_readElsewhereFrom;
    if (elsewhere) {
        QFuture<std::shared_ptr<CatalogueRead>> reading =
            QtConcurrent::run(&readCatalogueElsewhere, productsPlan, presentationsPlan);
        m_wholeEvaluationComing = true;
        const std::shared_ptr<CatalogueRead> answer = co_await reading;
        CatalogueRead &read = *answer;
        if (!self)
            co_return false;
        if (!read.error.isEmpty()) {
            m_wholeEvaluationComing = false;
            // Nothing was replaced: what was written before the read is still to be read.
            m_writtenWhole = true;
            throw LocalStoreError(read.error);
        }
        products = std::move(read.products);
        presentations = std::move(read.presentations);
    } else {
        products = m_db.collection<Product>().readPlanned(productsPlan);
        store::Collection<ProductPresentation> stored = m_db.collection<ProductPresentation>();
        presentations = readPresentations(presentationsPlan, &stored.raw());
    }
    std::shared_ptr<std::vector<Product>> oldProducts =
        std::exchange(m_products, std::make_shared<std::vector<Product>>(std::move(products)));
    forgetProductPlaces();
    PresentationTable oldPresentations = std::exchange(m_presentations, std::move(presentations));
    forgetPresentationPlaces();
    ++m_revision;
    m_placesFrom = m_revision;
    m_inPlace.clear();
    if (!elsewhere) {
        replaced->finish();
        QCoro::Task<void> evaluation = m_stockAlerts.evaluateProducts(m_products);
        co_await evaluation;
        co_return false;
    }
    releaseOnWorker(std::move(oldProducts), std::move(oldPresentations));
    // The screens show the lists while the alerts are computed on the worker.
    finishAfterEvaluation(replaced);
    co_return true;
}

QCoro::Task<void>
ProductProvider::finishAfterEvaluation(const std::shared_ptr<QPromise<void>> replaced)
{
    const QPointer<ProductProvider> self(this);
    QCoro::Task<void> evaluation = m_stockAlerts.evaluateProductsElsewhere(m_products);
    try {
        co_await evaluation;
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error al evaluar las alertas: " + QString::fromUtf8(e.what());
    }
    if (self)
        m_wholeEvaluationComing = false;
    // Only now may the next load edit the list the evaluation read.
    replaced->finish();
}

QCoro::Task<void> ProductProvider::readSome(const QStringList &productUids,
                                            QPromise<void> &replaced)
{
    LocalProductRepository repository(m_db);
    const QSet<QString> uids(productUids.cbegin(), productUids.cend());
    std::vector<Product> fresh;
    std::vector<ProductPresentation> presentations;
    QStringList removed;
    for (const QString &uid : uids) {
        if (std::optional<Product> product = repository.getProductByUid(uid))
            fresh.push_back(std::move(*product));
        else
            removed.append(uid);
        std::vector<ProductPresentation> own = repository.getPresentationsForProduct(uid);
        std::move(own.begin(), own.end(), std::back_inserter(presentations));
    }
    forgetWritten(fresh, presentations);
    const bool productsStayed = replaceProducts(uids, fresh);
    const bool presentationsStayed = replacePresentations(uids, std::move(presentations));
    ++m_revision;
    if (productsStayed && presentationsStayed) {
        m_inPlace.emplace_back(m_revision, uids);
        if (m_inPlace.size() > 64) {
            m_placesFrom = m_inPlace.front().first;
            m_inPlace.erase(m_inPlace.begin());
        }
    } else {
        m_placesFrom = m_revision;
        m_inPlace.clear();
    }
    replaced.finish();
    return m_stockAlerts.evaluateProducts(m_products, std::move(fresh), std::move(removed));
}

std::optional<QSet<QString>> ProductProvider::replacedInPlaceSince(const quint64 since) const
{
    if (since < m_placesFrom)
        return std::nullopt;
    QSet<QString> uids;
    for (const auto &[revision, reloaded] : m_inPlace) {
        if (revision > since)
            uids.unite(reloaded);
    }
    return uids;
}

bool ProductProvider::replaceProducts(const QSet<QString> &uids, std::vector<Product> fresh)
{
    sortById(fresh);
    std::vector<Product> &list = *m_products;

    // Usually every product is still stored under the id it had: each keeps its place, and so
    // do the lookups. A product is then replaced where it stands even in a list handed out: a
    // copy of 100,000 products for each sale would cost more than the sale itself.
    std::size_t held = 0;
    for (const QString &uid : uids)
        held += productByUid(uid) ? 1 : 0;
    std::vector<std::size_t> places;
    bool inPlace = held == fresh.size();
    for (std::size_t i = 0; inPlace && i < fresh.size(); ++i) {
        const Product *old = productByUid(fresh[i].uid);
        inPlace = old && old->id == fresh[i].id;
        if (inPlace)
            places.push_back(std::size_t(old - list.data()));
    }
    if (inPlace) {
        for (std::size_t i = 0; i < fresh.size(); ++i)
            list[places[i]] = std::move(fresh[i]);
        return true;
    }

    // A list handed out keeps its length and order: the places change in a copy.
    if (m_products.use_count() > 1)
        m_products = std::make_shared<std::vector<Product>>(list);
    std::vector<Product> &edited = *m_products;
    std::erase_if(edited, [&uids](const Product &product) { return uids.contains(product.uid); });
    for (Product &product : fresh)
        insertById(edited, std::move(product));
    forgetProductPlaces();
    return false;
}

bool ProductProvider::replacePresentations(const QSet<QString> &uids,
                                           std::vector<ProductPresentation> fresh)
{
    sortById(fresh);
    // In place when the products have the very presentations they had, under the same ids.
    std::size_t held = 0;
    for (const QString &uid : uids) {
        if (const std::optional<std::size_t> group = groupOf(uid))
            held += rowCountOf(*group);
    }
    std::vector<quint32> places;
    bool inPlace = held == fresh.size();
    for (std::size_t i = 0; inPlace && i < fresh.size(); ++i) {
        const std::optional<quint32> old = rowByUid(fresh[i].uid);
        inPlace = old && m_presentations.row(*old).id == fresh[i].id &&
                  m_presentations.text(m_presentations.row(*old).productUid) ==
                      Utf8Key(fresh[i].productUid).view();
        if (inPlace)
            places.push_back(*old);
    }
    if (inPlace) {
        for (std::size_t i = 0; i < fresh.size(); ++i)
            m_presentations.replace(places[i], fresh[i]);
        // The records built of them follow where they stand: views handed out stay valid.
        for (const QString &uid : uids) {
            const std::optional<std::size_t> group = groupOf(uid);
            const auto built = group ? m_built.find(*group) : m_built.end();
            if (built == m_built.end())
                continue;
            std::size_t place = 0;
            forRowsOf(*group, [&](const quint32 row) {
                built->second[place] = m_presentations.record(row, &uid);
                ++place;
            });
        }
        return true;
    }

    // Removed and added again in store order: the rows compared by their UTF-8 keys.
    std::vector<QByteArray> keys;
    for (const QString &uid : uids)
        keys.push_back(uid.toUtf8());
    std::unordered_set<std::string_view> owners;
    for (const QByteArray &key : keys)
        owners.emplace(key.constData(), std::size_t(key.size()));
    std::vector<QByteArray> freshKeys;
    for (const ProductPresentation &presentation : fresh)
        freshKeys.push_back(presentation.uid.toUtf8());
    std::unordered_set<std::string_view> freshUids;
    for (const QByteArray &key : freshKeys)
        freshUids.emplace(key.constData(), std::size_t(key.size()));
    const auto view = [this](const PresentationTable::Text at) {
        const QUtf8StringView text = m_presentations.text(at);
        return std::string_view(text.data(), std::size_t(text.size()));
    };
    m_presentations.eraseRowsIf([&](const PresentationTable::Row &row) {
        return owners.contains(view(row.productUid)) || freshUids.contains(view(row.uid));
    });
    for (const ProductPresentation &presentation : fresh) {
        const std::vector<PresentationTable::Row> &rows = m_presentations.rows();
        const auto at = std::lower_bound(
            rows.begin(), rows.end(), presentation.id,
            [](const PresentationTable::Row &held, qint64 id) { return held.id < id; });
        m_presentations.insert(std::size_t(at - rows.begin()), presentation);
    }
    forgetPresentationPlaces();
    return false;
}

void ProductProvider::forgetProductPlaces()
{
    m_productIndexBuilt = false;
    m_productIndex.clear();
}

void ProductProvider::forgetPresentationPlaces()
{
    m_groupsBuilt = false;
    m_groups.clear();
    m_groupIndex.clear();
    m_gathered.clear();
    m_built.clear();
    m_presentationIndexBuilt = false;
    m_presentationIndex.clear();
}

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
            if (presentations)
                repository.replacePresentationsForProduct(product.uid, *presentations);
        });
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
    product.syncStatus = u"pendiente"_s;
    QCoro::Task<bool> run =
        save(std::move(product), std::move(presentations), "Error al actualizar producto: ");
    co_return co_await run;
}
