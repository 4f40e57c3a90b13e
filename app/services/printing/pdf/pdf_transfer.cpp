// The transfer sheet of PDFGenerator.
#include "app/services/printing/pdf/pdf_generator.h"

#include <algorithm>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include "app/services/printing/pdf/pdf_layout.h"
#include "app/utils/quantity_format.h"

namespace {

const QColor kSheetGrey(0x61, 0x61, 0x61);
const QColor kSheetBoxBorder(0x9E, 0x9E, 0x9E);
const QSizeF kSheetLetter(612, 792);
constexpr qreal kSheetMargin = 40;
constexpr qreal kSheetFooterGap = 10;

// Uses the same date text as the paper receipt, so a change to receiptDateText shows up on both.
QString sheetDateTime(const DateTime &date)
{
    return receiptDateText(date);
}

// The empty box a received quantity is written in by hand.
pdf::Cell receivedBox()
{
    pdf::Cell cell;
    // The box fits a table row without stretching it: 16 pt against the 24 pt row less 1 pt of
    // padding above and below.
    cell.customSize = QSizeF(46, 16);
    // The painting function captures nothing and uses file constants alone, so the cell can be
    // copied and painted after this function has returned.
    cell.custom = [](QPainter &painter, const QRectF &rect) {
        // Pen and brush are put back afterwards, so that the cells painted next do not inherit the
        // box's border.
        painter.save();
        painter.setPen(QPen(kSheetBoxBorder, 0.6));
        painter.setBrush(Qt::NoBrush);
        // A pen paints half its width to each side of the path. Moving the path in by 0.3, half of
        // 0.6, keeps the whole border inside the cell's rectangle.
        painter.drawRect(rect.adjusted(0.3, 0.3, -0.3, -0.3));
        painter.restore();
    };
    return cell;
}

} // namespace

// Nothing is awaited here: the sheet has no logo to load, so the coroutine builds the PDF in one
// go and returns it.
QCoro::Task<QByteArray> PDFGenerator::generateTransferSheet(TransferSheetArgs args)
{
    co_return _pdfTransferSheet(args);
}

