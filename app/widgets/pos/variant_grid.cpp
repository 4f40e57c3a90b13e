/*
 * Turns a flat list of products into groups by model and lays a group out as a table of its
 * variants. groupVariantsByModel() works on indexes into the product list, while
 * VariantGrid::from() takes pointers to the products of one group. The grid stores those pointers
 * rather than copies, so the products must outlive it.
 */
#include "app/widgets/pos/variant_grid.h"

#include "app/models/product.h"

// Groups follow the first appearance of their model in `filtered`. If 4 and 9 share a model and 7
// has none, {4, 7, 9} gives {4, 9} and {7}. Each index must be valid in `products`, and each
// product needs its detail.
std::vector<std::vector<int>> groupVariantsByModel(const std::vector<Product> &products,
                                                   const std::vector<int> &filtered)
{
    std::vector<std::vector<int>> groups;
    QHash<QString, std::size_t> byModel;
    for (const int index : filtered) {
        const Product &product = products[std::size_t(index)];
        // A product without a model stands alone and is kept even when inactive; the activity test
        // below applies only to those with a model.
        if (!product.detail->modeloUid) {
            groups.push_back({index});
            continue;
        }
        if (!product.isActive)
            continue;
        const auto found = byModel.constFind(*product.detail->modeloUid);
        if (found != byModel.cend()) {
            groups[*found].push_back(index);
            continue;
        }
        // The size before push_back() is the index the new group will get, so these two lines must
        // keep their order.
        byModel.insert(*product.detail->modeloUid, groups.size());
        groups.push_back({index});
    }
    return groups;
}

QString VariantGrid::cellKey(const QString &row, const QString &column)
{
    // The null character separates the parts, so "a" with "bc" and "ab" with "c" get different
    // keys.
    return row + QChar(0) + column;
}

const Product *VariantGrid::cell(const QString &row, const QString &column) const
{
    // Null means that no product has this combination of row and column.
    return cells.value(cellKey(row, column), nullptr);
}

VariantGrid VariantGrid::from(const std::vector<const Product *> &group)
{
    // Attribute names across the whole group, in the order first met; that order decides which one
    // becomes the column.
    QStringList names;
    std::vector<Product::Variante> variantes;
    variantes.reserve(group.size());
    for (const Product *product : group) {
        variantes.push_back(product->variante());
        for (const auto &[name, value] : variantes.back()) {
            if (!names.contains(name))
                names.append(name);
        }
    }
    QStringList rowNames = names;
    QString columnName;
    // The last name becomes the column and the rest describe the row: Color, Talla and Material
    // give rows "Color y Talla" and column "Material". A single name stays with the rows.
    if (names.size() > 1) {
        columnName = rowNames.takeLast();
    }

    const auto valueOf = [](const Product::Variante &variante, const QString &name) {
        for (const auto &[key, value] : variante) {
            if (key == name)
                return value;
        }
        // A variant lacking this attribute yields an empty text, so its row label keeps the same
        // number of parts as the others.
        return QString();
    };

    VariantGrid grid;
    grid.rowTitle =
        rowNames.isEmpty() ? QStringLiteral("Variante") : rowNames.join(QStringLiteral(" y "));
    grid.columnTitle = columnName.isEmpty() ? QStringLiteral("Existencia") : columnName;
    for (std::size_t i = 0; i < group.size(); ++i) {
        const Product *product = group[i];
        QString row;
        if (rowNames.isEmpty()) {
            row = product->name;
        } else {
            QStringList values;
            for (const QString &name : std::as_const(rowNames))
                values.append(valueOf(variantes[i], name));
            row = values.join(QStringLiteral(" · "));
        }
        // Without a column attribute the products share one column whose label is empty.
        const QString column = columnName.isEmpty() ? QString() : valueOf(variantes[i], columnName);
        if (!grid.rowLabels.contains(row))
            grid.rowLabels.append(row);
        if (!grid.columnLabels.contains(column))
            grid.columnLabels.append(column);
        const QString key = cellKey(row, column);
        // When two products have the same row and column, the first in the group keeps the cell.
        if (!grid.cells.contains(key))
            grid.cells.insert(key, product);
    }
    return grid;
}
