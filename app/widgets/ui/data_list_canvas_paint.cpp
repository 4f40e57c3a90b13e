/*
 * Draws the visible part of a data list onto the viewport: first the pull ring, then, if there are
 * rows, either cards or a table. Both layouts turn the scroll bar's value into a first and last
 * row, keep that pair in m_painted, and place things by rowRect, checkRect and trailingRect. Cells
 * of columns with a look go through paintCell, the others are one line of text through drawElided.
 * Texts laid out there stay in m_shaped and are used again by later paints.
 */
#include "app/widgets/ui/data_list_canvas.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "app/theme/app_theme.h"
#include "app/widgets/common/hairline.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/ui/app_motion.h"

namespace {

// Shared by the table's card, its header and the compact cards. The fill of the last table row
// uses one less, because it lies one pixel inside the border.
constexpr double kRadius = 14;
constexpr int kBadgeHeight = 22;
constexpr int kRunGap = 12;

// There is no default label, so compilers can warn about a tone added without a case. normal
// leaves the switch and shares the final return.
QColor dataCellToneColor(const DataCellTone tone, const AppColors &k)
{
    switch (tone) {
    case DataCellTone::muted:
        return k.mutedForeground;
    case DataCellTone::warning:
        return k.warning;
    case DataCellTone::destructive:
        return k.destructive;
    case DataCellTone::normal:
        break;
    }
    return k.foreground;
}

// Lays a translucent colour over a backdrop, channel by channel: at alpha 0.5, 0.2 over 0.6 gives
// 0.1 + 0.3 = 0.4. The result takes the backdrop's alpha, so it is opaque whenever the backdrop
// is.
QColor blend(const QColor &top, const QColor &bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a), bottom.alphaF());
}

} // namespace

void DataListCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // Comes before the check for rows, so an empty list shows the ring too. Rows are painted later
    // and cover it where they overlap.
    if (m_pull > 0 || m_refreshing)
        paintPull(painter);
    if (m_model.rowCount() == 0) {
        // Last before first means no rows. Without this reset paintedRows() would still answer the
        // range of the list shown before.
        m_painted = {0, -1};
        return;
    }
    if (m_compact)
        paintCards(painter);
    else
        paintTable(painter);
}

