// ProductProvider: what the searches read of the catalogue: the products' names in lower case
// for the kardex, and the store itself while only the first page is held.

#include "app/providers/product_provider.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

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

// On connections of its own, opened for the search: it runs while the whole catalogue is read.
// The names and the codes are scanned side by side, each on its connection, and both stop as
// soon as a newer search is asked (`asked` moved on from `mine`): a scan of a million products
// must not hold up the text typed since.
std::shared_ptr<StoredMatches>
readStoredMatches(const QString &folder, const QString &name,
                  const std::vector<const store::CollectionSchema *> &schemas,
                  const QString &folded, const int limit,
                  const std::shared_ptr<std::atomic<quint64>> &asked, const quint64 mine)
{
    auto answer = std::make_shared<StoredMatches>();
    const auto moved = [&asked, mine] { return asked->load() != mine; };
    QStringList owners;
    QString codesError;
    bool codesStopped = false;
    std::thread codes([&] {
        try {
            const std::unique_ptr<store::Database> db =
                store::Database::open(folder, name, schemas);
            const store::ReadStop stop(*db, moved);
            try {
                owners = stored_product_search::matchingCodeOwners(*db, folded, limit);
            } catch (const std::exception &) {
                codesStopped = stop.stopped();
                if (!codesStopped)
                    throw;
            }
        } catch (const std::exception &e) {
            codesError = QString::fromUtf8(e.what());
        }
    });
    try {
        const std::unique_ptr<store::Database> db = store::Database::open(folder, name, schemas);
        const store::ReadStop stop(*db, moved);
        std::vector<Product> byName;
        try {
            byName = stored_product_search::matchingNames(*db, folded, limit);
        } catch (const std::exception &) {
            answer->stopped = stop.stopped();
            if (!answer->stopped)
                throw;
        }
        codes.join();
        answer->stopped = answer->stopped || codesStopped;
        if (!codesError.isEmpty())
            answer->error = codesError;
        else if (!answer->stopped)
            answer->found = stored_product_search::gather(*db, std::move(byName), owners);
    } catch (const std::exception &e) {
        if (codes.joinable())
            codes.join();
        if (moved())
            answer->stopped = true;
        else
            answer->error = QString::fromUtf8(e.what());
    }
    return answer;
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

QCoro::Task<int> ProductProvider::addStoredMatchesToFirstPage(const QString query, const int limit)
{
    const QPointer<ProductProvider> self(this);
    const QString folded = normalizar(query);
    if (!m_firstPageOnly || folded.isEmpty())
        co_return 0;
    const quint64 mine = ++*m_storedSearchAsked;
    QFuture<std::shared_ptr<StoredMatches>> reading =
        QtConcurrent::run(&readStoredMatches, QFileInfo(m_db.path()).absolutePath(), m_db.name(),
                          m_db.schemas(), folded, limit, m_storedSearchAsked, mine);
    const std::shared_ptr<StoredMatches> read = co_await reading;
    // The whole catalogue came meanwhile: it holds them already. A stopped search gave way to a
    // newer one.
    if (!self || !m_firstPageOnly || read->stopped)
        co_return 0;
    if (!read->error.isEmpty()) {
        qWarning().noquote() << "Error al buscar productos en la base: " + read->error;
        co_return 0;
    }
    co_return addToFirstPage(std::move(read->found.products), std::move(read->found.presentations));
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
