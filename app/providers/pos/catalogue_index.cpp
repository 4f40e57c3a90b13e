/*
 * Answers catalogue lookups by uid from two hash indexes that hold pointers into the owner's
 * lists. The lookups by product or presentation uid first call ensureIndexed, which rebuilds after
 * invalidate() or when the product list has visibly moved or changed size. Presentations of a
 * product come straight from the map instead. Since const lookups may rebuild the indexes, they
 * must not run on several threads at once.
 */
#include "app/providers/pos/catalogue_index.h"

// Both lists are kept by reference, so they must outlive the index.
CatalogueIndex::CatalogueIndex(const std::vector<Product> &products,
                               const Presentations &presentations)
    : m_products(products), m_presentations(presentations)
{}

void CatalogueIndex::invalidate()
{
    m_indexed = false;
    m_productByUid.clear();
    m_presentationByUid.clear();
}

void CatalogueIndex::ensureIndexed() const
{
    // The lists may have been replaced without a word; the address and size tell most of it.
    if (m_indexed && m_indexedData == m_products.data() && m_indexedSize == m_products.size())
        return;
    // The check above looks at the products alone: a change only in the presentations, or an edit
    // that keeps the product list's address and size, is picked up only after invalidate().
    m_productByUid.clear();
    m_presentationByUid.clear();
    m_productByUid.reserve(static_cast<qsizetype>(m_products.size()));
    for (const Product &product : m_products) {
        // The first product of a uid wins, as a walk in list order would find it.
        if (!m_productByUid.contains(product.uid))
            m_productByUid.insert(product.uid, &product);
    }
    // Of presentations sharing a uid, the first wins, in the map's order of product uids and then
    // in list order.
    for (const auto &[productUid, list] : m_presentations) {
        for (const ProductPresentation &presentation : list) {
            if (!m_presentationByUid.contains(presentation.uid))
                m_presentationByUid.insert(presentation.uid, &presentation);
        }
    }
    m_indexed = true;
    m_indexedData = m_products.data();
    m_indexedSize = m_products.size();
}

const Product *CatalogueIndex::productByUid(const QString &uid) const
{
    ensureIndexed();
    return m_productByUid.value(uid, nullptr);
}

std::span<const ProductPresentation>
CatalogueIndex::cachedPresentationsFor(const QString &productUid) const
{
    // A product without an entry gives an empty span. The span views the stored vector and is
    // valid only until that vector changes.
    const auto found = m_presentations.find(productUid);
    if (found == m_presentations.end())
        return {};
    return found->second;
}

const ProductPresentation *CatalogueIndex::defaultPresentationFor(const QString &productUid) const
{
    const std::span<const ProductPresentation> list = cachedPresentationsFor(productUid);
    for (const ProductPresentation &presentation : list) {
        if (presentation.esPredeterminada)
            return &presentation;
    }
    // With none marked as default the first presentation serves; null means the product has no
    // presentations.
    return list.empty() ? nullptr : &list.front();
}

const ProductPresentation *CatalogueIndex::presentationByUid(const QString &uid) const
{
    ensureIndexed();
    return m_presentationByUid.value(uid, nullptr);
}
