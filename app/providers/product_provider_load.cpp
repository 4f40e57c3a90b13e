// ProductProvider: reading the catalogue from the store, whole or the products a write named.

#include "app/providers/product_provider.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <thread>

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
#include "platform/core/background_threads.h"
#include "platform/store/database.h"
#include "platform/store/local_store_error.h"
#include "platform/store/raw_read.h"

using namespace Qt::StringLiterals;

namespace {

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
        const auto at =
            std::lower_bound(held.begin(), held.end(), id,
                             [](const Record &r, qint64 wanted) { return r.id < wanted; });
        if (at != held.end() && at->id == id)
            uids.insert(uidOf(*at));
        if (const std::optional<Record> record = stored.get(id))
            uids.insert(uidOf(*record));
    }
}

} // namespace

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
    const int whole = onlyUids ? 0 : 1;
    m_wholeLoadsRunning += whole;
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
    m_wholeLoadsRunning -= whole;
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
    // At the priority of the job that started it.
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

// The first products in store order and their presentations, on a connection of the worker's.
std::shared_ptr<CatalogueRead>
readFirstPageElsewhere(const store::CollectionStore::WholeRead &productsPlan,
                       const store::CollectionStore::WholeRead &presentationsPlan)
{
    auto answer = std::make_shared<CatalogueRead>();
    try {
        answer->products = store::Collection<Product>::readElsewhere(productsPlan);
        answer->presentations = readPresentations(presentationsPlan, nullptr);
    } catch (const std::exception &e) {
        answer->error = QString::fromUtf8(e.what());
    }
    return answer;
}

// Freeing a large catalogue takes a while too: lists replaced by a read on the worker go there.
void releaseOnWorker(std::shared_ptr<std::vector<Product>> products,
                     PresentationTable presentations)
{
    (void)background_threads::run(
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
    std::shared_ptr<Lookups> lookups;
    const bool elsewhere = !productsPlan.onlyHere && !presentationsPlan.onlyHere &&
                           productsPlan.rows() + presentationsPlan.rows() >= s_readElsewhereFrom;
    if (elsewhere) {
        // Nothing shown yet: the first screenful comes before the whole catalogue.
        if (m_revision == 0 && s_firstPage > 0) {
            const auto productsPage = store::firstRowsOf(productsPlan, s_firstPage);
            const auto presentationsPage = store::rowsOfFirst(presentationsPlan, u"productUid",
                                                              productsPlan, u"uid", s_firstPage);
            QCoro::Task<bool> page = readFirstPage(productsPage, presentationsPage);
            const bool shown = co_await page;
            if (!self)
                co_return false;
            if (shown)
                emit changed();
        }
        QFuture<void> held = s_wholeHeldUntil;
        QFuture<std::shared_ptr<CatalogueRead>> reading =
            background_threads::run([held, productsPlan, presentationsPlan]() mutable {
                held.waitForFinished();
                return readCatalogueElsewhere(productsPlan, presentationsPlan);
            });
        m_wholeEvaluationComing = true;
        const std::shared_ptr<CatalogueRead> answer = co_await reading;
        CatalogueRead &read = *answer;
        if (!self)
            co_return false;
        if (!read.error.isEmpty()) {
            m_wholeEvaluationComing = false;
            // The first page stays, still marked as such: it is not the catalogue.
            if (m_wholeIn)
                std::exchange(m_wholeIn, {})->finish();
            // Nothing was replaced: what was written before the read is still to be read.
            m_writtenWhole = true;
            throw LocalStoreError(read.error);
        }
        products = std::move(read.products);
        presentations = std::move(read.presentations);
        // Still the worker's alone: its lookups are made there too.
        // Handed over by pointer, as the read is: the future keeps a copy of what it answers.
        QFuture<std::shared_ptr<Lookups>> indexing =
            background_threads::run([&products, &presentations] {
            return std::make_shared<Lookups>(lookupsOf(products, presentations));
        });
        lookups = co_await indexing;
        if (!self)
            co_return false;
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
    if (lookups)
        install(std::move(*lookups));
    ++m_revision;
    m_placesFrom = m_revision;
    m_inPlace.clear();
    m_firstPageOnly = false;
    if (m_wholeIn)
        std::exchange(m_wholeIn, {})->finish();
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

QCoro::Task<bool>
ProductProvider::readFirstPage(const store::CollectionStore::WholeRead &productsPlan,
                               const store::CollectionStore::WholeRead &presentationsPlan)
{
    const QPointer<ProductProvider> self(this);
    QFuture<std::shared_ptr<CatalogueRead>> reading =
        QtConcurrent::run(&readFirstPageElsewhere, productsPlan, presentationsPlan);
    const std::shared_ptr<CatalogueRead> page = co_await reading;
    // A failed page is no failure of the load: the whole read still comes.
    if (!self || !page->error.isEmpty() || page->products.empty()) {
        if (self && !page->error.isEmpty())
            qWarning().noquote() << "Error al leer los primeros productos: " + page->error;
        co_return false;
    }
    m_products = std::make_shared<std::vector<Product>>(std::move(page->products));
    forgetProductPlaces();
    m_presentations = std::move(page->presentations);
    forgetPresentationPlaces();
    ++m_revision;
    m_placesFrom = m_revision;
    m_inPlace.clear();
    m_firstPageOnly = true;
    m_wholeIn = std::make_shared<QPromise<void>>();
    m_wholeIn->start();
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
