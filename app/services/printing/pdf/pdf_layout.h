#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
class QPaintDevice;
class QPdfWriter;
class QTextLayout;

// The small page-layout layer of the documents: pieces stacked top to bottom in points, laid
// out once against the content width, then placed on one page as tall as its content or on as
// many pages as they need, each with its footer.
namespace pdf {

struct Style
{
    qreal size = 12;
    bool bold = false;
    QColor color = Qt::black;
};

// The documents' one font family.
QFont fontFor(const Style &style);

// A text laid out in a width; wraps at words (or anywhere for a word wider than the width).
class Paragraph
{
public:
    Paragraph() = default;
    Paragraph(QPaintDevice *device, const QString &text, const Style &style, qreal width,
              Qt::Alignment alignment = Qt::AlignLeft);

    qreal height() const { return m_height; }
    // The widest line's natural width.
    qreal naturalWidth() const { return m_naturalWidth; }
    qreal width() const { return m_width; }
    void paint(QPainter &painter, QPointF topLeft) const;

private:
    std::shared_ptr<QTextLayout> m_layout;
    Style m_style;
    qreal m_height = 0;
    qreal m_width = 0;
    qreal m_naturalWidth = 0;
};

// The natural width of a one-line text.
qreal textWidth(QPaintDevice *device, const QString &text, const Style &style);

using Painter = std::function<void(QPainter &, const QRectF &)>;

struct Item
{
    qreal height = 0;
    Painter paint;
    bool gap = false; // dropped where a page begins
    int table = -1;   // a table row: the table's header opens every page it continues on
};

struct Column
{
    qreal fixed = 0; // points; 0 takes a share of the free width by `flex`
    qreal flex = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// A cell's text, or a drawing of `customSize` in place of it.
struct Cell
{
    QString text{};
    std::function<void(QPainter &, const QRectF &)> custom{};
    QSizeF customSize{};
};

struct TableStyle
{
    Style header{9, true, Qt::white};
    QColor headerBackground{0x42, 0x42, 0x42};
    Style cell{9, false, Qt::black};
    QMarginsF padding{6, 5, 6, 5};
    QColor zebra{}; // every second row's background; none when invalid
    QColor lineColor{0xE0, 0xE0, 0xE0};
    qreal lineWidth = 0.5;
    bool lineAboveTable = false;
    bool linesBetweenRows = true;
    // The least height of a row; a row whose content and padding need more grows to hold them.
    qreal rowHeight = 0;
    Qt::Alignment vertical = Qt::AlignTop;
};

class Flow
{
public:
    Flow(QPaintDevice *device, qreal width) : m_device(device), m_width(width) {}

    QPaintDevice *device() const { return m_device; }
    qreal width() const { return m_width; }
    qreal height() const;
    const std::vector<Item> &items() const { return m_items; }

    void gap(qreal height);
    void add(qreal height, Painter paint, int table = -1);
    // One item per line, so that a long text may continue on the next page.
    void text(const QString &text, const Style &style, Qt::Alignment alignment = Qt::AlignLeft);
    // A black rule of `thickness` centred in a band 16 pt high.
    void rule(qreal thickness, QColor color = Qt::black);
    // The label at the left end and the value at the right end of one line.
    void sides(const QString &left, const Style &leftStyle, const QString &right,
               const Style &rightStyle);
    // An image scaled to fit `boxHeight` and the flow's width.
    void image(const QImage &image, qreal boxHeight, Qt::Alignment alignment);

    // A table whose header opens every page it continues on; a page break falls between rows.
    void table(const std::vector<Column> &columns, const QStringList &headers,
               const std::vector<std::vector<Cell>> &rows, const TableStyle &style);
    int beginTable(qreal headerHeight, Painter header);
    const Item *tableHeader(int table) const;

private:
    QPaintDevice *m_device;
    qreal m_width;
    std::vector<Item> m_items;
    std::vector<Item> m_tableHeaders;
};

// The placed pieces of one page.
struct PagePlan
{
    std::vector<std::pair<const Item *, qreal>> items; // item and its top, from the content top
};

// Splits the flow into pages of `available` height; the last page also keeps `lastPageExtra`
// free below its content.
std::vector<PagePlan> paginate(const Flow &flow, qreal available, qreal lastPageExtra);

// Footer of a page: painted in the band above the bottom margin.
using FooterPainter =
    std::function<void(QPainter &, const QRectF &, int pageNumber, int pageCount)>;
using FooterHeight = std::function<qreal(int pageNumber, int pageCount)>;

// One page as tall as the flow (rounded up to whole points), margins around it.
void renderSinglePage(QPdfWriter &writer, const Flow &flow, qreal pageWidth, QMarginsF margins);
// Pages of `pageSize`, each with its footer.
void renderPages(QPdfWriter &writer, const Flow &flow, QSizeF pageSize, QMarginsF margins,
                 qreal footerHeight, qreal lastPageExtra, const FooterPainter &footer);

// Points (72 per inch) as the writer's unit, and the documents' creator and title.
void setUpWriter(QPdfWriter &writer, const QString &title);

// The image of `bytes`; a null image when they do not decode.
QImage imageFromBytes(const QByteArray &bytes);
QRectF fitted(QSizeF image, QRectF box, Qt::Alignment alignment);

} // namespace pdf
