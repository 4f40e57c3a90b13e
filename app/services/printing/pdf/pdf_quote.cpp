// The quote PDF of PDFGenerator.
#include "app/services/printing/pdf/pdf_generator.h"

#include <algorithm>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include "app/services/printing/pdf/pdf_layout.h"
#include "app/utils/app_format.h"
#include "app/utils/quantity_format.h"

namespace {

const QColor kQuoteGrey(0x61, 0x61, 0x61);
// Sizes are in points, 72 to the inch: 612 / 72 = 8.5 in wide and 792 / 72 = 11 in tall.
const QSizeF kLetter(612, 792);
constexpr qreal kQuoteMargin = 32;
constexpr qreal kQuoteFooterGap = 10;

// One totals line: the label at the left, the value at the right; 4 pt below.
void totalRow(pdf::Flow &flow, qreal blockWidth, const QString &label, const QString &value,
              bool strong = false)
{
    const pdf::Style style = strong ? pdf::Style{13, true} : pdf::Style{10};
    // The label is limited to the left half, while the value is laid out over the whole block and
    // aligned right. Both can therefore be painted from the same x, and the value still ends at
    // the block's right edge.
    const pdf::Paragraph left(flow.device(), label, style, blockWidth / 2);
    const pdf::Paragraph right(flow.device(), value, style, blockWidth, Qt::AlignRight);
    // The taller of the two texts sets the row's height. The paragraphs are captured by value
    // because they are locals of this function, while the painter they need comes only when the
    // pages are rendered.
    flow.add(std::max(left.height(), right.height()),
             [left, right, blockWidth](QPainter &painter, const QRectF &rect) {
                 // The block hangs from the right edge: in a flow 548 pt wide, a block of 230
                 // starts 318 pt from the left.
                 const qreal x = rect.right() - blockWidth;
                 left.paint(painter, QPointF(x, rect.top()));
                 right.paint(painter, QPointF(x, rect.top()));
             });
    flow.gap(4);
}

} // namespace

// The arguments are taken by value so that they stay alive in the coroutine while it waits for the
// logo. Loading the logo is the one step that is awaited; the layout in _pdfQuote then runs
// through without a pause.
QCoro::Task<QByteArray> PDFGenerator::generateQuote(QuotePdfArgs args)
{
    QCoro::Task<std::optional<QByteArray>> loading = _loadLogoBytes(args.logoPath);
    const std::optional<QByteArray> logo = co_await loading;
    co_return _pdfQuote(args, logo);
}

