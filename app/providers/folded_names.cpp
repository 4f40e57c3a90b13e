/*
 * Keeps the folded product names and rebuilds them whole when the provider's revision, or its
 * vector's address or size, differs from the last build.
 */
#include "app/providers/folded_names.h"

#include "app/providers/product_provider.h"
#include "app/utils/normalizar.h"

const std::vector<QString> &FoldedNames::of(const ProductProvider &provider)
{
    const std::vector<Product> &products = provider.products();
    if (m_built && m_revision == provider.revision() && m_list == products.data() &&
        m_size == products.size())
        return m_names;
    m_names.clear();
    // Callers receive a reference to this vector, so a rebuild replaces what they hold.
    m_names.reserve(products.size());
    for (const Product &product : products)
        m_names.push_back(normalizar(product.name));
    m_built = true;
    m_revision = provider.revision();
    m_list = products.data();
    m_size = products.size();
    return m_names;
}
