/*
 * Measures text, images and tables into a stack of items and paints that stack on PDF pages. Each
 * Flow method lays its piece out at once against the flow's device and width, then stores a height
 * and a closure that paints into whatever rectangle it is given. Positions are settled later:
 * renderSinglePage adds up the heights, while renderPages lets paginate split the items first. The
 * writer therefore has to be set up before a flow is measured on it, and the flow must stay alive
 * and unchanged while it is rendered.
 */
#include "app/services/printing/pdf/pdf_layout.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

namespace pdf {

QFont fontFor(const Style &style)
{
    QFont font(QStringLiteral("Inter"));
    // On a device at 72 dots per inch one point is one unit, so a size of 10 can be set directly
    // against widths and heights given in points.
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    // Layouts measured for the page must not depend on the screen's hinting; no contextual
    // glyph forms either (a text reader cannot map them back to their characters).
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// Breaks the text into lines once and keeps the result for painting. The layout sits behind a
// shared_ptr because QTextLayout cannot be copied, while paragraphs are captured in std::function
// closures, which must be copyable; the copies share one layout.
Paragraph::Paragraph(QPaintDevice *device, const QString &text, const Style &style,
                     const qreal width, const Qt::Alignment alignment)
    : m_layout(std::make_shared<QTextLayout>(text, fontFor(style), device)), m_style(style),
      m_width(width)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        // Setting the width is what fills the line with text, so it must come before its height is
        // read and before the next createLine, which goes on where this line stopped.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        m_naturalWidth = std::max(m_naturalWidth, line.naturalTextWidth());
    }
    m_layout->endLayout();
    m_height = y;
}

void Paragraph::paint(QPainter &painter, const QPointF topLeft) const
{
    // A default-constructed paragraph has no layout and paints nothing.
    if (!m_layout)
        return;
    // Save and restore keep this pen and font from leaking into the items painted afterwards on
    // the same painter.
    painter.save();
    painter.setPen(m_style.color);
    painter.setFont(fontFor(m_style));
    m_layout->draw(&painter, topLeft);
    painter.restore();
}

qreal textWidth(QPaintDevice *device, const QString &text, const Style &style)
{
    return QFontMetricsF(fontFor(style), device).horizontalAdvance(text);
}

// Gaps count too, just as renderSinglePage moves down by each of them, so the page height and the
// painted content agree.
qreal Flow::height() const
{
    qreal total = 0;
    for (const Item &item : m_items)
        total += item.height;
    return total;
}

void Flow::gap(const qreal height)
{
    // Zero and negative heights add nothing. A gap has no paint closure, so the renderers must
    // test for one before calling it.
    if (height > 0)
        m_items.push_back({height, {}, true, -1});
}

void Flow::add(const qreal height, Painter paint, const int table)
{
    m_items.push_back({height, std::move(paint), false, table});
}

// The probe layout only finds where the lines break; each range of characters is then laid out
// again as a paragraph of its own at the same width. A text that wraps into three lines becomes
// three items, and paginate may start a new page before any of them.
void Flow::text(const QString &text, const Style &style, const Qt::Alignment alignment)
{
    // One item per line, laid out as in the whole paragraph.
    QTextLayout probe(text, fontFor(style), m_device);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    probe.setTextOption(option);
    probe.beginLayout();
    std::vector<std::pair<int, int>> ranges;
    for (QTextLine line = probe.createLine(); line.isValid(); line = probe.createLine()) {
        line.setLineWidth(m_width);
        ranges.emplace_back(line.textStart(), line.textLength());
    }
    probe.endLayout();
    for (const auto &[start, length] : ranges) {
        const Paragraph line(m_device, text.mid(start, length), style, m_width, alignment);
        // The paragraph is captured by value, since the closure runs long after this loop has
        // ended.
        add(line.height(),
            [line](QPainter &painter, const QRectF &rect) { line.paint(painter, rect.topLeft()); });
    }
}

void Flow::rule(const qreal thickness, const QColor color)
{
    // The band stays 16 points high whatever the thickness: a rule of 2 starts (16 - 2) / 2 = 7
    // points down and leaves 7 below it.
    add(16, [thickness, color](QPainter &painter, const QRectF &rect) {
        painter.fillRect(
            QRectF(rect.left(), rect.top() + (16 - thickness) / 2, rect.width(), thickness), color);
    });
}

