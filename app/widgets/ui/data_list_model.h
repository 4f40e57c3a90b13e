#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "app/widgets/ui/app_action.h"
#include "app/widgets/ui/data_column_def.h"

class QWidget;

// The rows of a data list with the row type erased: cells are asked for only when a row is on
// screen, so a list of any length costs one pass for its keys at most.
class DataListModel final
{
public:
    struct Column
    {
        QString label;
        int flex = 1;
        bool numeric = false;
        bool showInCompact = true;
        bool hasLook = false;
        bool twoLines = false;
        bool thumbnail = false;
    };

    using BulkActions =
        std::function<QList<QWidget *>(const QList<int> &rows, const std::function<void()> &clear)>;

    DataListModel() = default;

    // Builds the model over a copy of `items`; the callbacks receive the row's item.
    template <typename T>
    static DataListModel of(QList<T> items, const QList<DataColumnDef<T>> &columns,
                            std::function<QString(const T &)> selectionKey = {},
                            std::function<bool(const T &)> isHighlighted = {});

    int rowCount() const { return m_rowCount; }
    const QList<Column> &columns() const { return m_columns; }
    QString cell(int row, int column) const { return m_cell(row, column); }
    // The drawn form of a cell; the default look for columns without one.
    DataCellLook look(int row, int column) const
    {
        return m_look ? m_look(row, column) : DataCellLook{};
    }
    // Whether any column asks for a subtitle line or a picture.
    bool hasTwoLines() const;
    bool hasThumbnail() const;
    bool hasKeys() const { return bool(m_key); }
    // Every row's key, in list order (empty without a key function).
    const QStringList &rowKeys() const { return m_rowKeys; }
    bool isHighlighted(int row) const { return m_highlighted && m_highlighted(row); }
    int totalFlex() const;
    // Rows whose key is in `keys`, in list order.
    QList<int> rowsWithKeys(const QStringList &keys) const;

private:
    int m_rowCount = 0;
    QList<Column> m_columns;
    std::function<QString(int, int)> m_cell;
    std::function<DataCellLook(int, int)> m_look;
    std::function<QString(int)> m_key;
    std::function<bool(int)> m_highlighted;
    QStringList m_rowKeys;
};

template <typename T>
DataListModel DataListModel::of(QList<T> items, const QList<DataColumnDef<T>> &columns,
                                std::function<QString(const T &)> selectionKey,
                                std::function<bool(const T &)> isHighlighted)
{
    auto rows = std::make_shared<const QList<T>>(std::move(items));
    DataListModel model;
    model.m_rowCount = int(rows->size());
    QList<std::function<QString(const T &)>> cells;
    QList<std::function<DataCellLook(const T &)>> looks;
    bool anyLook = false;
    for (const DataColumnDef<T> &column : columns) {
        model.m_columns.append(Column{column.label, std::max(1, column.flex), column.numeric,
                                      column.showInCompact, bool(column.look), column.twoLines,
                                      column.thumbnail});
        cells.append(column.cell);
        looks.append(column.look);
        anyLook = anyLook || bool(column.look);
    }
    model.m_cell = [rows, cells](const int row, const int column) {
        const auto &cell = cells.at(column);
        return cell ? cell(rows->at(row)) : QString();
    };
    if (anyLook)
        model.m_look = [rows, looks](const int row, const int column) {
            const auto &look = looks.at(column);
            return look ? look(rows->at(row)) : DataCellLook{};
        };
    if (selectionKey) {
        model.m_key = [rows, selectionKey](const int row) { return selectionKey(rows->at(row)); };
        model.m_rowKeys.reserve(rows->size());
        for (const T &item : *rows)
            model.m_rowKeys.append(selectionKey(item));
    }
    if (isHighlighted)
        model.m_highlighted = [rows, isHighlighted](const int row) {
            return isHighlighted(rows->at(row));
        };
    return model;
}