void DataListCanvas::paintPull(QPainter &painter)
{
    const AppColors &k = AppThemeContext::colors(this);
    const QRectF ring(viewport()->width() / 2.0 - 12, m_topInset + 18, 24, 24);
    QPen pen(k.primary, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The ring takes its turning form as soon as the pull reaches the threshold, even while no
    // refresh is running yet.
    if (m_refreshing || m_pull >= kPullThreshold) {
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // minus sign makes the three-quarter arc turn clockwise as m_spinAngle grows.
        painter.drawArc(ring, -m_spinAngle * 16, 270 * 16);
        return;
    }
    // The arc grows clockwise from twelve o'clock: a pull of 25 out of 100 gives 0.25, hence a
    // span of -1440 sixteenths, a quarter turn.
    const double fraction = std::min(1.0, m_pull / double(kPullThreshold));
    painter.drawArc(ring, 90 * 16, -int(fraction * 360 * 16));
}

void DataListCanvas::paintCheck(QPainter &painter, const QRect &box,
                                const DataListSelection::CheckState state)
{
    const AppColors &k = AppThemeContext::colors(this);
    // The mark is 16 pixels wide whatever the size of the box, so one routine serves the rows, the
    // cards and the header.
    const QRectF mark(box.center().x() - 8, box.center().y() - 8, 16, 16);
    painter.save();
    if (state == DataListSelection::CheckState::unchecked) {
        painter.setPen(QPen(k.input, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(mark, 4, 4);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(k.primary);
        painter.drawRoundedRect(mark, 4, 4);
        QPen pen(k.primaryForeground, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        if (state == DataListSelection::CheckState::checked) {
            QPainterPath tick;
            // Measured from the mark's corner, the tick runs from (4, 8) down to (7, 11) and up to
            // (12, 5).
            tick.moveTo(mark.left() + 4, mark.center().y());
            tick.lineTo(mark.left() + 7, mark.center().y() + 3);
            tick.lineTo(mark.right() - 4, mark.top() + 5);
            painter.drawPath(tick);
        } else {
            // A state that is neither unchecked nor checked gets a dash on the filled mark.
            painter.drawLine(QPointF(mark.left() + 4, mark.center().y()),
                             QPointF(mark.right() - 4, mark.center().y()));
        }
    }
    painter.restore();
}

void DataListCanvas::paintTrailing(QPainter &painter, const QRect &box, const int row)
{
    if (!m_trailing)
        return;
    // The callback runs for each row painted, on every paint, so it has to be quick. An empty
    // answer leaves the slot blank; an action without onPressed is drawn in its disabled look.
    const auto action = m_trailing(row);
    if (!action)
        return;
    const AppColors &k = AppThemeContext::colors(this);
    const QRect iconBox(box.center().x() - 10, box.center().y() - 10, 20, 20);
    action->icon.paint(&painter, iconBox, Qt::AlignCenter,
                       action->onPressed ? QIcon::Normal : QIcon::Disabled);
    Q_UNUSED(k)
}

void DataListCanvas::paintTable(QPainter &painter)
{
    const AppColors &k = AppThemeContext::colors(this);
    const AppTextTheme &text = AppThemeContext::text(this);
    const int n = m_model.rowCount();
    const int scroll = verticalScrollBar()->value();
    const int g = gutter();
    const int width = viewport()->width() - 2 * g;
    const int pitch = rowPitch();
    const int tableTop = contentTop() - scroll;
    const int tableBottom = tableTop + kHeaderHeight + n * pitch;
    const bool selectable = m_selection.selectable();
    const QList<int> widths = columnWidths(width);
    // Where the first column starts: 44 pixels in with check boxes, 16 without. Rows add it to
    // box.left() and the header adds it to g, so the two line up only while a row's box starts at
    // the gutter.
    const int left = selectable ? 4 + kCheckWidth : 16;

    // The card, only its visible part (a list can be millions of pixels tall).
    const int visibleTop = std::max(tableTop, -20);
    // The margin of 20 is larger than the corner radius of 14, so a card cut at the viewport's
    // edge does not show false round corners. A card reaching from -5000 to 90000 in a viewport of
    // 800 is drawn from -20 to 820.
    const int visibleBottom = std::min(tableBottom, viewport()->height() + 20);
    QPainterPath card;
    card.addRoundedRect(
        QRectF(g + 0.5, visibleTop + 0.5, width - 1, visibleBottom - visibleTop - 1), kRadius,
        kRadius);
    painter.setPen(hairline(k.border));
    painter.setBrush(k.card);
    painter.drawPath(card);

    // With a content top of 0, a pitch of 50 and a scroll of 544, the first row is (544 - 44) / 50
    // = 10. It is counted from the top of the viewport, so rows behind the fixed header are
    // painted as well and then covered.
    const int first = std::max(0, (scroll - contentTop() - kHeaderHeight) / pitch);
    // The header's height is not taken off here, which can only add a row below the lower edge,
    // not lose one.
    const int last = std::min(n - 1, (scroll - contentTop() + viewport()->height()) / pitch);
    m_painted = {first, last};
    const QFont bodyFont = text.bodyMedium.font();
    const QFont firstFont = text.bodyMedium.withWeight(500).font();
    const QFont numericFont = text.bodyMedium.tabular().font();
    for (int row = first; row <= last; ++row) {
        const QRect box = rowRect(row);
        // The separator is the row's own top pixel, which is why the fill and the cells below
        // start at box.top() + 1. It stops one pixel short of the card's border on both sides.
        painter.fillRect(QRect(g + 1, box.top(), width - 2, 1), k.border);
        // Without a key function rowKeys() is empty; value() then answers an empty string where
        // at() would read out of range.
        const bool marked =
            m_selection.isChecked(m_model.rowKeys().value(row)) || m_model.isHighlighted(row);
        // A press on the check box or the trailing action does not tint the row, nor does any
        // press while rows are not tappable.
        const bool pressed = m_pressHit.row == row && m_pressHit.zone == Zone::row && m_tappable;
        if (marked || pressed) {
            QPainterPath fill;
            const QRectF area(g + 1, box.top() + 1, width - 2, box.height() - 1);
            // The last row has to follow the card's round lower corners. Joining the rounded shape
            // with a plain rectangle that ends 14 pixels above the bottom makes the upper corners
            // square again.
            if (row == n - 1) {
                fill.addRoundedRect(area, kRadius - 1, kRadius - 1);
                fill = fill.united([&] {
                    QPainterPath top;
                    top.addRect(area.adjusted(0, 0, 0, -kRadius));
                    return top;
                }());
            } else {
                fill.addRect(area);
            }
            painter.setPen(Qt::NoPen);
            // A marked row keeps its full accent while pressed; the weaker tint is for rows that
            // are only pressed.
            painter.setBrush(marked ? k.accent : AppColors::withOpacity(k.accent, 0.6));
            painter.drawPath(fill);
        }
        if (selectable)
            paintCheck(painter, checkRect(row),
                       m_selection.isChecked(m_model.rowKeys().value(row))
                           ? DataListSelection::CheckState::checked
                           : DataListSelection::CheckState::unchecked);
        int x = box.left() + left;
        // What is left after the separator and the padding above and below: a box of 64 gives 64 -
        // 1 - 24 = 39.
        const int contentHeight = box.height() - 1 - 2 * kRowPadding;
        for (int c = 0; c < widths.size(); ++c) {
            const auto &column = m_model.columns().at(c);
            const Qt::Alignment align = column.numeric ? Qt::AlignRight : Qt::AlignLeft;
            // A cell with a look gets the whole content height, since it may hold a picture or a
            // second line and centres itself. The 8 pixels taken off its width are the gap to the
            // next column.
            if (column.hasLook) {
                paintCell(painter,
                          QRect(x, box.top() + 1 + kRowPadding, widths.at(c) - 8, contentHeight),
                          row, c, c == 0, align);
                x += widths.at(c);
                continue;
            }
            const QFont &font = column.numeric ? numericFont : (c == 0 ? firstFont : bodyFont);
            painter.setFont(font);
            painter.setPen(k.foreground);
            // The single line is centred by hand: a height of 39 and a line of 20 put it 9 pixels
            // down.
            const QRect cell(x, box.top() + 1 + kRowPadding + (contentHeight - lineHeight()) / 2,
                             widths.at(c) - 8, lineHeight());
            drawElided(painter, cell, align, m_model.cell(row, c));
            x += widths.at(c);
        }
        paintTrailing(painter, trailingRect(row), row);
    }

    // The header stays at the top of the viewport while rows pass under it.
    const int headerTop = std::max(0, tableTop);
    // Once less than a header's height of the table is left in view, the header is dropped, as it
    // would stick out below the card. A table bottom at 30 is less than 44, so nothing is drawn.
    if (headerTop + kHeaderHeight <= tableBottom) {
        QPainterPath header;
        const QRectF hbox(g + 0.5, headerTop + 0.5, width - 1, kHeaderHeight);
        header.addRoundedRect(hbox, kRadius, kRadius);
        // Squares the lower corners, where the header meets the rows, and leaves the upper ones
        // round like the card's.
        QPainterPath bottomHalf;
        bottomHalf.addRect(hbox.adjusted(0, kRadius, 0, 0));
        header = header.united(bottomHalf);
        painter.setPen(Qt::NoPen);
        // Mixed into an opaque colour beforehand: a half transparent brush would let the rows
        // passing underneath show through.
        painter.setBrush(blend(AppColors::withOpacity(k.muted, 0.5), k.card));
        painter.drawPath(header);
        painter.setPen(hairline(k.border));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(header);
        if (selectable)
            paintCheck(painter, selectAllRect(), m_selection.selectAllState(m_model.rowKeys()));
        painter.setFont(text.labelLarge.font());
        painter.setPen(k.mutedForeground);
        int x = g + left;
        for (int c = 0; c < widths.size(); ++c) {
            const auto &column = m_model.columns().at(c);
            const QRect cell(x, headerTop, widths.at(c) - 8, kHeaderHeight);
            painter.drawText(cell,
                             Qt::AlignVCenter | (column.numeric ? Qt::AlignRight : Qt::AlignLeft),
                             QFontMetrics(painter.font())
                                 .elidedText(column.label, Qt::ElideRight, cell.width()));
            x += widths.at(c);
        }
    }
}

void DataListCanvas::paintCards(QPainter &painter)
{
    const AppColors &k = AppThemeContext::colors(this);
    const AppTextTheme &text = AppThemeContext::text(this);
    const int n = m_model.rowCount();
    const int scroll = verticalScrollBar()->value();
    const int pitch = rowPitch();
    // The cards have no header, so only the content top is taken off. Rows above the viewport are
    // skipped without asking the model for their cells.
    const int first = std::max(0, (scroll - contentTop()) / pitch);
    const int last = std::min(n - 1, (scroll - contentTop() + viewport()->height()) / pitch);
    m_painted = {first, last};
    const bool selecting = m_selection.selectable() && m_selection.selecting();
    const double elapsed = double(m_entrance.elapsed());
    const int line = lineHeight();
    const QFont titleFont = text.bodyMedium.withWeight(500).font();
    const QFont labelFont = text.bodySmall.font();
    const QFont valueFont = text.bodyMedium.font();
    const QFont numericFont = text.bodyMedium.tabular().font();
    for (int row = first; row <= last; ++row) {
        QRect box = rowRect(row);
        // Each row has its own value during the first kEntranceMs; after that all cards are simply
        // at 1. A card whose turn has not come is left out altogether.
        const double enter = elapsed < kEntranceMs ? AppMotion::staggerValue(row, elapsed) : 1.0;
        if (enter <= 0)
            continue;
        painter.save();
        painter.setOpacity(enter);
        // The card rises into place as it fades in: at 0.5 it is half opaque and 3 pixels low.
        // Only the drawing moves, not the rectangles from rowRect.
        painter.translate(0, (1 - enter) * 6);
        const bool marked =
            m_selection.isChecked(m_model.rowKeys().value(row)) || m_model.isHighlighted(row);
        const bool pressed = m_pressHit.row == row && m_pressHit.zone == Zone::row && m_tappable;
        painter.setPen(QPen(marked ? k.foreground : k.border, 1));
        painter.setBrush(marked ? k.accent
                                : (pressed ? AppColors::withOpacity(k.accent, 0.6) : k.card));
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        // The slot on the right is kept on every card once a trailing callback is set, even where
        // a row has no action, so texts end at the same place. A card of 360 leaves 360 - 16 - 52
        // = 292 for text.
        const int endWidth = selecting ? 4 + kCheckWidth : (m_trailing ? 4 + kTrailingWidth : 12);
        const int textLeft = box.left() + 16;
        const int textWidth = box.width() - 16 - endWidth;
        int y = box.top() + kRowPadding;
        // The first column is always the title, whatever its showInCompact says; the loop over the
        // details starts at 1.
        if (!m_model.columns().isEmpty() && m_model.columns().first().hasLook) {
            paintCell(painter, QRect(textLeft, y, textWidth, cardTitleHeight()), row, 0, true,
                      Qt::AlignLeft);
        } else {
            painter.setPen(k.foreground);
            painter.setFont(titleFont);
            drawElided(painter, QRect(textLeft, y, textWidth, line), Qt::AlignLeft,
                       m_model.cell(row, 0));
        }
        y += cardTitleHeight();
        for (int c = 1; c < m_model.columns().size(); ++c) {
            const auto &column = m_model.columns().at(c);
            if (!column.showInCompact)
                continue;
            y += kDetailGap;
            painter.setFont(labelFont);
            painter.setPen(k.mutedForeground);
            // The label keeps its full width and the value gets the rest: of 300 pixels, a label
            // of 80 leaves 208 after the gap. A label that takes everything leaves an empty box,
            // in which drawElided draws nothing.
            const int labelWidth = QFontMetrics(labelFont).horizontalAdvance(column.label);
            painter.drawText(QRect(textLeft, y, labelWidth, line), Qt::AlignVCenter, column.label);
            const QFont &font = column.numeric ? numericFont : valueFont;
            const int height = detailLineHeight(c);
            const QRect valueBox(textLeft + labelWidth + 12, y,
                                 std::max(0, textWidth - labelWidth - 12), height);
            if (column.hasLook) {
                // Its first line level with the label, a second line only when it has one.
                const bool second = !m_model.look(row, c).subtitle.isEmpty();
                // With a height of 36 and a line of 20 the box loses 16 pixels at the bottom. In
                // the full box paintCell would centre the lone line and drop it below its label; a
                // thumbnail shrinks along with the box.
                paintCell(painter, valueBox.adjusted(0, 0, 0, second ? 0 : line - height), row, c,
                          false, Qt::AlignRight);
                // The full height counts even when this row has no subtitle, so a detail sits at
                // the same depth in every card.
                y += height;
                continue;
            }
            painter.setFont(font);
            painter.setPen(k.foreground);
            drawElided(painter, valueBox, Qt::AlignRight, m_model.cell(row, c));
            y += height;
        }
        // While selecting, the check box takes the place of the trailing action.
        if (selecting)
            paintCheck(painter, checkRect(row),
                       m_selection.isChecked(m_model.rowKeys().value(row))
                           ? DataListSelection::CheckState::checked
                           : DataListSelection::CheckState::unchecked);
        else
            paintTrailing(painter, trailingRect(row), row);
        painter.restore();
    }
}

// Works from left to right: thumbnail and icon move `left` along, and the content shares what
// remains. A badge wins over runs, and runs win over plain text.
void DataListCanvas::paintCell(QPainter &painter, const QRect &area, const int row,
                               const int column, const bool title, const Qt::Alignment align)
{
    const AppColors &k = AppThemeContext::colors(this);
    const AppTextTheme &text = AppThemeContext::text(this);
    const auto &def = m_model.columns().at(column);
    const DataCellLook look = m_model.look(row, column);
    const QString value = m_model.cell(row, column);
    const int line = lineHeight();
    const int small = text.bodySmall.lineHeightPx();
    int left = area.left();
    // QRect::right() is the last pixel inside, so one is added to get the edge that widths are
    // measured from.
    const int right = area.right() + 1;

    painter.save();
    // Decided by the column, not by the row's image, so texts stay aligned when a row has no
    // picture and shows the muted square.
    if (def.thumbnail) {
        const int size = std::min(kThumbSize, area.height());
        const QRect box(left, area.top() + (area.height() - size) / 2, size, size);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), 6, 6);
        if (!look.image.isNull()) {
            painter.save();
            painter.setClipPath(clip);
            const QPixmap scaled =
                look.image.scaled(box.size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                  Qt::SmoothTransformation);
            // Takes the middle of the enlarged picture, in device pixels. At a ratio of 2 a box of
            // 32 needs 64: an image of 200 by 100 is scaled to 128 by 64, and the source starts at
            // (128 - 64) / 2 = 32.
            const QRectF source((scaled.width() - box.width() * devicePixelRatioF()) / 2,
                                (scaled.height() - box.height() * devicePixelRatioF()) / 2,
                                box.width() * devicePixelRatioF(),
                                box.height() * devicePixelRatioF());
            painter.drawPixmap(QRectF(box), scaled, source);
            painter.restore();
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(k.muted);
            painter.drawPath(clip);
            if (look.placeholder)
                AppIcons::paint(painter, *look.placeholder, QRectF(box).adjusted(7, 7, -7, -7),
                                k.mutedForeground);
        }
        left += size + 10;
    }
    const bool subtitle = !look.subtitle.isEmpty();
    const int block = line + (subtitle ? small : 0);
    // Line and subtitle are centred as one block: 20 + 16 in a height of 39 starts 1 pixel down. A
    // block taller than the area starts at its top and runs over below.
    const int top = area.top() + std::max(0, (area.height() - block) / 2);
    if (look.icon) {
        const int size = 18;
        AppIcons::paint(painter, *look.icon, QRectF(left, top + (line - size) / 2.0, size, size),
                        k.mutedForeground);
        left += size + 8;
    }
    const int width = std::max(0, right - left);
    const QRect first(left, top, width, line);

    if (look.badge) {
        const QFont font = text.labelMedium.font();
        const QFontMetrics metrics(font);
        const QString label = metrics.elidedText(value, Qt::ElideRight, std::max(0, width - 16));
        // Eight pixels of padding on each side: a label of 30 makes a badge of 46. In a narrow
        // cell the label was already cut to leave room for that padding.
        const int badgeWidth = std::min(width, 8 + metrics.horizontalAdvance(label) + 8);
        const int x = (align & Qt::AlignRight) ? right - badgeWidth : left;
        // The half pixel puts the one-pixel outline on pixel centres, and the reduced size keeps
        // it inside the badge's own box.
        const QRectF pill(x + 0.5, top + (line - kBadgeHeight) / 2.0 + 0.5, badgeWidth - 1,
                          kBadgeHeight - 1);
        const AppBadgeTone tone = AppBadgeTone::of(*look.badge, k);
        painter.setPen(QPen(tone.border, 1));
        painter.setBrush(tone.background);
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.setFont(font);
        painter.setPen(tone.foreground);
        painter.drawText(pill.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
    } else if (!look.runs.isEmpty()) {
        const QFont font = text.bodyMedium.font();
        const QFontMetrics metrics(font);
        painter.setFont(font);
        int total = 0;
        for (const DataCellRun &run : look.runs)
            total += metrics.horizontalAdvance(run.text) + kRunGap;
        // The sum counts a gap after the last run too, so it is taken off again: runs of 40 and 60
        // give 124, and drawing starts 112 before the right edge. Runs too wide for the cell start
        // at `left`.
        int x = (align & Qt::AlignRight) ? std::max(left, right - (total - kRunGap)) : left;
        for (const DataCellRun &run : look.runs) {
            const int room = right - x;
            if (room <= 0)
                break;
            // Cut in the middle: the end of a run ("…: 12") is what matters most.
            const QString piece = metrics.elidedText(run.text, Qt::ElideMiddle, room);
            painter.setPen(dataCellToneColor(run.tone, k));
            painter.drawText(QRect(x, top, room, line), Qt::AlignVCenter | Qt::AlignLeft, piece);
            x += metrics.horizontalAdvance(piece) + kRunGap;
        }
    } else {
        AppTextStyle style = text.bodyMedium;
        // The first match wins: a numeric column keeps tabular digits even as a title or with a
        // mono look.
        if (def.numeric)
            style = style.tabular();
        else if (look.mono)
            style = style.mono();
        else if (title)
            style = style.withWeight(500);
        const QFont font = style.font();
        painter.setFont(font);
        painter.setPen(dataCellToneColor(look.tone, k));
        int textWidth = width;
        int tagWidth = 0;
        const QFont tagFont = text.labelSmall.font();
        if (look.tag) {
            // The tag may take at most half the width, so the text is not squeezed out. Of 200
            // pixels, a tag text of 40 takes 52 and leaves 200 - 52 - 8 = 140.
            tagWidth =
                std::min(width / 2, 12 + QFontMetrics(tagFont).horizontalAdvance(look.tag->text));
            textWidth = std::max(0, width - tagWidth - 8);
        }
        const double shownWidth = drawElided(
            painter, QRect(first.left(), first.top(), textWidth, first.height()), align, value);
        if (look.tag) {
            // After the text where it ends: at the end of its box when it is right-aligned.
            const int x = (align & Qt::AlignRight) ? first.left() + textWidth + 8
                                                   : first.left() + int(std::ceil(shownWidth)) + 8;
            const QRectF pill(x + 0.5, top + (line - 20) / 2.0 + 0.5, tagWidth - 1, 19);
            const AppBadgeTone tone = AppBadgeTone::of(look.tag->variant, k);
            painter.setPen(QPen(tone.border, 1));
            painter.setBrush(tone.background);
            painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter.setFont(tagFont);
            painter.setPen(tone.foreground);
            // A tag that was not capped has 4 pixels to spare here (52 - 8 = 44 for a text of 40),
            // so only a capped one is cut.
            painter.drawText(
                pill, Qt::AlignCenter,
                QFontMetrics(tagFont).elidedText(look.tag->text, Qt::ElideRight, tagWidth - 8));
        }
    }
    if (subtitle) {
        const QFont font = look.subtitleMono ? text.bodySmall.mono().font() : text.bodySmall.font();
        painter.setFont(font);
        painter.setPen(k.mutedForeground);
        // Starts at the same `left` as the line above, so it stands under the text and not under
        // the picture or icon.
        drawElided(painter, QRect(left, top + line, width, small), align, look.subtitle);
    }
    painter.restore();
}

double DataListCanvas::drawElided(QPainter &painter, const QRect &box, const Qt::Alignment align,
                                  const QString &text)
{
    if (box.width() <= 0 || text.isEmpty())
        return 0;
    const QFont font = painter.font();
    // Colour and alignment are not part of the key: the pen is applied when drawing, and alignment
    // only moves the position. Another box width may cut the text elsewhere, so it needs its own
    // entry.
    ShapedKey key{font.key(), text, box.width()};
    auto shaped = m_shaped.constFind(key);
    if (shaped == m_shaped.cend()) {
        // Bounded: a long scroll through a big list does not grow it without end.
        if (m_shaped.size() >= 4096)
            m_shaped.clear();
        QStaticText prepared(QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()));
        // Otherwise Qt would guess the format, and a cell text that looks like markup would be
        // drawn as rich text.
        prepared.setTextFormat(Qt::PlainText);
        // Lays the text out now in the painter's font, so that size() below is already measured
        // with it.
        prepared.prepare(QTransform(), font);
        // Also gives `shaped` a valid iterator again after a clear(). The key is moved from and
        // must not be used afterwards.
        shaped = m_shaped.insert(std::move(key), std::move(prepared));
    }
    const QSizeF size = shaped->size();
    // In a box at 100 that is 200 wide, a text of 50 starts at 100, at 250 when right-aligned and
    // at 175 when centred.
    double x = box.left();
    if (align & Qt::AlignRight)
        x = box.left() + box.width() - size.width();
    else if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - size.width()) / 2;
    const double y = box.top() + (box.height() - size.height()) / 2;
    painter.drawStaticText(QPointF(x, y), *shaped);
    return size.width();
}
