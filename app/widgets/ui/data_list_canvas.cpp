/*
 * Lays out a list of rows as a table or as compact cards, and turns mouse input into taps, long
 * presses, checks and pull-to-refresh. No row has a widget: positions are computed on demand from
 * `rowPitch()`, `contentTop()` and the scroll value, and `hitTest` runs the same arithmetic
 * backwards. Whatever changes those heights must call `updateScrollRange()` before repainting. A
 * press stores its hit, a long move clears it, and the release acts on what is left.
 */
#include "app/widgets/ui/data_list_canvas.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QScrollBar>

#include "app/theme/app_theme.h"
#include "app/widgets/ui/app_scaffold.h"

namespace {

constexpr int kCardGap = 8;

} // namespace

DataListCanvas::DataListCanvas(const DataListModel &model, const DataListSelection &selection,
                               QWidget *parent)
    : QAbstractScrollArea(parent), m_model(model), m_selection(selection)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(false);
    // The clock starts with the widget, so rows that arrive within `kEntranceMs` still get their
    // entrance.
    m_entrance.start();
    m_entranceTick.setInterval(16);
    connect(&m_entranceTick, &QTimer::timeout, this, [this] {
        // The repaint below also runs on the tick that stops the timer, so the last frame shows
        // the finished state.
        if (m_entrance.elapsed() > kEntranceMs)
            m_entranceTick.stop();
        viewport()->update();
    });
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        // A move may have cleared the hit. Setting the flag before the signal keeps the coming
        // release from counting as a tap too.
        if (m_pressHit.row < 0 || m_pressHit.zone != Zone::row)
            return;
        m_longPressFired = true;
        emit rowLongPressed(m_pressHit.row);
    });
    m_spin.setInterval(16);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 8) % 360;
        // Only the strip at the top turns, so the rows aren't repainted 60 times a second.
        viewport()->update(0, 0, viewport()->width(), kRefreshSpace + m_topInset);
    });
}

void DataListCanvas::setCompact(const bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    // Cards and table rows differ in pitch, and only the table has a header, so the scroll range
    // changes with the mode.
    updateScrollRange();
    viewport()->update();
}

void DataListCanvas::setTopInset(const int inset)
{
    if (m_topInset == inset)
        return;
    m_topInset = inset;
    updateScrollRange();
    viewport()->update();
}

void DataListCanvas::setTrailing(std::function<std::optional<AppAction>(int)> trailing)
{
    m_trailing = std::move(trailing);
    viewport()->update();
}

void DataListCanvas::restartEntrance()
{
    m_entrance.restart();
    if (m_compact)
        m_entranceTick.start();
}

void DataListCanvas::setRefreshing(const bool refreshing)
{
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    if (refreshing)
        m_spin.start();
    else
        m_spin.stop();
    // `contentTop()` gains or loses `kRefreshSpace` with this flag, which moves the rows and
    // changes the range.
    updateScrollRange();
    viewport()->update();
}

void DataListCanvas::modelChanged()
{
    updateScrollRange();
    // Ticks only when the rows came in time for the entrance; later changes appear at once.
    if (m_compact && m_entrance.elapsed() < kEntranceMs)
        m_entranceTick.start();
    viewport()->update();
}

int DataListCanvas::lineHeight() const
{
    return AppThemeContext::text(this).bodyMedium.lineHeightPx();
}

int DataListCanvas::detailLineHeight(const int column) const
{
    // A two-line value (a discount under a total) takes its second line inside the card.
    int height = lineHeight();
    if (m_model.columns().at(column).twoLines)
        height += AppThemeContext::text(this).bodySmall.lineHeightPx();
    return height;
}

int DataListCanvas::compactDetailsHeight() const
{
    int height = 0;
    // Starts at 1 because column 0 is the card's title, measured by `cardTitleHeight()`.
    for (int c = 1; c < m_model.columns().size(); ++c) {
        if (m_model.columns().at(c).showInCompact)
            height += kDetailGap + detailLineHeight(c);
    }
    return height;
}

