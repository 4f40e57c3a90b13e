/*
 * Draws a label from its data and settings and turns the drawing into a black and white bitmap.
 * The drawing moves down the label with one vertical cursor: band, name, price, text lines, then
 * the barcode in whatever height is left, so a change in an upper block moves or removes the lower
 * ones. Text is first measured into a small layout and then drawn from it, so placing and drawing
 * use the same figures. The bitmap route paints at one unit per dot, then thresholds the pixels
 * and packs eight to a byte.
 */
#include "app/services/printing/labels/label_painter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include "app/utils/app_format.h"

namespace {

constexpr qreal kLabelLineHeight = 1.1;
constexpr int kHeavy = 800;
constexpr int kMedium = 500;

// A text laid out for a label: its lines, the widest line and the height at 1.1 per line.
struct LabelTextLayout
{
    QFont font;
    QStringList lines;
    qreal width = 0;
    qreal height = 0;
    qreal size = 0;
};

// A limit of zero or less gives one unwrapped line of full width, whatever maxLines says, which
// lets paintPrice measure and shrink. With a positive limit the text wraps, and a maxLines of zero
// or less means no cap.
LabelTextLayout layoutLabelText(const QString &text, qreal size, int weight, int maxLines,
                                qreal limit)
{
    LabelTextLayout out;
    out.font = LabelPainter::labelFont(size, weight);
    out.size = size;
    const QFontMetricsF metrics(out.font);
    if (limit <= 0) {
        out.lines << text;
    } else {
        QTextLayout layout(text, out.font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QList<std::pair<int, int>> ranges;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the next createLine, because it decides how many
            // characters this line takes and so where the next one starts.
            line.setLineWidth(limit);
            ranges.append({line.textStart(), line.textLength()});
        }
        layout.endLayout();
        for (int i = 0; i < ranges.size(); ++i) {
            if (maxLines > 0 && i == maxLines - 1 && ranges.size() > maxLines) {
                // The last allowed line takes the rest of the text, shortened with "…".
                const QString rest = text.mid(ranges[i].first).trimmed();
                out.lines << metrics.elidedText(rest, Qt::ElideRight, limit);
                break;
            }
            out.lines << text.mid(ranges[i].first, ranges[i].second).trimmed();
        }
        if (out.lines.isEmpty())
            out.lines << QString();
    }
    for (const QString &line : out.lines)
        out.width = std::max(out.width, metrics.horizontalAdvance(line));
    // Uses the requested size, not the font metrics, so two lines at 22 are 2 * 22 * 1.1 = 48.4
    // high for any font.
    out.height = out.lines.size() * size * kLabelLineHeight;
    return out;
}

void drawLabelText(QPainter &painter, const LabelTextLayout &text, QPointF topLeft,
                   const QColor &colour = Qt::black)
{
    const QFontMetricsF metrics(text.font);
    const qreal lineHeight = text.size * kLabelLineHeight;
    // drawText takes the baseline, so the glyph height is centred in the line: at size 22, with
    // ascent 21 and descent 5, (24.2 - 26) / 2 + 21 = 20.1 below the line's top.
    const qreal baseline =
        (lineHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(text.font);
    painter.setPen(colour);
    for (int i = 0; i < text.lines.size(); ++i)
        painter.drawText(QPointF(topLeft.x(), topLeft.y() + i * lineHeight + baseline),
                         text.lines[i]);
    painter.restore();
}

// The modules of one symbol and the light margins a scanner needs on each side of it (GS1:
// 11 and 7 modules for EAN-13, 10 and 10 for Code 128).
struct BarcodeSymbol
{
    std::vector<bool> modules;
    int quietLeft = 0;
    int quietRight = 0;
};

// The symbol for `text`: EAN-13 when it reads as one, else Code 128; no modules when neither
// encodes it.
BarcodeSymbol barcodeModules(const QString &text)
{
    const std::wstring contents = text.toStdWString();
    // The order matters: Code 128 also encodes digits, so trying it first would leave EAN-13
    // unused. The writer reports unsuitable contents by throwing, which moves the loop to the next
    // format.
    for (const ZXing::BarcodeFormat format :
         {ZXing::BarcodeFormat::EAN13, ZXing::BarcodeFormat::Code128}) {
        try {
            ZXing::MultiFormatWriter writer(format);
            writer.setMargin(0);
            // Width 0 asks for the narrowest matrix, one column per module, and one row is enough
            // because the bars do not vary with height. Scaling to dots and adding the margins are
            // left to paintBarcode.
            const ZXing::BitMatrix matrix = writer.encode(contents, 0, 1);
            BarcodeSymbol symbol;
            symbol.modules.resize(static_cast<std::size_t>(matrix.width()));
            for (int x = 0; x < matrix.width(); ++x)
                symbol.modules[static_cast<std::size_t>(x)] = matrix.get(x, 0);
            const bool ean = format == ZXing::BarcodeFormat::EAN13;
            symbol.quietLeft = ean ? 11 : 10;
            symbol.quietRight = ean ? 7 : 10;
            if (!symbol.modules.empty())
                return symbol;
        } catch (const std::exception &) {
            // Not this symbology.
        }
    }
    return {};
}

} // namespace

LabelPainter::LabelPainter(std::shared_ptr<const LabelData> data,
                           std::shared_ptr<const LabelSettings> settings)
    : m_data(std::move(data)), m_settings(std::move(settings))
{}

QFont LabelPainter::labelFont(const qreal size, const int weight)
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    // The preview and the printed bitmap measure alike.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Compares pointers, not contents: equal data held in a new object still repaints.
bool LabelPainter::shouldRepaint(const LabelPainter &previous) const
{
    return previous.m_data != m_data || previous.m_settings != m_settings;
}

void LabelPainter::paint(QPainter &painter, const QSizeF size) const
{
    const LabelData &data = *m_data;
    const LabelSettings &settings = *m_settings;
    const qreal W = widthDots(settings.size);
    const qreal H = heightDots(settings.size);
    painter.save();
    // Both axes use the width ratio, so proportions hold and size.height() has no effect: a
    // 400-dot label painted 200 wide is scaled by 0.5.
    painter.scale(size.width() / W, size.width() / W);
    painter.setClipRect(QRectF(0, 0, W, H));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(0, 0, W, H), Qt::white);

