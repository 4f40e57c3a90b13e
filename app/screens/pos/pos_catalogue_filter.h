#pragma once

#include <vector>

#include <QString>
#include <QStringList>

class PosCatalogue;
struct Category;
struct Product;

// The sale screen's search over the loaded catalogue. The lower-cased name and barcodes of each
// offered product are prepared once per catalogue load, so a keystroke costs one substring test
// per product; a query that extends the previous one only looks again at what that one found.
class PosCatalogueFilter final
{
public:
    static inline const QString kAll = QStringLiteral("Todos");

    // Prepares the search of `products` (the catalogue's list, kept by reference until the next
    // call). Products that are not offered (inactive) are left out of every result.
    void rebuild(const std::vector<Product> &products, const PosCatalogue &catalogue);

    // Indexes into the product list, in stored order: the name in lower case contains the query
    // in lower case, or the barcode of an active presentation does; and the category is "Todos"
    // or equals the product's category text exactly.
    const std::vector<int> &filter(const QString &query, const QString &category);

    // "Todos", then the business's categories as stored and the products' trimmed categories,
    // each once, sorted by character code.
    static QStringList categoryList(const std::vector<Category> &categories,
                                    const std::vector<Product> &products);

    std::size_t offeredCount() const { return m_offered.size(); }

private:
    const std::vector<Product> *m_products = nullptr;
    std::vector<int> m_offered;       // indexes of the offered products
    std::vector<QString> m_haystacks; // per offered product: name, then "\x01" and each barcode
    std::vector<int> m_result;
    QString m_lastQuery;
    QString m_lastCategory;
    bool m_hasResult = false;
};
