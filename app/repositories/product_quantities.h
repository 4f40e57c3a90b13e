#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include <QString>

// Base quantities by product uid, in the order the products were first named (the order in
// which returns are checked and applied, and cancellations give stock back).
class ProductQuantities final
{
public:
    using Entry = std::pair<QString, double>;

    ProductQuantities() = default;
    ProductQuantities(std::initializer_list<Entry> entries);

    // Replaces the value of a product already named, keeping its place.
    void set(const QString &productUid, double quantity);
    void add(const QString &productUid, double quantity);
    bool contains(const QString &productUid) const;
    // 0 when the product is not named.
    double value(const QString &productUid) const;

    bool isEmpty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

    bool operator==(const ProductQuantities &) const = default;

private:
    // -1 when the product is not named.
    std::ptrdiff_t indexOf(const QString &productUid) const;

    std::vector<Entry> m_entries;
};