    const qreal limit = W - 20;
    qreal y = 10;
    const qreal bottom = H - 10;

    if (settings.kind == LabelKind::oferta) {
        painter.fillRect(QRectF(0, 0, W, 30), Qt::black);
        const LabelTextLayout band =
            layoutLabelText(QStringLiteral("OFERTA"), 22, kHeavy, 1, limit);
        drawLabelText(painter, band, QPointF((W - band.width) / 2, (30 - band.height) / 2),
                      Qt::white);
        y = 36;
    }

    if (settings.content.nombre && !data.name.trimmed().isEmpty()) {
        LabelTextLayout name = layoutLabelText(data.name, 22, kHeavy, 2, limit);
        // Falls back to one line when two would pass the bottom with 56 dots kept for the price.
        // Under the band on a 200-dot label, 36 + 48.4 + 56 = 140.4 is within 190, so both lines
        // stay.
        if (y + name.height + (settings.content.precio ? 56 : 0) > bottom)
            name = layoutLabelText(data.name, 22, kHeavy, 1, limit);
        drawLabelText(painter, name, QPointF(10, y));
        y += name.height + 2;
    }

    if (settings.content.precio) {
        qreal height = 0;
        paintPrice(painter, y, limit, height);
        y += height;
    }

    // The order of these lines is their priority: the drawing loop stops at the first one that
    // does not fit, so the later ones are dropped.
    QStringList lines;
    if (settings.content.listas) {
        for (const LabelPriceLine &line : data.priceLines) {
            QString text = line.listName + QLatin1Char(' ') + AppFormat::money(line.price);
            if (line.minQuantity > 0)
                text += QStringLiteral(" desde ") + AppFormat::number(line.minQuantity) +
                        QLatin1Char(' ') + data.unitSymbol;
            lines << text;
        }
    }
    if (settings.content.variante && !data.variantText.trimmed().isEmpty())
        lines << data.variantText;
    if (settings.content.lote && !data.lotText.trimmed().isEmpty())
        lines << data.lotText;
    if (!settings.extraText.trimmed().isEmpty())
        lines << settings.extraText.trimmed();
    for (const QString &line : lines) {
        const LabelTextLayout text = layoutLabelText(line, 18, kMedium, 1, limit);
        if (y + text.height > bottom)
            break;
        drawLabelText(painter, text, QPointF(10, y));
        y += text.height + 1;
    }

    // The barcode gets the rest of the label. On a 200-dot label with no band, a one-line name and
    // the price end at 84.6; two text lines bring y to 126.2 and leave 61.8 dots, while a third
    // brings it to 147 and leaves 41, less than paintBarcode needs.
    if (settings.content.codigo && !data.barcode.trimmed().isEmpty())
        paintBarcode(painter, y + 2, bottom, data.barcode.trimmed());
    painter.restore();
}

void LabelPainter::paintPrice(QPainter &painter, const qreal y, const qreal limit,
                              qreal &height) const
{
    const LabelData &data = *m_data;
    const QString priceText = AppFormat::money(data.price);
    const QString unitText = m_settings->content.unidad && !data.unitSymbol.isEmpty()
                                 ? QStringLiteral(" /") + data.unitSymbol
                                 : QString();
    // Shrinks in steps of 4 from 44 until price and unit fit side by side. At 24 it stops even if
    // they are still too wide, and the label's clip cuts the end.
    qreal size = 44;
    LabelTextLayout price = layoutLabelText(priceText, size, kHeavy, 1, 0);
    LabelTextLayout unit = layoutLabelText(unitText, 0.4 * size, kMedium, 1, 0);
    while (price.width + (unitText.isEmpty() ? 0 : unit.width) > limit && size > 24) {
        size -= 4;
        price = layoutLabelText(priceText, size, kHeavy, 1, 0);
        unit = layoutLabelText(unitText, 0.4 * size, kMedium, 1, 0);
    }
    drawLabelText(painter, price, QPointF(10, y));
    if (!unitText.isEmpty())
        drawLabelText(painter, unit, QPointF(10 + price.width, y + price.height - unit.height - 6));
    height = price.height;
}