// Works in two passes: everything is first queued in the flow from top to bottom, then renderPages
// paints the flow page by page. Whatever belongs to the body must therefore be added before that
// call. A quote without a logo is laid out all the same.
QByteArray PDFGenerator::_pdfQuote(const QuotePdfArgs &args, const std::optional<QByteArray> &logo)
{
    const Quote &quote = args.quote;
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so `bytes` must outlive the buffer and the buffer
    // must outlive the writer; the order of these declarations ensures both.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    pdf::setUpWriter(writer, QStringLiteral("Cotización ") + quote.folio);
    // 612 - 2 * 32 = 548 pt between the margins.
    const qreal width = kLetter.width() - 2 * kQuoteMargin;
    pdf::Flow flow(&writer, width);
    // Text is measured on the writer itself, the device it is later painted on, so that the
    // measured widths and heights hold for the page.
    QPaintDevice *device = &writer;

    const QString customer = quote.customerName.trimmed().isEmpty()
                                 ? QStringLiteral("Público en general")
                                 : quote.customerName.trimmed();
    // A blank field adds no line, so neither a bare "Tel: " nor a gap appears in the header.
    QStringList businessLines;
    if (!args.businessAddress.trimmed().isEmpty())
        businessLines << args.businessAddress.trimmed();
    if (!args.businessPhone.trimmed().isEmpty())
        businessLines << QStringLiteral("Tel: ") + args.businessPhone.trimmed();
    if (!args.businessRfc.trimmed().isEmpty())
        businessLines << QStringLiteral("RFC: ") + args.businessRfc.trimmed();
    QStringList customerLines;
    if (!quote.customerPhone.trimmed().isEmpty())
        customerLines << QStringLiteral("Tel: ") + quote.customerPhone.trimmed();
    if (!quote.customerEmail.trimmed().isEmpty())
        customerLines << quote.customerEmail.trimmed();

    // Header: logo and business at the left, the document's title and dates at the right.
    {
        const pdf::Style grey9{9, false, kQuoteGrey};
        std::vector<pdf::Paragraph> right;
        // Makes each paragraph as wide as its own text, with 1 pt to spare. The right column thus
        // takes no more room than its widest line, and the business text gets the rest.
        const auto rightText = [&](const QString &text, const pdf::Style &style) {
            right.emplace_back(device, text, style, pdf::textWidth(device, text, style) + 1,
                               Qt::AlignRight);
        };
        rightText(QStringLiteral("COTIZACIÓN"), {18, true});
        rightText(quote.folio, {11});
        rightText(QStringLiteral("Fecha: ") + dateText(quote.createdAt), grey9);
        rightText(QStringLiteral("Válida hasta: ") + dateText(quote.validUntil), grey9);
        qreal rightWidth = 0;
        qreal rightHeight = 0;
        for (const pdf::Paragraph &p : right) {
            rightWidth = std::max(rightWidth, p.width());
            rightHeight += p.height();
        }
        const QImage image = pdf::imageFromBytes(logo.value_or(QByteArray()));
        // The logo gets at most a third of the width (548 / 3, about 182 pt) and 64 pt of height.
        // The box is placed at the origin here and moved to its place when painted.
        const QRectF logoBox =
            image.isNull() ? QRectF()
                           : pdf::fitted(image.size(), QRectF(0, 0, width / 3, 64), Qt::AlignLeft);
        // Without an image the business text starts at the left edge; with one it starts 12 pt
        // after the logo.
        const qreal textLeft = image.isNull() ? 0 : logoBox.width() + 12;
        // With a right column of 120 pt and a logo of 60 pt, textLeft is 72 and 548 - 120 - 12 -
        // 72 = 344 pt remain. The floor of 1 keeps the width positive when the other parts take up
        // everything.
        const qreal leftWidth = std::max<qreal>(1, width - rightWidth - 12 - textLeft);
        std::vector<pdf::Paragraph> left;
        if (!args.businessName.trimmed().isEmpty())
            left.emplace_back(device, args.businessName.trimmed(), pdf::Style{14, true}, leftWidth);
        for (const QString &line : businessLines)
            left.emplace_back(device, line, grey9, leftWidth);
        qreal leftHeight = 0;
        for (const pdf::Paragraph &p : left)
            leftHeight += p.height();
        // Logo, business text and dates stand side by side, so the tallest of them sets the
        // height; a missing logo counts as 0.
        const qreal height = std::max({rightHeight, leftHeight, logoBox.height()});
        // The header goes into the flow as one block, with copies of all it paints, because the
        // locals of this scope are gone by the time the pages are rendered.
        flow.add(height,
                 [image, logoBox, textLeft, left, right](QPainter &painter, const QRectF &rect) {
                     if (!image.isNull())
                         painter.drawImage(logoBox.translated(rect.topLeft()), image);
                     qreal y = rect.top();
                     for (const pdf::Paragraph &p : left) {
                         p.paint(painter, QPointF(rect.left() + textLeft, y));
                         y += p.height();
                     }
                     // Back to the top for the second column. Each paragraph is placed by its own
                     // width, so all of them end at the right edge.
                     y = rect.top();
                     for (const pdf::Paragraph &p : right) {
                         p.paint(painter, QPointF(rect.right() - p.width(), y));
                         y += p.height();
                     }
                 });
    }

    flow.gap(18);
    flow.text(QStringLiteral("CLIENTE"), {8, true, kQuoteGrey});
    flow.gap(3);
    flow.text(customer, {11, true});
    for (const QString &line : customerLines)
        flow.text(line, {9, false, kQuoteGrey});

    flow.gap(18);
    std::vector<std::vector<pdf::Cell>> rows;
    // The amount of a line is worked out here, 2.5 at 40 giving 100, whereas the totals further
    // down are taken from the quote as they stand and are not summed from these rows.
    for (const QuoteLine &line : quote.lines) {
        QString quantity = formatQuantity(line.quantity);
        if (!line.unitSymbol.trimmed().isEmpty())
            quantity += QLatin1Char(' ') + line.unitSymbol.trimmed();
        rows.push_back({{line.name},
                        {quantity},
                        {AppFormat::money(line.unitPrice)},
                        {AppFormat::money(line.unitPrice * line.quantity)}});
    }
    pdf::TableStyle table;
    table.zebra = QColor(0xF5, 0xF5, 0xF5);
    // Columns, header titles and the cells of each row share one order, so a new column has to be
    // added in all three places.
    flow.table({{0, 4, Qt::AlignLeft},
                {0, 1.3, Qt::AlignRight},
                {0, 1.6, Qt::AlignRight},
                {0, 1.6, Qt::AlignRight}},
               {QStringLiteral("Descripción"), QStringLiteral("Cantidad"),
                QStringLiteral("Precio unit."), QStringLiteral("Importe")},
               rows, table);
    flow.gap(14);

    constexpr qreal kTotalsWidth = 230;
    totalRow(flow, kTotalsWidth, QStringLiteral("Subtotal"), AppFormat::money(quote.subtotal));
    // The stored discount is positive and printed negated: 50 is shown as -50. A discount or tax
    // of zero gets no line.
    if (quote.discount > 0)
        totalRow(flow, kTotalsWidth, QStringLiteral("Descuento"),
                 AppFormat::money(-quote.discount));
    if (quote.tax > 0)
        totalRow(flow, kTotalsWidth, QStringLiteral("Impuestos"), AppFormat::money(quote.tax));
    // A rule 1 pt thick in the middle of a 16 pt block: 7.5 above, 1 for the rule, 7.5 below. The
    // constant kTotalsWidth needs no capture.
    flow.add(16, [](QPainter &painter, const QRectF &rect) {
        painter.fillRect(QRectF(rect.right() - kTotalsWidth, rect.top() + 7.5, kTotalsWidth, 1),
                         QColor(0x42, 0x42, 0x42));
    });
    totalRow(flow, kTotalsWidth, QStringLiteral("TOTAL"), AppFormat::money(quote.total), true);

    if (!quote.notes.trimmed().isEmpty()) {
        flow.gap(18);
        flow.text(QStringLiteral("Notas"), {10, true});
        flow.gap(3);
        flow.text(quote.notes.trimmed(), {9});
    }

    // Footer: the notice in the free width, the vendor's address, 12 pt, the page number.
    const pdf::Style footerStyle{9, false, kQuoteGrey};
    const QString notice = QStringLiteral(
        "Precios sujetos a cambio sin previo aviso. Esta cotización no es un comprobante fiscal.");
    const qreal webWidth = pdf::textWidth(device, kVendorWebAddress, footerStyle);
    // The number of pages is not known yet, so room is kept for a long page number. This lets the
    // notice be laid out once, with the same width and height for every page.
    const qreal pageWidthMax =
        pdf::textWidth(device, QStringLiteral("Página 999 de 999"), footerStyle);
    // With a web address of 100 pt and a page number of 80 pt, the notice gets 548 - 100 - 12 - 80
    // - 12 = 344 pt.
    const qreal noticeWidth = std::max<qreal>(1, width - webWidth - 12 - pageWidthMax - 12);
    const pdf::Paragraph noticeText(device, notice, footerStyle, noticeWidth);
    const pdf::Paragraph webText(device, kVendorWebAddress, footerStyle, webWidth + 1);
    // The gap above the footer text is part of the height handed to renderPages; the callback
    // skips the same gap before it paints.
    const qreal footerHeight = kQuoteFooterGap + std::max(noticeText.height(), webText.height());
    // The 0 stands where the transfer sheet passes the height of its signatures; the quote has
    // nothing extra on its last page.
    pdf::renderPages(
        writer, flow, kLetter, QMarginsF(kQuoteMargin, kQuoteMargin, kQuoteMargin, kQuoteMargin),
        footerHeight, 0, [&](QPainter &painter, const QRectF &band, int page, int count) {
            const QString number = QStringLiteral("Página %1 de %2").arg(page).arg(count);
            const qreal numberWidth = pdf::textWidth(device, number, footerStyle) + 1;
            const pdf::Paragraph pageText(device, number, footerStyle, numberWidth);
            const qreal top = band.top() + kQuoteFooterGap;
            noticeText.paint(painter, QPointF(band.left(), top));
            pageText.paint(painter, QPointF(band.right() - numberWidth, top));
            // Placed from the right, so it moves with the width of the page number: with the band
            // ending at 580, a number of 70 and an address of 101, it starts at 580 - 70 - 12 -
            // 101 = 397.
            webText.paint(painter, QPointF(band.right() - numberWidth - 12 - webText.width(), top));
        });
    buffer.close();
    return bytes;
}
