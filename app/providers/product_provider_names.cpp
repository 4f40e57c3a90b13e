// ProductProvider: the products' names in lower case for the kardex's search.

#include "app/providers/product_provider.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Runs on a worker thread, so it reads nothing but the list it is given. The names keep the list's
// order, one per product: followLoweredNames() finds a name by its product's place.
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

// Brings the held names up to the current revision by redoing only the replaced products. On false
// they stay as they were, and a whole pass is needed.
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
        // Callers may hold this list already, so the first changed name makes a copy. When no name
        // changed, the list stays and only its revision moves on.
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
    // A pass leaves its own future here and waits for the one it found, so they take turns on the
    // lists.
    const QFuture<void> before = std::exchange(m_listsReplaced, replaced->future());
    if (!before.isFinished())
        co_await before;
    std::shared_ptr<const KardexNames> names;
    if (self) {
        // Taken before the worker starts: a change made during the pass leaves m_loweredRevision
        // behind m_revision, and the next loweredNames() catches up.
        const quint64 revision = m_revision;
        QFuture<std::shared_ptr<const KardexNames>> folding =
            QtConcurrent::run(&foldNames, ProductList(m_products));
        names = co_await folding;
        if (self) {
            m_lowered = names;
            m_loweredRevision = revision;
        }
    }
    // Reached also when the provider is gone: whoever waits on `done` then gets a null list
    // instead of waiting forever.
    replaced->finish();
    done->addResult(names);
    done->finish();
}
