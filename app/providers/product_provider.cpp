#include "app/providers/product_provider.h"

#include <algorithm>

#include <QDebug>
#include <QPointer>

#include "app/models/product_schema.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/product_repository.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {} // namespace

ProductProvider::ProductProvider(store::Database &db, StockAlertProvider &stockAlerts,
                                 QObject *parent)
    : QObject(parent), m_db(db), m_stockAlerts(stockAlerts)
{
    const QString productCollection = store::StoreAdapter<Product>::schema().name;
    connect(&db, &store::Database::collectionChanged, this,
            [this, productCollection](const QString &collection) {
                if (collection == productCollection && !m_ownWrite)
                    m_foreignWrite = true;
            });
    loadProducts();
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

std::optional<ProductPresentation> ProductProvider::presentationByUid(const QString &uid) const
{
    const ProductPresentation *found = cachedPresentationByUid(uid);
    if (!found)
        return std::nullopt;
    return *found;
}

const ProductPresentation *ProductProvider::cachedPresentationByUid(const QString &uid) const
{
    if (!m_presentationIndexBuilt) {
        // Backwards, so that the first of two presentations with one uid is the one found.
        m_presentationIndex.clear();
        m_presentationIndex.reserve(qsizetype(m_presentations.size()));
        for (qsizetype i = qsizetype(m_presentations.size()) - 1; i >= 0; --i)
            m_presentationIndex.insert(m_presentations[std::size_t(i)].uid, i);
        m_presentationIndexBuilt = true;
    }
    const auto it = m_presentationIndex.constFind(uid);
    if (it == m_presentationIndex.constEnd())
        return nullptr;
    return &m_presentations[std::size_t(*it)];
}

void ProductProvider::buildGroups() const
{
    m_groups.clear();
    m_gathered.clear();
    m_groups.reserve(qsizetype(m_products->size()));
    const qsizetype n = qsizetype(m_presentations.size());
    qsizetype i = 0;
    while (i < n) {
        const QString &owner = m_presentations[std::size_t(i)].productUid;
        qsizetype end = i + 1;
        while (end < n && m_presentations[std::size_t(end)].productUid == owner)
            ++end;
        auto found = m_groups.find(owner);
        if (found == m_groups.end()) {
            m_groups.insert(owner, Group{i, end - i, -1});
        } else {
            // Stored apart from its others: this product gets a list of its own, in store order.
            Group &group = *found;
            if (group.gathered < 0) {
                m_gathered.emplace_back(m_presentations.begin() + group.first,
                                        m_presentations.begin() + group.first + group.count);
                group.gathered = qsizetype(m_gathered.size()) - 1;
            }
            std::vector<ProductPresentation> &list = m_gathered[std::size_t(group.gathered)];
            list.insert(list.end(), m_presentations.begin() + i, m_presentations.begin() + end);
        }
        i = end;
    }
    m_groupsBuilt = true;
}

std::span<const ProductPresentation>
ProductProvider::cachedPresentationsFor(const QString &productUid) const
{
    if (!m_groupsBuilt)
        buildGroups();
    const auto it = m_groups.constFind(productUid);
    if (it == m_groups.constEnd())
        return {};
    if (it->gathered >= 0)
        return m_gathered[std::size_t(it->gathered)];
    return {m_presentations.data() + it->first, std::size_t(it->count)};
}

std::optional<ProductPresentation>
ProductProvider::defaultPresentationFor(const QString &productUid) const
{
    const std::span<const ProductPresentation> presentations = cachedPresentationsFor(productUid);
    if (presentations.empty())
        return std::nullopt;
    for (const ProductPresentation &presentation : presentations) {
        if (presentation.esPredeterminada)
            return presentation;
    }
    return presentations.front();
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

QCoro::Task<void> ProductProvider::load(const std::optional<QString> changedUid)
{
    QPointer<ProductProvider> self(this);
    ++m_loadsRunning;
    emit changed();
    try {
        // The store is read synchronously, so loads replace the lists in the order they start.
        LocalProductRepository repository(m_db);
        const bool foreignWrite = m_foreignWrite;
        m_foreignWrite = false;
        auto products = std::make_shared<std::vector<Product>>(repository.getProducts());
        m_products = products;
        m_productIndexBuilt = false;
        m_productIndex.clear();

        m_presentations = repository.getAllPresentations();
        m_groupsBuilt = false;
        m_groups.clear();
        m_gathered.clear();
        m_presentationIndexBuilt = false;
        m_presentationIndex.clear();

        // A plain walk: the index is built for the screens' lookups only when they ask.
        const Product *changed = nullptr;
        if (changedUid) {
            const auto it = std::find_if(products->cbegin(), products->cend(),
                                         [&](const Product &p) { return p.uid == *changedUid; });
            changed = it == products->cend() ? nullptr : &*it;
        }
        QCoro::Task<void> evaluation =
            changed && !foreignWrite
                ? m_stockAlerts.evaluateProducts(m_products, std::vector<Product>{*changed})
                : m_stockAlerts.evaluateProducts(m_products);
        co_await evaluation;
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error al cargar productos: " + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    --m_loadsRunning;
    emit changed();
}

QCoro::Task<bool>
ProductProvider::save(Product product,
                      std::optional<std::vector<ProductPresentation>> presentations,
                      const char *failureText)
{
    bool stored = false;
    try {
        LocalProductRepository repository(m_db);
        m_ownWrite = true;
        // One transaction: a product is never left stored without the presentations it came
        // with.
        m_db.writeTxn([&] {
            repository.saveProduct(product);
            if (presentations)
                repository.replacePresentationsForProduct(product.uid, *presentations);
        });
        m_ownWrite = false;
        stored = true;
    } catch (const std::exception &e) {
        m_ownWrite = false;
        qWarning().noquote() << QString::fromUtf8(failureText) + QString::fromUtf8(e.what());
    }
    if (!stored) {
        emit changed();
        co_return false;
    }
    QCoro::Task<void> reload = load(product.uid);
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
