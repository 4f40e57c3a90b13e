#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include "app/widgets/common/kit_surface.h"
#include "app/widgets/ui/app_action.h"
#include "app/widgets/ui/data_column_def.h"
#include "app/widgets/ui/data_list_model.h"
#include "app/widgets/ui/data_list_selection.h"

class DataListCanvas;
class EmptyStateWidget;
class KitLabel;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// What a screen passes with its rows besides the columns.
template <typename T> struct DataListOptions
{
    std::function<void(const T &)> onTap;
    // An action button at the end of each row.
    std::function<std::optional<AppAction>(const T &)> trailing;
    std::function<bool(const T &)> isHighlighted;
    bool loading = false;
    // Pull-to-refresh; without it, the synchronisation of the state tree.
    std::function<QCoro::Task<void>()> onRefresh;
    std::function<QString(const T &)> selectionKey;
    // The bulk bar's actions for the selected rows (in list order) and the callback that ends
    // the selection. Selection exists only with both this and `selectionKey`.
    std::function<QList<QWidget *>(const QList<T> &selected, const std::function<void()> &clear)>
        bulkActions;
};

// The one list the record screens are made of: a table on wide windows, cards on compact
// ones, with loading and empty states, pull-to-refresh and multi-selection with bulk actions.
// The screen hands it new rows whenever its data changes; the selection survives.
class DataListView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataListView)

public:
    // `empty` is shown when there are no rows; the list owns it.
    explicit DataListView(EmptyStateWidget *empty, QWidget *parent = nullptr);
    ~DataListView() override;

    // New inputs.
    template <typename T>
    void setItems(QList<T> items, QList<DataColumnDef<T>> columns, DataListOptions<T> options = {});

    // Cards instead of the table also while the list itself is narrower than `width` (a list
    // in a side sheet of a wide window has no room for its columns); 0: by the window only.
    void setCardsBelow(int width);

    // A bar above the rows that does not scroll; owned by the list.
    void setHeader(QWidget *header);
    // A new empty state (a search changes its message); the list owns it.
    void setEmptyState(EmptyStateWidget *empty);
    EmptyStateWidget *emptyState() const { return m_empty; }

    const DataListModel &model() const { return m_model; }
    const DataListSelection &selection() const { return m_selection; }
    DataListCanvas *canvas() const { return m_canvas; }
    bool showsSpinner() const;
    bool showsEmpty() const;
    bool showsRows() const;
    // Compact windows with a selectable list: the line above the cards.
    QWidget *selectHeader() const { return m_selectHeader; }
    QString selectHeaderText() const;
    QPushButton *selectHeaderButton() const { return m_selectButton; }
    QWidget *bulkBar() const { return m_bulkBar; }
    bool bulkBarShown() const { return m_bulkShown; }
    QString bulkCountText() const;
    QWidget *bulkCloseButton() const { return m_bulkClose; }

    // Runs the refresh as pull-to-refresh does; completes when it has.
    QCoro::Task<void> refresh();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Callbacks
    {
        std::function<void(int)> onTap;
        std::function<std::optional<AppAction>(int)> trailing;
        std::function<QList<QWidget *>(const QList<int> &, const std::function<void()> &)> bulk;
        std::function<QCoro::Task<void>()> onRefresh;
    };

    void apply(DataListModel model, Callbacks callbacks, bool loading);
    void refreshState();
    bool showsCards() const;
    void rebuildBulkBar();
    void placeBulkBar();
    void toggle(int row);
    void tapRow(int row);
    void longPressRow(int row);
    void clearSelection();
    QCoro::Task<void> runRefresh();

    DataListModel m_model;
    Callbacks m_callbacks;
    DataListSelection m_selection;
    bool m_loading = false;
    int m_cardsBelow = 0;
    bool m_refreshRunning = false;
    QVBoxLayout *m_column;
    QWidget *m_headerBox;
    QVBoxLayout *m_headerLayout;
    QWidget *m_selectHeader;
    KitLabel *m_selectText;
    QPushButton *m_selectButton;
    QStackedLayout *m_stack;
    QWidget *m_spinnerPage;
    EmptyStateWidget *m_empty;
    DataListCanvas *m_canvas;
    KitSurface *m_bulkBar;
    QHBoxLayout *m_bulkRow;
    KitLabel *m_bulkCount;
    QWidget *m_bulkClose;
    QList<QPointer<QWidget>> m_bulkActions;
    QGraphicsOpacityEffect *m_bulkOpacity;
    bool m_bulkShown = false;
};

template <typename T>
void DataListView::setItems(QList<T> items, QList<DataColumnDef<T>> columns,
                            DataListOptions<T> options)
{
    const bool selectable = bool(options.selectionKey) && bool(options.bulkActions);
    auto rows = std::make_shared<const QList<T>>(items);
    DataListModel model =
        DataListModel::of<T>(std::move(items), columns, selectable ? options.selectionKey : nullptr,
                             options.isHighlighted);
    Callbacks callbacks;
    if (options.onTap)
        callbacks.onTap = [rows, onTap = options.onTap](const int row) { onTap(rows->at(row)); };
    if (options.trailing)
        callbacks.trailing = [rows, trailing = options.trailing](const int row) {
            return trailing(rows->at(row));
        };
    if (selectable)
        callbacks.bulk = [rows, bulk = options.bulkActions](const QList<int> &picked,
                                                            const std::function<void()> &clear) {
            QList<T> selected;
            selected.reserve(picked.size());
            for (const int row : picked)
                selected.append(rows->at(row));
            return bulk(selected, clear);
        };
    callbacks.onRefresh = options.onRefresh;
    apply(std::move(model), std::move(callbacks), options.loading);
}
