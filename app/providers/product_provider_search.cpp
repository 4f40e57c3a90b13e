// ProductProvider: what the searches read of the catalogue: the products' names in lower case
// for the kardex, and the store itself while only the first page is held.

#include "app/providers/product_provider.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include "app/repositories/stored_product_search.h"
#include "app/utils/normalizar.h"
#include "platform/core/background_threads.h"
#include "platform/store/database.h"
#include "platform/store/read_stop.h"

namespace {

struct StoredMatches
{
    stored_product_search::Found found;
    bool stopped = false;
    QString error;
};

// On a connection of its own, opened for the search: it runs while the whole catalogue is read.
// `read` answers the products found; it stops as soon as a newer search is asked (`asked` moved
// on from `mine`): a scan of a million products must not hold up the text typed since.
template <class Read>
std::shared_ptr<StoredMatches>
readStoredMatches(const QString &folder, const QString &name,
                  const std::vector<const store::CollectionSchema *> &schemas,
                  const std::shared_ptr<std::atomic<quint64>> &asked, const quint64 mine,
                  const Read &read)
{
    auto answer = std::make_shared<StoredMatches>();
    const auto moved = [&asked, mine] { return asked->load() != mine; };
    try {
        const std::unique_ptr<store::Database> db = store::Database::open(folder, name, schemas);
        const store::ReadStop stop(*db, moved);
        try {
            answer->found = read(*db);
        } catch (const std::exception &) {
            answer->stopped = stop.stopped();
            if (!answer->stopped)
                throw;
        }
    } catch (const std::exception &e) {
        if (moved())
            answer->stopped = true;
        else
            answer->error = QString::fromUtf8(e.what());
    }
    return answer;
}

// The names, and the codes that start with the query through their index: what a cashier types
// or scans is found without waiting for the scan of every code.
std::shared_ptr<StoredMatches>
readFirstMatches(const QString &folder, const QString &name,
                 const std::vector<const store::CollectionSchema *> &schemas, const QString &folded,
                 const int limit, const std::shared_ptr<std::atomic<quint64>> &asked,
                 const quint64 mine)
{
    return readStoredMatches(folder, name, schemas, asked, mine, [&](store::Database &db) {
        const QStringList owners = stored_product_search::codeOwnersStartingWith(db, folded, limit);
        const auto moved = [&asked, mine] { return asked->load() != mine; };
        return stored_product_search::gather(
            db, stored_product_search::matchingNames(db, folded, limit, moved), owners);
    });
}

// Every code that holds the query, beside the names.
std::shared_ptr<StoredMatches>
readCodeMatches(const QString &folder, const QString &name,
                const std::vector<const store::CollectionSchema *> &schemas, const QString &folded,
                const int limit, const std::shared_ptr<std::atomic<quint64>> &asked,
                const quint64 mine)
{
    return readStoredMatches(folder, name, schemas, asked, mine, [&](store::Database &db) {
        return stored_product_search::gather(
            db, {}, stored_product_search::matchingCodeOwners(db, folded, limit));
    });
}

std::shared_ptr<const KardexNames> foldNames(const ProductProvider::ProductList &list)
{
    auto folded = std::make_shared<KardexNames>();
    folded->reserve(list->size());
    for (const Product &product : *list)
        folded->emplace_back(product.uid, product.name.toLower());
    return folded;
}

} // namespace

QFuture<std::shared_ptr<const KardexNames>> ProductProvider::loweredNames()
{
    if (m_lowered && followLoweredNames())
        return QtFuture::makeReadyFuture(m_lowered);
    if (m_lowering.isValid() && !m_lowering.isFinished())
        return m_lowering;
    auto done = std::make_shared<QPromise<std::shared_ptr<const KardexNames>>>();
    done->start();
    m_lowering = done->future();
    lowerNames(done);
    return m_lowering;
}

bool ProductProvider::followLoweredNames()
{
    if (m_loweredRevision == m_revision)
        return true;
    const std::optional<QSet<QString>> replaced = replacedInPlaceSince(m_loweredRevision);
    const std::vector<Product> &list = *m_products;
    if (!replaced || m_lowered->size() != list.size())
        return false;
    // A sale reloads its products where they stood, under the names they had.
    std::shared_ptr<KardexNames> patched;
    for (const QString &uid : *replaced) {
        const Product *product = productByUid(uid);
        if (!product)
            return false;
        const std::size_t place = std::size_t(product - list.data());
        const QString lowered = product->name.toLower();
        if ((*m_lowered)[place].second == lowered)
            continue;
        if (!patched)
            patched = std::make_shared<KardexNames>(*m_lowered);
        (*patched)[place].second = lowered;
    }
    if (patched)
        m_lowered = std::move(patched);
    m_loweredRevision = m_revision;
    return true;
}

