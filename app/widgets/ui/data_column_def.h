#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QPixmap>
#include <QString>

#include "app/widgets/common/app_icons.h"
#include "app/widgets/ui/app_badge_variant.h"

// The colour of a cell's text.
enum class DataCellTone { normal, muted, warning, destructive };

// One piece of a cell drawn as several texts, each in its own colour.
struct DataCellRun
{
    QString text;
    DataCellTone tone = DataCellTone::normal;
};

// A small badge drawn after a cell's text ("Inactivo").
struct DataCellTag
{
    QString text;
    AppBadgeVariant variant = AppBadgeVariant::secondary;
};

// How a cell is drawn besides its text; every part optional.
struct DataCellLook
{
    std::optional<DataCellTag> tag;
    // A smaller muted line under the text (columns marked `twoLines`), monospaced when asked.
    QString subtitle;
    bool subtitleMono = false;
    // The text drawn as a badge of this tone.
    std::optional<AppBadgeVariant> badge;
    // A muted icon before the text.
    std::optional<AppIconName> icon;
    // A square picture before the text (columns marked `thumbnail`); a null pixmap draws
    // `placeholder` instead when one is given.
    QPixmap image;
    std::optional<AppIconName> placeholder;
    // Texts drawn one after another instead of the text (the text stays the cell's value).
    QList<DataCellRun> runs;
    DataCellTone tone = DataCellTone::normal;
    bool mono = false;
};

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
    // Optional: how the cell is drawn, asked for only while its row is on screen.
    std::function<DataCellLook(const T &)> look{};
    // Rows are tall enough for a subtitle line under this column's text.
    bool twoLines = false;
    // Rows are tall enough for this column's picture.
    bool thumbnail = false;
};