// Serves a transfer before and after its receipt. Until it is received, the sheet has empty boxes
// and an empty remarks column to fill in by hand; afterwards it prints the recorded quantities,
// remarks and receipt note.
QByteArray PDFGenerator::_pdfTransferSheet(const TransferSheetArgs &args)
{
    const Transfer &transfer = args.transfer;
    const bool received = transfer.isReceived();
    // The folio the screens show, so the paper and the screen name one transfer alike.
    const QString folio = transfer.folio();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    pdf::setUpWriter(writer, QStringLiteral("Hoja de transferencia ") + folio);
    // 612 - 2 * 40 = 532 pt between the margins.
    const qreal width = kSheetLetter.width() - 2 * kSheetMargin;
    pdf::Flow flow(&writer, width);
    QPaintDevice *device = &writer;
    const pdf::Style nine{9};

    const pdf::Style title{15, true};
    flow.sides(args.businessName, title, QStringLiteral("HOJA DE TRANSFERENCIA"), title);
    flow.gap(4);
    flow.sides(QStringLiteral("Fecha: ") + sheetDateTime(transfer.date), nine,
               QStringLiteral("Folio: ") + folio + QStringLiteral("   ·   Estado: ") +
                   args.estadoLabel,
               nine);
    flow.gap(8);
    flow.text(args.fromName + QStringLiteral("  →  ") + args.toName, {11, true});
    flow.gap(4);
    // The time decides whether anything is printed: without sentAt the text stays empty even if a
    // name is known, while a time without a name gets a dash. The receipt text below follows the
    // same rule.
    const QString sent = transfer.sentAt
                             ? QStringLiteral("Envió: ") +
                                   transfer.sentBy.value_or(QStringLiteral("—")) +
                                   QStringLiteral("  ") + sheetDateTime(*transfer.sentAt)
                             : QString();
    const QString receivedBy = transfer.receivedAt
                                   ? QStringLiteral("Recibió: ") +
                                         transfer.receivedBy.value_or(QStringLiteral("—")) +
                                         QStringLiteral("  ") + sheetDateTime(*transfer.receivedAt)
                                   : QString();
    // Added even when both texts are empty, as on a transfer not yet sent.
    flow.sides(sent, nine, receivedBy, nine);
    if (transfer.sentNote && !transfer.sentNote->isEmpty()) {
        flow.gap(4);
        flow.text(QStringLiteral("Observaciones: ") + *transfer.sentNote, nine);
    }
    flow.gap(10);

    std::vector<std::vector<pdf::Cell>> rows;
    int number = 0;
    for (const TransferItem &item : transfer.items) {
        ++number;
        std::vector<pdf::Cell> row;
        row.push_back({QString::number(number)});
        // The caller's itemName function takes precedence when one is set; the name stored in the
        // item, or an empty cell, is the fallback.
        row.push_back({args.itemName ? args.itemName(item) : item.productName.value_or(QString())});
        row.push_back({item.lotCode.value_or(QString())});
        // A sent quantity of 0 is shown as a dash.
        row.push_back({item.quantity == 0 ? QStringLiteral("—") : formatQuantity(item.quantity)});
        // Both conditions are needed: an item without a recorded quantity keeps its box even on a
        // received transfer. A recorded 0 is printed as a number, since the test is whether a
        // value exists, not whether it differs from zero.
        if (received && item.receivedQuantity)
            row.push_back({formatQuantity(*item.receivedQuantity)});
        else
            row.push_back(receivedBox());
        QStringList remarks;
        // The incidence label comes first and the item's note second, joined by " · "; whichever
        // is empty is left out together with its separator.
        if (received) {
            const QString incidence = transferIncidenciaLabel(item.incidencia.value_or(QString()));
            if (!incidence.isEmpty())
                remarks << incidence;
            if (item.nota && !item.nota->isEmpty())
                remarks << *item.nota;
        }
        row.push_back({remarks.join(QStringLiteral(" · "))});
        rows.push_back(std::move(row));
    }
    pdf::TableStyle table;
    table.headerBackground = QColor(0x3A, 0x3A, 0x3A);
    // Rows of 24 pt hold two lines; a longer name or remark makes its row taller.
    table.padding = QMarginsF(4, 1, 4, 1);
    table.rowHeight = 24;
    table.lineAboveTable = true;
    table.vertical = Qt::AlignVCenter;
    // The column list, the titles and the order of the push_back calls above must match, six of
    // each.
    flow.table({{20, 0}, {0, 4}, {0, 1.4}, {0, 1.1}, {0, 1.1}, {0, 2.6}},
               {QStringLiteral("#"), QStringLiteral("Producto"), QStringLiteral("Lote"),
                QStringLiteral("Enviado"), QStringLiteral("Recibido"),
                QStringLiteral("Observaciones")},
               rows, table);

    if (received && transfer.receiptNote && !transfer.receiptNote->isEmpty()) {
        flow.gap(10);
        flow.text(QStringLiteral("Nota de recepción: ") + *transfer.receiptNote, nine);
    }

    // Footer of every page; the signatures on the last one only.
    const pdf::Style eight{8, false, kSheetGrey};
    const QString instruction =
        QStringLiteral("Marca lo que recibiste, anota faltantes, daños o artículos que no venían "
                       "en la lista, y regístralo en el sistema.");
    const qreal numberWidth = pdf::textWidth(device, QStringLiteral("Página 999 de 999"), eight);
    // The room for the page number is reserved up front: with a number of 70 pt the instruction
    // gets 532 - 70 - 12 = 450 pt on every page.
    const pdf::Paragraph instructionText(device, instruction, eight,
                                         std::max<qreal>(1, width - numberWidth - 12));
    const pdf::Paragraph webText(device, kVendorWebAddress, eight, width, Qt::AlignHCenter);
    // Instruction and web address are stacked, so their heights add up. The callback below moves y
    // by these same amounts; change the two together.
    const qreal footerHeight = kSheetFooterGap + instructionText.height() + webText.height();
    // Two blocks with 40 pt between them: (532 - 40) / 2 = 246, so the second one starts at 286
    // and ends at 532.
    const qreal blockWidth = (width - 40) / 2;
    const pdf::Paragraph delivered(device, QStringLiteral("Entregó (nombre y firma)"), eight,
                                   blockWidth, Qt::AlignHCenter);
    const pdf::Paragraph receivedCaption(device, QStringLiteral("Recibió (nombre y firma)"), eight,
                                         blockWidth, Qt::AlignHCenter);
    // 24 pt of blank space to sign in, the 0.6 pt line, the caption, and 12 pt before the footer.
    // These must equal the steps y takes on the last page in the callback.
    const qreal signatures = 24 + 0.6 + delivered.height() + 12;

    pdf::renderPages(
        writer, flow, kSheetLetter,
        QMarginsF(kSheetMargin, kSheetMargin, kSheetMargin, kSheetMargin), footerHeight, signatures,
        [&](QPainter &painter, const QRectF &band, int page, int count) {
            qreal y = band.top();
            // On the last page the signatures take the upper part of the band and push the footer
            // down by their height; on the other pages the footer starts right at the band's top.
            if (page == count) {
                y += 24;
                // Side 0 is the delivering party at the left, side 1 the receiving party 246 + 40
                // = 286 pt further right.
                for (int side = 0; side < 2; ++side) {
                    const qreal x = band.left() + side * (blockWidth + 40);
                    painter.fillRect(QRectF(x, y, blockWidth, 0.6), Qt::black);
                    (side == 0 ? delivered : receivedCaption).paint(painter, QPointF(x, y + 0.6));
                }
                y += 0.6 + delivered.height() + 12;
            }
            y += kSheetFooterGap;
            const QString number = QStringLiteral("Página %1 de %2").arg(page).arg(count);
            const qreal numberTextWidth = pdf::textWidth(device, number, eight) + 1;
            instructionText.paint(painter, QPointF(band.left(), y));
            // Built anew for each page because its text changes, unlike the instruction and the
            // web address, which are laid out once.
            pdf::Paragraph(device, number, eight, numberTextWidth)
                .paint(painter, QPointF(band.right() - numberTextWidth, y));
            y += instructionText.height();
            webText.paint(painter, QPointF(band.left(), y));
        });
    buffer.close();
    return bytes;
}
