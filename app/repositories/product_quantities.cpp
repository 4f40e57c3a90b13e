/*
 * Keeps one entry per product in a vector that indexOf() searches from the front, so lookups cost
 * linear time and the order of first naming survives.
 */
#include "app/repositories/product_quantities.h"

ProductQuantities::ProductQuantities(const std::initializer_list<Entry> entries)
{
    // A repeated product keeps its first place and takes the last quantity: {a 1, b 2, a 5} gives
    // a 5, b 2.
    for (const Entry &entry : entries)
        set(entry.first, entry.second);
}

std::ptrdiff_t ProductQuantities::indexOf(const QString &productUid) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first == productUid)
            return std::ptrdiff_t(i);
    }
    return -1;
}

void ProductQuantities::set(const QString &productUid, const double quantity)
{
    const std::ptrdiff_t index = indexOf(productUid);
    if (index >= 0)
        m_entries[std::size_t(index)].second = quantity;
    else
        m_entries.emplace_back(productUid, quantity);
}

// Adding 3 and then -3 leaves an entry of 0, which contains() still reports.
void ProductQuantities::add(const QString &productUid, const double quantity)
{
    set(productUid, value(productUid) + quantity);
}

bool ProductQuantities::contains(const QString &productUid) const
{
    return indexOf(productUid) >= 0;
}

double ProductQuantities::value(const QString &productUid) const
{
    const std::ptrdiff_t index = indexOf(productUid);
    return index >= 0 ? m_entries[std::size_t(index)].second : 0;
}
