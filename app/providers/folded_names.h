#pragma once

#include <cstddef>
#include <vector>

#include <QString>

class ProductProvider;

// The catalogue's product names folded once (normalizar: no case, no accents) for the searches
// that ignore both, so a keystroke folds only the query. Built again when the catalogue changed.
class FoldedNames final
{
public:
    // The folded names of the provider's products, place for place.
    const std::vector<QString> &of(const ProductProvider &provider);

private:
    bool m_built = false;
    quint64 m_revision = 0;
    const void *m_list = nullptr;
    std::size_t m_size = 0;
    std::vector<QString> m_names;
};