int DataListCanvas::cardTitleHeight() const
{
    int height = lineHeight();
    // `first()` must not be called on an empty list.
    if (m_model.columns().isEmpty())
        return height;
    const auto &first = m_model.columns().first();
    if (first.twoLines)
        height += AppThemeContext::text(this).bodySmall.lineHeightPx();
    if (first.thumbnail)
        height = std::max(height, kThumbSize);
    return height;
}

int DataListCanvas::rowPitch() const
{
    // The distance from one row's top to the next, the same for every row; `hitTest` relies on
    // that to find a row by division. For cards it includes the gap, which `rowRect` takes off
    // again.
    if (m_compact)
        return kRowPadding + cardTitleHeight() + compactDetailsHeight() + kRowPadding + kCardGap;
    int content = lineHeight();
    if (m_model.hasTwoLines())
        content += AppThemeContext::text(this).bodySmall.lineHeightPx();
    if (m_model.hasThumbnail())
        content = std::max(content, kThumbSize);
    // The extra pixel is at the row's top; `checkRect` and `trailingRect` leave it out.
    return 1 + kRowPadding + content + kRowPadding;
}

int DataListCanvas::contentTop() const
{
    // The content follows a pull at half speed: a drag of 80 px lowers it by 40.
    return m_topInset + (m_refreshing ? kRefreshSpace : 0) + m_pull / 2;
}

int DataListCanvas::contentHeight() const
{
    const int rows = m_model.rowCount() * rowPitch();
    // The last row can be scrolled up above the page's floating buttons.
    const int end = std::max(kBottomInset, AppScaffold::floatingInset(this));
    return contentTop() + (m_compact ? 0 : kHeaderHeight) + rows + end;
}

void DataListCanvas::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    // With 1000 px of content in a 600 px viewport the range is 0 to 400; content that fits gives
    // 0. `setRange` also brings a value past the new end back inside.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(rowPitch());
}

void DataListCanvas::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void DataListCanvas::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // Looked up on show, when the widget is in its final place under a parent. Showing can happen
    // many times, and the unique connection keeps the slot from being attached again.
    if (AppScaffold *scaffold = AppScaffold::enclosing(this))
        connect(scaffold, &AppScaffold::floatingInsetChanged, this,
                &DataListCanvas::updateScrollRange, Qt::UniqueConnection);
    updateScrollRange();
}

void DataListCanvas::scrollContentsBy(int, int)
{
    // Positions are derived from the scroll value at each use, so a repaint is enough.
    viewport()->update();
}

QList<int> DataListCanvas::columnWidths(const int tableWidth) const
{
    const bool selectable = m_selection.selectable();
    // A check box takes the place of the 16 px left margin; the other 16 is the right margin.
    int available =
        tableWidth - (selectable ? 4 + kCheckWidth : 16) - 16 - (m_trailing ? kTrailingWidth : 0);
    available = std::max(available, 0);
    QList<int> widths;
    const int total = m_model.totalFlex();
    int used = 0;
    for (int c = 0; c < m_model.columns().size(); ++c) {
        // The last column takes what rounding left over: 100 px at flex 1, 1, 1 with a total of 3
        // gives 33, 33 and 34.
        const int w = c + 1 == m_model.columns().size()
                          ? available - used
                          : available * m_model.columns().at(c).flex / total;
        widths.append(w);
        used += w;
    }
    return widths;
}

QRect DataListCanvas::rowRect(const int row) const
{
    const int g = gutter();
    const int scroll = verticalScrollBar()->value();
    const int width = viewport()->width() - 2 * g;
    if (m_compact) {
        const int y = contentTop() + row * rowPitch() - scroll;
        return QRect(g, y, width, rowPitch() - kCardGap);
    }
    const int y = contentTop() + kHeaderHeight + row * rowPitch() - scroll;
    return QRect(g, y, width, rowPitch());
}

QRect DataListCanvas::checkRect(const int row) const
{
    const QRect box = rowRect(row);
    if (m_compact)
        return QRect(box.right() - 4 - kCheckWidth + 1, box.top(), kCheckWidth, box.height());
    return QRect(box.left() + 4, box.top() + 1, kCheckWidth, box.height() - 1);
}