QCoro::Task<void> ProductProvider::lowerNames(
    const std::shared_ptr<QPromise<std::shared_ptr<const KardexNames>>> done)
{
    const QPointer<ProductProvider> self(this);
    // The worker reads the lists: no load may edit them meanwhile.
    auto replaced = std::make_shared<QPromise<void>>();
    replaced->start();
    const QFuture<void> before = std::exchange(m_listsReplaced, replaced->future());
    if (!before.isFinished())
        co_await before;
    std::shared_ptr<const KardexNames> names;
    if (self) {
        const quint64 revision = m_revision;
        QFuture<std::shared_ptr<const KardexNames>> folding =
            background_threads::run(&foldNames, ProductList(m_products));
        names = co_await folding;
        if (self) {
            m_lowered = names;
            m_loweredRevision = revision;
        }
    }
    replaced->finish();
    done->addResult(names);
    done->finish();
}

QCoro::Task<int>
ProductProvider::addStoredMatchesToFirstPage(const QString query, const int limit,
                                             const std::function<void(int)> firstAdded)
{
    const QPointer<ProductProvider> self(this);
    const QString folded = normalizar(query);
    if (!m_firstPageOnly || folded.isEmpty())
        co_return 0;
    const std::shared_ptr<std::atomic<quint64>> asked = m_storedSearchAsked;
    const quint64 mine = ++*asked;
    const QString folder = QFileInfo(m_db.path()).absolutePath();
    // Both reads at once: the scan of every code goes on while the first answer shows.
    QFuture<std::shared_ptr<StoredMatches>> first = QtConcurrent::run(
        &readFirstMatches, folder, m_db.name(), m_db.schemas(), folded, limit, asked, mine);
    QFuture<std::shared_ptr<StoredMatches>> codes = QtConcurrent::run(
        &readCodeMatches, folder, m_db.name(), m_db.schemas(), folded, limit, asked, mine);
    int added = 0;
    for (QFuture<std::shared_ptr<StoredMatches>> *reading : {&first, &codes}) {
        const std::shared_ptr<StoredMatches> read = co_await *reading;
        // The whole catalogue came meanwhile: it holds them already. A stopped search gave way
        // to a newer one.
        if (!self || !m_firstPageOnly || read->stopped)
            break;
        if (!read->error.isEmpty()) {
            qWarning().noquote() << "Error al buscar productos en la base: " + read->error;
            break;
        }
        const int more =
            addToFirstPage(std::move(read->found.products), std::move(read->found.presentations));
        added += more;
        if (reading == &first && firstAdded)
            firstAdded(more);
    }
    // A read given up stops, unless a newer search stopped it already.
    quint64 still = mine;
    if (!codes.isFinished())
        asked->compare_exchange_strong(still, mine + 1);
    co_return added;
}

void ProductProvider::stopStoredSearch()
{
    ++*m_storedSearchAsked;
}

int ProductProvider::addToFirstPage(std::vector<Product> found,
                                    std::vector<ProductPresentation> presentations)
{
    QSet<QString> fresh;
    std::erase_if(found, [this](const Product &product) { return productByUid(product.uid); });
    for (const Product &product : found)
        fresh.insert(product.uid);
    if (found.empty())
        return 0;
    // A page handed out keeps its length and order: the page grows in a copy.
    auto page = std::make_shared<std::vector<Product>>(*m_products);
    for (Product &product : found) {
        const auto at =
            std::lower_bound(page->begin(), page->end(), product.id,
                             [](const Product &held, const qint64 id) { return held.id < id; });
        page->insert(at, std::move(product));
    }
    m_products = std::move(page);
    forgetProductPlaces();
    for (const ProductPresentation &presentation : presentations) {
        if (!fresh.contains(presentation.productUid))
            continue;
        const std::vector<PresentationTable::Row> &rows = m_presentations.rows();
        const auto at = std::lower_bound(
            rows.begin(), rows.end(), presentation.id,
            [](const PresentationTable::Row &held, const qint64 id) { return held.id < id; });
        m_presentations.insert(std::size_t(at - rows.begin()), presentation);
    }
    forgetPresentationPlaces();
    ++m_revision;
    m_placesFrom = m_revision;
    m_inPlace.clear();
    emit changed();
    return int(fresh.size());
}
