#pragma once

#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

struct Product;

// Products grouped for the card grid when variants are on: a product without a model is a group
// of its own; the active products of one model share the group that the first of them opens,
// at its place; an inactive product with a model is left out. Groups hold indexes into
// `products`.
std::vector<std::vector<int>> groupVariantsByModel(const std::vector<Product> &products,
                                                   const std::vector<int> &filtered);

// The matrix of a model's combinations: rows by every attribute but the last, columns by the
// last one.
struct VariantGrid
{
    QString rowTitle;
    QString columnTitle;
    QStringList rowLabels;
    QStringList columnLabels;
    QHash<QString, const Product *> cells;

    static VariantGrid from(const std::vector<const Product *> &group);
    static QString cellKey(const QString &row, const QString &column);
    // The product of a cell; null for an empty cell.
    const Product *cell(const QString &row, const QString &column) const;
};