void LabelPainter::paintBarcode(QPainter &painter, const qreal top, const qreal bottom,
                                const QString &text) const
{
    const qreal W = widthDots(m_settings->size);
    const qreal limit = W - 20;
    const BarcodeSymbol symbol = barcodeModules(text);
    const std::vector<bool> &modules = symbol.modules;
    if (modules.empty())
        return;
    const LabelTextLayout caption = layoutLabelText(text, 16, kMedium, 1, limit);
    const qreal barHeight = bottom - top - caption.height - 2;
    // The caption is 17.6 high, so 24 dots of bars need at least 43.6 between top and bottom; with
    // less, neither bars nor caption are drawn.
    if (bottom - top - 2 < 40 || barHeight < 24)
        return;
    // Whole dots per module, as many as the label's width allows with the light margins on
    // both sides (the label's own white edge counts as margin).
    const int count = static_cast<int>(modules.size());
    // A 95-module EAN-13 spans 11 + 95 + 7 = 113, so a 400-dot label gives 3 dots per module and a
    // 320-dot one gives 2.
    const int span = symbol.quietLeft + count + symbol.quietRight;
    const int module = static_cast<int>(std::floor(W / span));
    // Narrower than one dot per module, or without its margins, no scanner reads it: nothing
    // is drawn.
    if (module <= 0)
        return;
    // Centres the symbol with its margins, then skips the left one. For EAN-13 at 400 dots,
    // floor((400 - 339) / 2) = 30 plus 33 starts the bars at 63.
    const int start =
        static_cast<int>(std::floor((W - span * module) / 2.0)) + symbol.quietLeft * module;
    const int bars = static_cast<int>(std::floor(barHeight));
    for (int x = 0; x < count;) {
        if (!modules[static_cast<std::size_t>(x)]) {
            ++x;
            continue;
        }
        // Neighbouring dark modules become one rectangle: modules 1, 1, 0, 1 at 3 dots each give
        // one 6 wide and one 3 wide.
        int end = x;
        while (end < count && modules[static_cast<std::size_t>(end)])
            ++end;
        painter.fillRect(QRectF(start + x * module, top, (end - x) * module, bars), Qt::black);
        x = end;
    }
    drawLabelText(painter, caption, QPointF((W - caption.width) / 2, top + bars + 2));
}

QImage paintLabelImage(const LabelData &data, const LabelSettings &settings)
{
    const int width = widthDots(settings.size);
    const int height = heightDots(settings.size);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    LabelPainter(std::make_shared<const LabelData>(data),
                 std::make_shared<const LabelSettings>(settings))
        .paint(painter, QSizeF(width, height));
    painter.end();
    return image;
}

LabelBitmap labelBitmapFromImage(const QImage &source, const bool invert)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    LabelBitmap bitmap;
    bitmap.width = image.width();
    bitmap.height = image.height();
    const int rowBytes = bitmap.bytesPerRow();
    // Rows take whole bytes, as bytesPerRow rounds up; 400 by 200 dots need 50 * 200 = 10000
    // bytes, all starting white.
    bitmap.bytes = QByteArray(qsizetype(rowBytes) * bitmap.height, '\0');
    for (int row = 0; row < bitmap.height; ++row) {
        const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(row));
        for (int column = 0; column < bitmap.width; ++column) {
            // Grey 127 becomes a dot and grey 128 does not. A dot in column 10 sets 128 >> 2 = 32
            // in byte 1 of its row.
            const QRgb pixel = pixels[column];
            // The alpha byte is ignored.
            if ((299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel)) / 1000 < 128)
                bitmap.bytes[qsizetype(row) * rowBytes + column / 8] |= char(128 >> (column % 8));
        }
    }
    // Flips whole bytes, so any padding bits at the end of a row flip too.
    if (invert) {
        for (char &byte : bitmap.bytes)
            byte = static_cast<char>(~byte);
    }
    return bitmap;
}

LabelBitmap rasterizeLabelNow(const LabelData &data, const LabelSettings &settings)
{
    return labelBitmapFromImage(paintLabelImage(data, settings), settings.invert);
}

// Nothing is awaited here, so the drawing runs to its end on the calling thread. The parameters
// are copies held by the coroutine.
QCoro::Task<LabelBitmap> rasterizeLabel(LabelData data, LabelSettings settings)
{
    co_return rasterizeLabelNow(data, settings);
}
