#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QAbstractScrollArea>

// A scrolling grid or list of catalogue cells that builds only the cells in view: cells that
// scroll out are given to the indexes that scroll in, so 100,000 entries cost a screenful of
// widgets.
class CatalogueGrid final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CatalogueGrid)

public:
    struct Delegate
    {
        std::function<QWidget *()> create;
        // Shows entry `index` in `cell` (a cell made by `create`).
        std::function<void(QWidget *cell, int index)> bind;
    };

    explicit CatalogueGrid(QWidget *parent = nullptr);

    // Grid form: `columns` per row, cells `aspect` times as wide as high. List form: one cell
    // per row of `rowHeight`. A change of form or delegate drops the cells built so far.
    void setGrid(int columns, double aspect, Delegate delegate);
    void setList(int rowHeight, Delegate delegate);
    void setMargins(int horizontal, int top, int bottom);
    void setSpacing(int spacing);

    // A new number of entries; every cell in view is bound again.
    void setCount(int count);
    // More entries after the ones there were, which stay as they were: only cells new in view
    // are bound.
    void grow(int count);
    // The entries changed in place: every cell in view is bound again.
    void rebind();
    void scrollToTop();

    int count() const { return m_count; }
    bool isGrid() const { return m_grid; }
    int columns() const { return m_grid ? m_columns : 1; }
    // The cell showing `index`, or null when it is not built.
    QWidget *cellFor(int index) const;
    // Built cells by index, in index order.
    std::vector<std::pair<int, QWidget *>> builtCells() const;
    QSize cellSize() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void reset(Delegate delegate);
    int rowHeight() const;
    int rowCount() const;
    void updateRange();
    void layoutCells(bool rebindAll);

    Delegate m_delegate;
    bool m_grid = true;
    int m_columns = 2;
    double m_aspect = 1;
    int m_listRowHeight = 64;
    int m_hMargin = 16;
    int m_top = 0;
    int m_bottom = 16;
    int m_spacing = 12;
    int m_count = 0;
    std::map<int, QWidget *> m_built;
    std::vector<QWidget *> m_spare;
};