// Chooses between one row and two stacked blocks. In a flow 133 wide, a label of 100 and a value
// of 40 do not fit together (144), but 40 is at most half the width, so the label wraps in the 89
// points left. A label of 60 with a value of 90 fails both tests, and the value goes underneath.
void Flow::sides(const QString &left, const Style &leftStyle, const QString &right,
                 const Style &rightStyle)
{
    constexpr qreal kGap = 4;
    const qreal labelWidth = std::min(textWidth(m_device, left, leftStyle), m_width);
    const qreal valueWidth = textWidth(m_device, right, rightStyle);
    // Both fit on one line, or the value is short enough for the label to wrap beside it (a
    // long product name): label at the left, value at the right.
    if (labelWidth + kGap + valueWidth <= m_width || valueWidth <= m_width / 2) {
        const qreal rightWidth = std::min(valueWidth, m_width);
        // The extra point is slack, so that rounding in the layout does not wrap a value measured
        // at exactly this width. The paint closure subtracts value.width(), which includes the
        // slack, so the box still ends at the right edge.
        const Paragraph value(m_device, right, rightStyle, rightWidth + 1, Qt::AlignRight);
        const Paragraph label(m_device, left, leftStyle,
                              std::max<qreal>(1, m_width - rightWidth - kGap));
        const qreal height = std::max(value.height(), label.height());
        add(height, [value, label](QPainter &painter, const QRectF &rect) {
            label.paint(painter, rect.topLeft());
            value.paint(painter, QPointF(rect.right() - value.width(), rect.top()));
        });
        return;
    }
    // A value too long for the row goes under its label, wrapped and aligned right; the two
    // never share a column.
    const Paragraph label(m_device, left, leftStyle, m_width);
    const Paragraph value(m_device, right, rightStyle, m_width, Qt::AlignRight);
    add(label.height() + value.height(), [value, label](QPainter &painter, const QRectF &rect) {
        label.paint(painter, rect.topLeft());
        value.paint(painter, QPointF(rect.left(), rect.top() + label.height()));
    });
}

void Flow::image(const QImage &image, const qreal boxHeight, const Qt::Alignment alignment)
{
    if (image.isNull())
        return;
    // The place is worked out from the origin and shifted at paint time, when the row's position
    // is known. The item takes the scaled height, not boxHeight: a 400 x 50 image in a flow 200
    // wide is scaled by 0.5 and takes 25 points, even in a box of 46.
    const QRectF target = fitted(image.size(), QRectF(0, 0, m_width, boxHeight), alignment);
    add(target.height(), [image, target](QPainter &painter, const QRectF &rect) {
        painter.drawImage(target.translated(rect.topLeft()), image);
    });
}

int Flow::beginTable(const qreal headerHeight, Painter header)
{
    // The header is kept twice: here for the pages the table continues on, and below as an
    // ordinary item for its first appearance. It is copied before the move, because the move may
    // leave the closure empty.
    m_tableHeaders.push_back({headerHeight, header, false, -1});
    const int table = static_cast<int>(m_tableHeaders.size()) - 1;
    // The header itself is added with table -1. With its own table's index, a page break just
    // before it would print it twice.
    add(headerHeight, std::move(header), -1);
    return table;
}

const Item *Flow::tableHeader(const int table) const
{
    // Ordinary items carry -1 and get null, which paginate reads as no header to repeat. The
    // pointer leads into a vector, so a later beginTable may invalidate it.
    if (table < 0 || table >= static_cast<int>(m_tableHeaders.size()))
        return nullptr;
    return &m_tableHeaders[static_cast<std::size_t>(table)];
}

// Fills pages from the top, opening a new one when the next item would pass the bottom. With 100
// available, an item of 60, a gap of 10 and an item of 40 reach 110, so the last item opens page
// two at 0. The plans hold pointers into the flow, which must outlive them and gain no items
// meanwhile.
std::vector<PagePlan> paginate(const Flow &flow, const qreal available, const qreal lastPageExtra)
{
    std::vector<PagePlan> pages(1);
    qreal y = 0;
    for (const Item &item : flow.items()) {
        // Breaking only when the page already holds something means that an item taller than a
        // whole page is still placed, running past the bottom, instead of being put off forever.
        const bool pageHasContent = !pages.back().items.empty();
        if (pageHasContent && y + item.height > available) {
            pages.emplace_back();
            y = 0;
            if (item.gap)
                continue;
            // A row that moves to a new page is preceded by its table's header and starts below
            // it, at y equal to the header's height.
            if (const Item *header = flow.tableHeader(item.table)) {
                pages.back().items.emplace_back(header, y);
                y += header->height;
            }
        }
        // A gap is also dropped when it would be the first piece of a later page; on the first
        // page a leading gap is kept.
        if (item.gap && pages.back().items.empty() && pages.size() > 1)
            continue;
        pages.back().items.emplace_back(&item, y);
        y += item.height;
    }
    // When the reserved space does not fit below the content, a page with no items is added for
    // it. With 100 available, content down to 40 and an extra of 70 need 110, so the last page
    // carries only the footer band.
    if (y + lastPageExtra > available && !pages.back().items.empty())
        pages.emplace_back();
    return pages;
}

