/*
 * Shows a long run of entries through a few reused widgets. The scroll bar's value is the single
 * source of position: updateRange() sets how far it may go, and layoutCells() turns it into a
 * range of indexes, places a cell for each and keeps cells that fell out as spares. Setters,
 * resizing and scrolling all end in layoutCells(); a flag says whether cells already in view must
 * be filled again or just moved. Whatever alters the content's size calls updateRange() first,
 * because a shorter range may pull the scroll value back.
 */
#include "app/widgets/pos/catalogue_grid.h"

#include <cmath>

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>

CatalogueGrid::CatalogueGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(48);
}

void CatalogueGrid::reset(Delegate delegate)
{
    // Later: a cell may be the one whose tap led here.
    for (const auto &[index, cell] : m_built) {
        cell->hide();
        cell->deleteLater();
    }
    m_built.clear();
    for (QWidget *cell : m_spare)
        cell->deleteLater();
    m_spare.clear();
    m_delegate = std::move(delegate);
}

// The delegate passed is taken only when the form changes or none is set yet; otherwise the
// existing cells stay and are resized and bound again.
void CatalogueGrid::setGrid(const int columns, const double aspect, Delegate delegate)
{
    const bool formChanged = !m_grid;
    if (!formChanged && m_delegate.create && m_columns == qMax(1, columns) && m_aspect == aspect)
        return;
    m_grid = true;
    // At least one column, since the row arithmetic divides by it.
    m_columns = qMax(1, columns);
    m_aspect = aspect > 0 ? aspect : 1;
    if (formChanged || !m_delegate.create)
        reset(std::move(delegate));
    updateRange();
    layoutCells(true);
}

void CatalogueGrid::setList(const int rowHeight, Delegate delegate)
{
    const bool formChanged = m_grid;
    if (!formChanged && m_delegate.create && m_listRowHeight == qMax(1, rowHeight))
        return;
    m_grid = false;
    m_listRowHeight = qMax(1, rowHeight);
    if (formChanged || !m_delegate.create)
        reset(std::move(delegate));
    updateRange();
    layoutCells(true);
}

void CatalogueGrid::setMargins(const int horizontal, const int top, const int bottom)
{
    if (m_hMargin == horizontal && m_top == top && m_bottom == bottom)
        return;
    m_hMargin = horizontal;
    m_top = top;
    m_bottom = bottom;
    updateRange();
    // Margins move the cells but not their contents, so only those new in view are bound.
    layoutCells(false);
}

void CatalogueGrid::setSpacing(const int spacing)
{
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    updateRange();
    layoutCells(false);
}

// Binds again even for an equal count, as the entries behind it may be different ones.
void CatalogueGrid::setCount(const int count)
{
    m_count = qMax(0, count);
    updateRange();
    layoutCells(true);
}

void CatalogueGrid::grow(const int count)
{
    if (count == m_count)
        return;
    m_count = qMax(0, count);
    updateRange();
    layoutCells(false);
}

void CatalogueGrid::rebind()
{
    layoutCells(true);
}

void CatalogueGrid::scrollToTop()
{
    verticalScrollBar()->setValue(0);
}

QWidget *CatalogueGrid::cellFor(const int index) const
{
    const auto found = m_built.find(index);
    return found == m_built.end() ? nullptr : found->second;
}

std::vector<std::pair<int, QWidget *>> CatalogueGrid::builtCells() const
{
    return {m_built.begin(), m_built.end()};
}

// With a viewport of 400, margins of 16, spacing of 12 and two columns, each cell gets (368 - 12)
// / 2 = 178. The width is rounded down so that a row can't run past the right margin.
QSize CatalogueGrid::cellSize() const
{
    const int width = qMax(0, viewport()->width() - 2 * m_hMargin);
    if (!m_grid)
        return QSize(width, m_listRowHeight);
    const double cellWidth = (width - m_spacing * (m_columns - 1)) / double(m_columns);
    return QSize(qMax(0, int(std::floor(cellWidth))),
                 qMax(1, int(std::lround(cellWidth / m_aspect))));
}

int CatalogueGrid::rowHeight() const
{
    return cellSize().height() + m_spacing;
}

int CatalogueGrid::rowCount() const
{
    const int perRow = columns();
    // Rounds up, so a part-filled last row counts: 5 entries in 2 columns make 3 rows.
    return (m_count + perRow - 1) / perRow;
}

void CatalogueGrid::updateRange()
{
    const int rows = rowCount();
    // Each row brings the spacing below it, and the last one's is taken off: 3 rows of 178 + 12
    // with a bottom margin of 16 give 570 - 12 + 16 = 574. In a viewport of 500 the bar then runs
    // from 0 to 74.
    const int content = rows == 0 ? 0 : m_top + rows * rowHeight() - m_spacing + m_bottom;
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, qMax(0, content - viewport()->height()));
}

void CatalogueGrid::layoutCells(const bool rebindAll)
{
    if (!m_delegate.create || !m_delegate.bind)
        return;
    const QSize cell = cellSize();
    const int step = rowHeight();
    const int offset = verticalScrollBar()->value();
    const int perRow = columns();
    // Scrolled to 400 with rows of 190, no top margin and a viewport of 500, the first row is 400
    // / 190 = 2 and the last 900 / 190 = 4; with two columns that is indexes 4 to 9, if there are
    // that many.
    const int firstRow = qMax(0, (offset - m_top) / qMax(1, step));
    const int lastRow =
        qMin(rowCount() - 1, (offset - m_top + viewport()->height()) / qMax(1, step));
    const int first = firstRow * perRow;
    // With no row to show, -1 sends every built cell to the spares and skips the loop that places
    // cells.
    const int last = lastRow < firstRow ? -1 : qMin(m_count - 1, (lastRow + 1) * perRow - 1);

    // Cells that left the range wait to be given another index.
    for (auto it = m_built.begin(); it != m_built.end();) {
        if (it->first < first || it->first > last) {
            it->second->hide();
            m_spare.push_back(it->second);
            it = m_built.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = first; index <= last; ++index) {
        QWidget *widget = nullptr;
        bool bind = rebindAll;
        if (const auto found = m_built.find(index); found != m_built.end()) {
            widget = found->second;
        } else {
            // A spare cell still holds the entry it showed before, so it is bound whatever the
            // caller asked.
            bind = true;
            if (!m_spare.empty()) {
                widget = m_spare.back();
                m_spare.pop_back();
            } else {
                widget = m_delegate.create();
                widget->setParent(viewport());
            }
            m_built.emplace(index, widget);
        }
        const int row = index / perRow;
        const int column = index % perRow;
        const int x = m_hMargin + column * (cell.width() + m_spacing);
        const int y = m_top + row * step - offset;
        // Placed before binding, so bind finds the cell at its final size.
        widget->setGeometry(x, y, cell.width(), cell.height());
        if (bind)
            m_delegate.bind(widget, index);
        widget->show();
    }
    // Keep a few spare cells for the next scroll; let the rest go.
    while (m_spare.size() > std::size_t(perRow * 2)) {
        m_spare.back()->deleteLater();
        m_spare.pop_back();
    }
}

void CatalogueGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
    layoutCells(false);
}

void CatalogueGrid::scrollContentsBy(int, int)
{
    // The distances aren't needed: each cell is placed anew from the bar's value.
    layoutCells(false);
}

bool CatalogueGrid::viewportEvent(QEvent *event)
{
    // The cells paint themselves; the viewport has nothing of its own.
    if (event->type() == QEvent::Paint)
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}