QRect DataListCanvas::trailingRect(const int row) const
{
    const QRect box = rowRect(row);
    // On cards this shares the right edge with `checkRect`, so `hitTest` never offers both at
    // once.
    if (m_compact)
        return QRect(box.right() - 4 - kTrailingWidth + 1, box.top(), kTrailingWidth, box.height());
    return QRect(box.right() - 16 - kTrailingWidth + 1, box.top() + 1, kTrailingWidth,
                 box.height() - 1);
}

QRect DataListCanvas::selectAllRect() const
{
    // The header moves with the content until it reaches the viewport's top, then stays there.
    const int top = std::max(0, contentTop() - verticalScrollBar()->value());
    return QRect(gutter() + 4, top, kCheckWidth, kHeaderHeight);
}

DataListCanvas::Hit DataListCanvas::hitTest(const QPoint &pos) const
{
    const int n = m_model.rowCount();
    if (n == 0)
        return {};
    if (!m_compact && m_selection.selectable() && selectAllRect().contains(pos))
        return {Zone::selectAll, -1};
    // Tested before the rows, because scrolled rows pass under the header and must not answer
    // there.
    if (!m_compact &&
        pos.y() < std::max(0, contentTop() - verticalScrollBar()->value()) + kHeaderHeight)
        return {};
    const int scroll = verticalScrollBar()->value();
    const int base = contentTop() + (m_compact ? 0 : kHeaderHeight);
    const int offset = pos.y() + scroll - base;
    // Integer division rounds toward zero, so an offset of -5 would otherwise land on row 0.
    if (offset < 0)
        return {};
    const int row = offset / rowPitch();
    // The division also counts the gap below a card; with a pitch of 68, offset 64 gives row 0,
    // but its card is only 60 high, so nothing is hit.
    if (row >= n || !rowRect(row).contains(pos))
        return {};
    const bool showCheck = m_selection.selectable() && (!m_compact || m_selection.selecting());
    // The check and trailing areas lie inside the row, so they are tested before the row itself.
    if (showCheck && checkRect(row).contains(pos))
        return {Zone::check, row};
    if (m_trailing && !(m_compact && m_selection.selecting()) && trailingRect(row).contains(pos))
        return {Zone::trailing, row};
    return {Zone::row, row};
}

void DataListCanvas::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPos = event->position().toPoint();
    // The release acts on this hit and doesn't test the position again.
    m_pressHit = hitTest(*m_pressPos);
    m_longPressFired = false;
    if (m_pressHit.zone == Zone::row)
        m_longPress.start();
    viewport()->update();
}

void DataListCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPos)
        return;
    const int dy = event->position().toPoint().y() - m_pressPos->y();
    // More than 10 px on either axis makes the gesture a drag: no long press, and nothing left to
    // tap.
    if (std::abs(dy) > 10 || std::abs(event->position().toPoint().x() - m_pressPos->x()) > 10) {
        m_longPress.stop();
        m_pressHit = {};
    }
    // Pulling down from the top of the list arms the refresh.
    if (verticalScrollBar()->value() == 0 && !m_refreshing && dy > 0) {
        // The pull changes `contentTop()`, so the range must follow it.
        m_pull = dy;
        updateScrollRange();
        viewport()->update();
    }
}

void DataListCanvas::mouseReleaseEvent(QMouseEvent *)
{
    m_longPress.stop();
    // Copied and cleared before any signal, so a slot finds no press in progress.
    const Hit hit = m_pressHit;
    const bool longPressed = m_longPressFired;
    m_pressPos.reset();
    m_pressHit = {};
    if (m_pull > 0) {
        const bool armed = m_pull >= kPullThreshold;
        // Reset before `refreshRequested`, so the rows are back in place when the refresh starts.
        m_pull = 0;
        updateScrollRange();
        viewport()->update();
        if (armed)
            emit refreshRequested();
        return;
    }
    viewport()->update();
    if (longPressed)
        return;
    switch (hit.zone) {
    case Zone::row:
        emit rowTapped(hit.row);
        break;
    case Zone::check:
        emit checkPressed(hit.row);
        break;
    case Zone::selectAll:
        emit selectAllPressed();
        break;
    case Zone::trailing:
        if (m_trailing) {
            // The action is asked for again here; a row may have none, or one without a handler.
            if (const auto action = m_trailing(hit.row); action && action->onPressed)
                action->onPressed();
        }
        break;
    case Zone::none:
        break;
    }
}