void setUpWriter(QPdfWriter &writer, const QString &title)
{
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Velmora"));
    writer.setTitle(title);
}

void renderSinglePage(QPdfWriter &writer, const Flow &flow, const qreal pageWidth,
                      const QMarginsF margins)
{
    // Rounding up keeps the content from being cut at the bottom: 300.2 points of content and
    // margins give a page of 301.
    const qreal height = std::ceil(flow.height() + margins.top() + margins.bottom());
    // The layout has to be set before the painter starts, since that opens the first page. Its own
    // margins are zero because the rectangles below already include them; margins in both places
    // would shift the content twice.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(pageWidth, height), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal y = margins.top();
    const qreal width = pageWidth - margins.left() - margins.right();
    for (const Item &item : flow.items()) {
        if (item.paint)
            item.paint(painter, QRectF(margins.left(), y, width, item.height));
        y += item.height;
    }
}

// The pages are planned before anything is painted, because each footer is told the total number
// of pages.
void renderPages(QPdfWriter &writer, const Flow &flow, const QSizeF pageSize,
                 const QMarginsF margins, const qreal footerHeight, const qreal lastPageExtra,
                 const FooterPainter &footer)
{
    writer.setPageLayout(QPageLayout(QPageSize(pageSize, QPageSize::Point), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    const qreal width = pageSize.width() - margins.left() - margins.right();
    // The ordinary footer's height is taken off every page, and the last page's extra is left to
    // paginate. A page 792 high with margins of 40 and a footer of 20 leaves 692.
    const qreal available = pageSize.height() - margins.top() - margins.bottom() - footerHeight;
    const std::vector<PagePlan> pages = paginate(flow, available, lastPageExtra);
    const int count = static_cast<int>(pages.size());
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int index = 0; index < count; ++index) {
        // The painter has already opened the first page, so a new one is asked for only from the
        // second on.
        if (index > 0)
            writer.newPage();
        for (const auto &[item, top] : pages[static_cast<std::size_t>(index)].items) {
            if (item->paint)
                item->paint(painter,
                            QRectF(margins.left(), margins.top() + top, width, item->height));
        }
        const bool last = index == count - 1;
        // The band grows upwards from the bottom margin. With a footer of 20 and an extra of 60,
        // the last band is 80 high and covers exactly the space paginate kept free.
        const qreal band = footerHeight + (last ? lastPageExtra : 0);
        footer(painter,
               QRectF(margins.left(), pageSize.height() - margins.bottom() - band, width, band),
               index + 1, count);
    }
}

// Measures every cell first and adds one item for the header and one for each row. The closures
// run after this call has returned, so what they need from the style is copied into locals and
// captured by value.
void Flow::table(const std::vector<Column> &columns, const QStringList &headers,
                 const std::vector<std::vector<Cell>> &rows, const TableStyle &style)
{
    // Column widths: the fixed ones first, the rest of the width shared by flex.
    qreal fixed = 0;
    qreal flex = 0;
    for (const Column &column : columns) {
        fixed += column.fixed;
        flex += column.flex;
    }
    // With a width of 200 and columns of fixed 50, flex 2 and flex 1, 150 is free and the columns
    // get 50, 100 and 50. Flex is summed over all columns, so one with a fixed width should carry
    // a flex of 0 for the others to fill the row. Fixed widths beyond the flow's leave flex
    // columns at 0.
    const qreal free = std::max<qreal>(0, m_width - fixed);
    // Shared, so that the closures of all rows use one list of widths, which lives as long as the
    // last of them.
    auto widths = std::make_shared<std::vector<qreal>>();
    for (const Column &column : columns)
        widths->push_back(column.fixed > 0 ? column.fixed
                                           : (flex > 0 ? free * column.flex / flex : 0));
    const QMarginsF padding = style.padding;
    // Cuts a row's rectangle into one padded rectangle per column, from left to right. Callers
    // index it by column and hold no more texts than there are columns, so the index stays in
    // range.
    auto cellRects = [widths, padding](const QRectF &row) {
        std::vector<QRectF> rects;
        qreal x = row.left();
        for (const qreal width : *widths) {
            rects.emplace_back(QRectF(x, row.top(), width, row.height()).marginsRemoved(padding));
            x += width;
        }
        return rects;
    };

    // This one captures by reference and may be used only inside this call, never in a paint
    // closure. Content of 11 with a padding of 5 above and below needs 21; a minimum of 24 would
    // win.
    const auto rowHeight = [&style, &padding](qreal content) {
        return std::max(style.rowHeight, content + padding.top() + padding.bottom());
    };
    const Qt::Alignment vertical = style.vertical;
    const auto placeParagraph = [vertical](QPainter &painter, const Paragraph &text,
                                           const QRectF &inner) {
        qreal top = inner.top();
        if (vertical & Qt::AlignVCenter)
            top = inner.top() + (inner.height() - text.height()) / 2;
        text.paint(painter, QPointF(inner.left(), top));
    };

    // Header.
    std::vector<Paragraph> headerTexts;
    qreal headerContent = 0;
    for (std::size_t i = 0; i < columns.size() && i < std::size_t(headers.size()); ++i) {
        // At least 1, so that a column narrower than its padding still gives the layout a positive
        // width.
        const qreal inner = std::max<qreal>(1, (*widths)[i] - padding.left() - padding.right());
        headerTexts.emplace_back(m_device, headers[qsizetype(i)], style.header, inner,
                                 columns[i].alignment & Qt::AlignHorizontal_Mask);
        headerContent = std::max(headerContent, headerTexts.back().height());
    }
    const QColor headerBackground = style.headerBackground;
    const bool lineAbove = style.lineAboveTable;
    const QColor lineColor = style.lineColor;
    const qreal lineWidth = style.lineWidth;
    const int table =
        beginTable(rowHeight(headerContent),
                   [headerTexts, cellRects, headerBackground, placeParagraph, lineAbove, lineColor,
                    lineWidth](QPainter &painter, const QRectF &rect) {
                       // The line straddles the top edge, and the background painted next covers
                       // its lower half when that colour is opaque.
                       if (lineAbove)
                           painter.fillRect(QRectF(rect.left(), rect.top() - lineWidth / 2,
                                                   rect.width(), lineWidth),
                                            lineColor);
                       painter.fillRect(rect, headerBackground);
                       const std::vector<QRectF> rects = cellRects(rect);
                       for (std::size_t i = 0; i < headerTexts.size(); ++i)
                           placeParagraph(painter, headerTexts[i], rects[i]);
                   });

    // Rows.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<Cell> &cells = rows[r];
        std::vector<Paragraph> texts;
        qreal content = 0;
        // A row with fewer cells than columns leaves the rest blank, and cells beyond the last
        // column are ignored.
        for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
            const qreal inner = std::max<qreal>(1, (*widths)[i] - padding.left() - padding.right());
            // The text is laid out even for a cell with a custom drawing, which keeps texts and
            // cells on the same index; that text is not painted but still counts towards the row's
            // height.
            texts.emplace_back(m_device, cells[i].text, style.cell, inner,
                               columns[i].alignment & Qt::AlignHorizontal_Mask);
            content = std::max({content, texts.back().height(), cells[i].customSize.height()});
        }
        // Rows 1, 3, 5 and so on, counted from 0 over the whole table, so the pattern carries on
        // across a page break. An invalid colour stands for no background.
        const QColor background = (style.zebra.isValid() && r % 2 == 1) ? style.zebra : QColor();
        const bool separator = style.linesBetweenRows;
        add(
            rowHeight(content),
            [texts, cells, cellRects, background, placeParagraph, separator, lineColor, lineWidth,
             vertical](QPainter &painter, const QRectF &rect) {
                if (background.isValid())
                    painter.fillRect(rect, background);
                // Painted after the background, so that the row's own fill does not cover the
                // line. It lies on the row's top edge, so no line closes the table below its last
                // row.
                if (separator)
                    painter.fillRect(
                        QRectF(rect.left(), rect.top() - lineWidth / 2, rect.width(), lineWidth),
                        lineColor);
                const std::vector<QRectF> rects = cellRects(rect);
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    if (cells[i].custom) {
                        const QSizeF size = cells[i].customSize;
                        qreal top = rects[i].top();
                        if (vertical & Qt::AlignVCenter)
                            top = rects[i].top() + (rects[i].height() - size.height()) / 2;
                        // The drawing gets its own size at the cell's left edge; the column's
                        // horizontal alignment applies only to text.
                        cells[i].custom(painter, QRectF(QPointF(rects[i].left(), top), size));
                    } else {
                        placeParagraph(painter, texts[i], rects[i]);
                    }
                }
            },
            table);
    }
}

QImage imageFromBytes(const QByteArray &bytes)
{
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes))
        return {};
    return image;
}

QRectF fitted(const QSizeF image, const QRectF box, const Qt::Alignment alignment)
{
    if (image.isEmpty() || box.isEmpty())
        return {};
    // The smaller ratio keeps the proportions and fits both sides. A 100 x 50 image in a box of
    // 200 x 46 is scaled by 0.92 to 92 x 46 and, when centred, starts 54 from the left. The ratio
    // may exceed 1, so small images are enlarged.
    const qreal scale = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    qreal x = box.left();
    if (alignment & Qt::AlignHCenter)
        x = box.left() + (box.width() - size.width()) / 2;
    else if (alignment & Qt::AlignRight)
        x = box.right() - size.width();
    return QRectF(QPointF(x, box.top()), size);
}

} // namespace pdf
