#pragma once

#include <functional>

#include <QScrollArea>

#include "app/widgets/pos/variant_grid.h"

class QAbstractButton;

// The matrix of a model's combinations: one line per row label, one 72-pixel cell per column
// label showing the combination's stock. Empty cells show "—" and are disabled; a combination
// without stock is disabled unless the business sells without stock. Scrolls sideways.
class VariantMatrix final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VariantMatrix)

public:
    static constexpr int kLabelWidth = 104;
    static constexpr int kCellWidth = 72;

    VariantMatrix(VariantGrid grid, bool allowSaleWithoutStock,
                  std::function<void(const Product &)> onChoose, QWidget *parent = nullptr);

    const VariantGrid &grid() const { return m_grid; }
    // The cell of a row and column label; null when there is no such pair.
    QAbstractButton *cell(const QString &row, const QString &column) const;
    // The header text of column `index`.
    QString columnHeader(int index) const;

private:
    QAbstractButton *_cell(const Product *product);

    VariantGrid m_grid;
    bool m_allowSaleWithoutStock;
    std::function<void(const Product &)> m_onChoose;
    QHash<QString, QAbstractButton *> m_cells;
    QStringList m_headers;
};
