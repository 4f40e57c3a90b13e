/*
 * Answers questions about all columns or all rows of a model, each with a fresh pass over the
 * lists.
 */
#include "app/widgets/ui/data_list_model.h"

#include <algorithm>

#include <QSet>

int DataListModel::totalFlex() const
{
    int total = 0;
    for (const Column &column : m_columns)
        total += column.flex;
    // Without columns the sum is 0; the floor of 1 keeps the total usable as a divisor.
    return std::max(1, total);
}

QList<int> DataListModel::rowsWithKeys(const QStringList &keys) const
{
    QList<int> rows;
    if (keys.isEmpty())
        return rows;
    // The set spares a search through `keys` for each row. Rows sharing a wanted key are all
    // returned.
    const QSet<QString> wanted(keys.cbegin(), keys.cend());
    for (int row = 0; row < m_rowKeys.size(); ++row) {
        if (wanted.contains(m_rowKeys.at(row)))
            rows.append(row);
    }
    return rows;
}

bool DataListModel::hasTwoLines() const
{
    return std::any_of(m_columns.cbegin(), m_columns.cend(),
                       [](const Column &column) { return column.twoLines; });
}

bool DataListModel::hasThumbnail() const
{
    return std::any_of(m_columns.cbegin(), m_columns.cend(),
                       [](const Column &column) { return column.thumbnail; });
}
