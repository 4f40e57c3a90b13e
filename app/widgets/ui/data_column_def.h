#pragma once

#include <functional>

#include <QString>

// One column of a data list: its title in the table header (and the label of the detail line
// of compact cards) and the text of its cell for a row.
template <typename T> struct DataColumnDef
{
    QString label;
    std::function<QString(const T &)> cell;
    int flex = 1;
    bool numeric = false;
    // Shown as a detail line of compact cards (the first column is always the card's title).
    bool showInCompact = true;
};
