#include "app/screens/pos/pos_catalogue_filter.h"

#include <algorithm>
#include <set>

#include "app/models/category.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/pos/pos_catalogue.h"
#include "app/widgets/pos/pos_offer.h"

namespace {

// Nothing typed in a line edit holds it, so a query never matches across two parts.
constexpr QChar kFilterSeparator(0x01);

} // namespace

void PosCatalogueFilter::rebuild(const std::vector<Product> &products,
                                 const PosCatalogue &catalogue)
{
    m_products = &products;
    m_offered.clear();
    m_haystacks.clear();
    m_offered.reserve(products.size());
    m_haystacks.reserve(products.size());
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Product &product = products[i];
        if (!PosOffer::isOffered(product, catalogue))
            continue;
        QString haystack = product.name.toLower();
        for (const ProductPresentation &presentation :
             catalogue.cachedPresentationsFor(product.uid)) {
            if (!presentation.isActive || !presentation.barcode || presentation.barcode->isEmpty())
                continue;
            haystack += kFilterSeparator;
            haystack += presentation.barcode->toLower();
        }
        m_offered.push_back(int(i));
        m_haystacks.push_back(std::move(haystack));
    }
    m_hasResult = false;
    m_result.clear();
}

const std::vector<int> &PosCatalogueFilter::filter(const QString &query, const QString &category)
{
    const QString needle = query.toLower();
    if (m_hasResult && needle == m_lastQuery && category == m_lastCategory)
        return m_result;
    const bool all = category == kAll;
    const std::vector<Product> &products = *m_products;
    // Typing on: what did not match the shorter text cannot match the longer one.
    const bool narrowing =
        m_hasResult && category == m_lastCategory && needle.startsWith(m_lastQuery);
    std::vector<int> out;
    if (narrowing) {
        out.reserve(m_result.size());
        // m_result holds product indexes; walk the offered list alongside to find haystacks.
        std::size_t k = 0;
        for (const int index : m_result) {
            while (m_offered[k] != index)
                ++k;
            if (m_haystacks[k].contains(needle))
                out.push_back(index);
        }
    } else {
        out.reserve(needle.isEmpty() ? m_offered.size() : m_offered.size() / 8);
        for (std::size_t k = 0; k < m_offered.size(); ++k) {
            const int index = m_offered[k];
            if (!all && products[std::size_t(index)].category != category)
                continue;
            if (needle.isEmpty() || m_haystacks[k].contains(needle))
                out.push_back(index);
        }
    }
    m_result = std::move(out);
    m_lastQuery = needle;
    m_lastCategory = category;
    m_hasResult = true;
    return m_result;
}

QStringList PosCatalogueFilter::categoryList(const std::vector<Category> &categories,
                                             const std::vector<Product> &products)
{
    // std::set<QString> orders by UTF-16 code units: upper case before lower case, accented
    // letters after the plain ones.
    std::set<QString> names;
    for (const Category &category : categories)
        names.insert(category.name);
    for (const Product &product : products) {
        const QString trimmed = product.category.trimmed();
        if (!trimmed.isEmpty())
            names.insert(trimmed);
    }
    QStringList out;
    out.reserve(qsizetype(names.size()) + 1);
    out.append(kAll);
    for (const QString &name : names)
        out.append(name);
    return out;
}
