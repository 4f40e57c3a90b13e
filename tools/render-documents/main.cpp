// Sample documents for the docs folder (see CMakeLists.txt).
#include <cstdio>
#include <cstring>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "app/services/printing/labels/label_painter.h"
#include "app/services/printing/pdf/pdf_generator.h"
#include "app/services/printing/printer_service.h"
#include "app/services/ticket_logo.h"

namespace {

// WriteOnly truncates an existing file, so a repeated run replaces the earlier document.
void save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Draws a white letter on a black disc over a transparent ground and returns the path of the PNG.
// The file is a helper for the documents; the caller removes it when they are done.
QString makeLogo(const QString &folder)
{
    QImage image(240, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    // The disc and the letter use the same rectangle, so AlignCenter puts the letter in the middle
    // of the disc. Being 100 wide from x = 70, it is itself centred across the 240 pixels.
    painter.drawEllipse(QRectF(70, 4, 100, 100));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(64);
    font.setBold(true);
    painter.setFont(font);
    // Text is drawn with the pen, which was switched off so that the disc has no outline; without
    // this line the letter would not show.
    painter.setPen(Qt::white);
    painter.drawText(QRectF(70, 4, 100, 100), Qt::AlignCenter, QStringLiteral("V"));
    // Ends painting before the image is saved, so that the painter no longer holds it.
    painter.end();
    const QString path = QDir(folder).filePath(QStringLiteral("sample-logo.png"));
    image.save(path);
    return path;
}

// The amounts are typed in rather than computed, so a change to an item has to be carried through
// to the totals by hand.
ReceiptValues receipt(int paperWidth, const QString &logo)
{
    ReceiptValues values;
    values.address = QStringLiteral("Av. Juárez 12, Centro, Puebla");
    values.businessName = QStringLiteral("Abarrotes Doña Mary");
    values.phone = QStringLiteral("222-123-4567");
    values.rfc = QStringLiteral("MARA800101ABC");
    values.slogan = QStringLiteral("Lo mejor del barrio");
    values.farewell = QStringLiteral("GRACIAS POR SU COMPRA");
    const auto item = [](const char *name, double price, double tax, double quantity,
                         const char *unit = nullptr) {
        CartItem line;
        line.productName = QString::fromUtf8(name);
        line.productPrice = price;
        line.taxAmount = tax;
        line.quantity = quantity;
        // A unit makes the line a bulk one, as with the 1.5 kg of sugar. Lines without one leave
        // the symbol unset.
        if (unit) {
            line.unitSymbol = QString::fromLatin1(unit);
            line.isBulk = true;
        }
        return line;
    };
    values.items = {item("Jabón de tocador 150 g", 20, 3.2, 2),
                    item("Azúcar estándar", 32, 0, 1.5, "kg"),
                    item("Refresco de cola 2 L", 38, 3.04, 1),
                    item("Detergente líquido concentrado para ropa de color 3 L", 89.9, 14.38, 1)};
    // Worked from the items: 20 x 2 + 32 x 1.5 + 38 + 89.9 = 215.9. The tax is per unit, so 3.2 x
    // 2 + 3.04 + 14.38 = 23.82. Less the discount of 10 the total is 229.72, and 300 received
    // leaves 70.28 in change.
    values.subtotal = 215.9;
    values.tax = 23.82;
    values.discount = 10;
    values.total = 229.72;
    values.amountReceived = 300;
    values.change = 70.28;
    values.logoPath = logo;
    values.paperWidth = paperWidth;
    values.paymentMethod = QStringLiteral("efectivo");
    // A fixed date, so that the sample does not change from one day to the next.
    values.date = DateTime::local(2024, 3, 7, 9, 5);
    values.folio = QStringLiteral("S01-C02-000123");
    return values;
}

// What the paper shows, line by line inside the roll's edges, with the commands that came
// before each line written beside it. The raster logo is drawn in "#", one character for about
// one column's width of dots.
QString paperView(const QByteArray &bytes, int columns, int maxDots)
{
    QStringList out;
    // Commands met since the last finished line wait here and are written beside the next one. The
    // three flags below work differently: they hold across lines until another command changes
    // them.
    QStringList pending;
    bool centre = false;
    bool bold = false;
    bool small = false;
    QString line;
    // leftJustified pads but does not cut, so a line longer than the paper pushes the right edge
    // out and shows up at once.
    const auto edge = [columns](const QString &text) {
        return QStringLiteral("|") + text.leftJustified(columns) + QStringLiteral("|");
    };
    // Finishes one line of paper. Centred text gets half of the free columns in front: 20
    // characters on 42 columns start after 11 spaces. The flags are read here, so a line is marked
    // by the state at its end. The line and the pending commands are then cleared for the next
    // one.
    const auto flush = [&] {
        QString text = line;
        if (centre && text.size() < columns)
            text = QString((columns - text.size()) / 2, QLatin1Char(' ')) + text;
        QStringList notes = pending;
        if (bold)
            notes << QStringLiteral("(bold)");
        if (small)
            notes << QStringLiteral("(font B)");
        out << edge(text) + (notes.isEmpty() ? QString()
                                             : QStringLiteral("  ") + notes.join(QLatin1Char(' ')));
        pending.clear();
        line.clear();
    };
    // Gives 0 past the end, so a command cut short at the end of the data is not read out of
    // bounds. The cast keeps bytes from 0x80 up from turning negative.
    const auto at = [&bytes](qsizetype i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = at(i);
        // Tested before the general ESC case, because this command has no parameter byte: two
        // bytes in all, one skipped here and one by the loop.
        if (byte == 0x1B && at(i + 1) == '@') {
            pending << QStringLiteral("ESC @");
            i += 1;
        } else if (byte == 0x1B) {
            // Other ESC commands are taken as three bytes: ESC, a letter and one value. ESC a 1
            // turns centring on, and ESC a with another value turns it off; E and M work alike for
            // bold and the small font.
            const char command = char(at(i + 1));
            const int value = at(i + 2);
            pending << QStringLiteral("ESC %1 %2").arg(QLatin1Char(command)).arg(value);
            if (command == 'a')
                centre = value == 1;
            else if (command == 'E')
                bold = value == 1;
            else if (command == 'M')
                small = value == 1;
            i += 2;
        } else if (byte == 0x1D && at(i + 1) == 'V') {
            // The command takes four bytes, three skipped here and one by the loop. The cut is
            // drawn as a row of tildes, two longer than the columns so that it covers both edges
            // as well.
            pending << QStringLiteral("GS V 66 0");
            out << QStringLiteral("~").repeated(columns + 2) + QStringLiteral("  ") +
                       pending.join(QLatin1Char(' ')) + QStringLiteral(" (feed and cut)");
            pending.clear();
            i += 3;
        } else if (byte == 0x1D && at(i + 1) == 'v') {
            // Both sizes are stored low byte first, the width in bytes of eight dots: 48 and 0
            // mean 48 bytes, or 384 dots. The dots themselves start after the eight header bytes.
            const int rowBytes = at(i + 4) | (at(i + 5) << 8);
            const int rows = at(i + 6) | (at(i + 7) << 8);
            pending << QStringLiteral("GS v 0 (raster %1 x %2 dots)").arg(rowBytes * 8).arg(rows);
            const qsizetype data = i + 8;
            // Dots covered by one character: 256 / 32 = 8 on the narrow paper and 384 / 42, about
            // 9.14, on the wide one. It is kept as a fraction so that the error does not add up
            // across the row.
            const double step = double(maxDots) / columns;
            const int width = int(rowBytes * 8 / step);
            // Goes down two steps at a time, because a text character is about twice as high as it
            // is wide; single steps would stretch the logo.
            for (double y = 0; y < rows; y += step * 2) {
                QString art;
                for (int c = 0; c < width; ++c) {
                    // Samples the dot in the middle of the character's width. With a step of 8,
                    // column 1 looks at dot 12, which is bit 0x08 of the row's second byte, as the
                    // highest bit is the leftmost dot.
                    const int x = int(c * step + step / 2);
                    const bool black =
                        at(data + qsizetype(y) * rowBytes + x / 8) & (0x80 >> (x % 8));
                    art += black ? QLatin1Char('#') : QLatin1Char(' ');
                }
                // Goes through flush like text, so the logo is centred by its full width, blanks
                // included. The commands waiting before it end up beside its first row.
                line = art;
                flush();
            }
            // i now stands on the byte just after the raster, and the loop's own step passes over
            // it. Otherwise that line feed would add an empty line below the logo.
            i = data + qsizetype(rowBytes) * rows; // the raster's own line feed follows
        } else if (byte == '\n') {
            flush();
        } else {
            // Each byte becomes one Latin-1 character, so the line's length equals the number of
            // bytes sent, which the column count relies on.
            line += QChar(byte);
        }
    }
    // A line is shown once a line feed closes it; text left over at the end of the data does not
    // appear.
    return QStringLiteral("The receipt as printed on %1 columns, between the roll's edges; the "
                          "commands sent before a line are written beside it.\n\n")
               .arg(columns) +
           out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

Quote quote()
{
    Quote q;
    q.folio = QStringLiteral("COT-240307-AB12");
    q.createdAt = DateTime::local(2024, 3, 7, 10, 30);
    q.validUntil = DateTime::local(2024, 3, 22, 10, 30);
    q.customerName = QStringLiteral("Laura Méndez");
    q.customerPhone = QStringLiteral("222-987-6543");
    q.customerEmail = QStringLiteral("laura@example.com");
    q.notes =
        QStringLiteral("Entrega a domicilio sin costo dentro de la ciudad. Pago contra entrega.");
    const QuoteLine lines[] = {
        {QStringLiteral("Queso Oaxaca"), 2.5, QStringLiteral("kg"), 120, 0},
        {QStringLiteral("Tortillas de maíz"), 3, QStringLiteral("kg"), 22, 0},
        {QStringLiteral("Refresco de cola 2 L"), 12, QStringLiteral("pz"), 38, 0},
        {QStringLiteral("Servilletas 500 hojas"), 4, QStringLiteral("paq"), 45.5, 0},
    };
    // The four products repeat eleven times to make 44 lines. One round is 300 + 66 + 456 + 182 =
    // 1004, so the subtotal is 11044. The tax is taken on that, before the discount: 1767.04,
    // which gives a total of 12761.04.
    double subtotal = 0;
    for (int i = 0; i < 44; ++i) {
        q.lines.push_back(lines[i % 4]);
        subtotal += lines[i % 4].unitPrice * lines[i % 4].quantity;
    }
    q.subtotal = subtotal;
    q.discount = 50;
    q.tax = subtotal * 0.16;
    q.total = q.subtotal - q.discount + q.tax;
    return q;
}

// The items cover the outcomes a sheet has to show: short by a damaged piece, complete, not yet
// counted, received without being asked for, and one missing with a name and note long enough to
// wrap.
TransferSheetArgs transfer()
{
    TransferSheetArgs args;
    Transfer &t = args.transfer;
    t.uid = QStringLiteral("a1b2c3d4-e5f6-4711-9c1d-0a1b2c3d4e5f");
    t.date = DateTime::local(2024, 3, 7, 8, 15);
    t.workflowState = QStringLiteral("con_diferencias");
    t.sentBy = QStringLiteral("Ana Torres");
    t.sentAt = DateTime::local(2024, 3, 7, 8, 20);
    t.receivedBy = QStringLiteral("Luis Pérez");
    t.receivedAt = DateTime::local(2024, 3, 8, 12, 0);
    t.sentNote = QStringLiteral("Dos cajas, una marcada como frágil");
    t.receiptNote = QStringLiteral("Una caja llegó mojada");
    const auto item = [](const char *name, double sent, std::optional<double> received,
                         const char *lot, const char *incidence, const char *note) {
        TransferItem i;
        i.productName = QString::fromUtf8(name);
        i.quantity = sent;
        // An empty optional means that no count was recorded, which differs from a count of 0.
        i.receivedQuantity = received;
        // Null arguments leave the fields unset instead of storing an empty text.
        if (lot)
            i.lotCode = QString::fromLatin1(lot);
        if (incidence)
            i.incidencia = QString::fromLatin1(incidence);
        if (note)
            i.nota = QString::fromUtf8(note);
        return i;
    };
    t.items = {item("Jabón de tocador 150 g", 24, 23, "L-2403", "danado", "una pieza rota"),
               item("Azúcar estándar 1 kg", 10, 10, nullptr, nullptr, nullptr),
               item("Refresco de cola 2 L", 12, std::nullopt, nullptr, nullptr, nullptr),
               item("Servilletas 500 hojas", 0, 2, nullptr, "no_solicitado", nullptr),
               item("Aceite vegetal comestible La Cocinera en botella de vidrio de 500 ml cada "
                    "pieza",
                    6, 5, "AC-77", "faltante",
                    "la caja venía abierta y faltaba una botella; el chofer firmó la nota de "
                    "entrega con la observación")};
    args.businessName = QStringLiteral("Abarrotes Doña Mary");
    args.fromName = QStringLiteral("Bodega central");
    args.toName = QStringLiteral("Sucursal Centro");
    // The sheet asks this function for each item's name; an item without one gets an empty text.
    args.itemName = [](const TransferItem &i) { return i.productName.value_or(QString()); };
    args.estadoLabel = QStringLiteral("Con diferencias");
    return args;
}

// Each kind of label at both sizes, as painted and as printed (after the 1-bit threshold).
void renderLabels(const QString &folder)
{
    LabelData data;
    data.name = QStringLiteral("Refresco de cola 2 L");
    data.price = 38.5;
    data.unitSymbol = QStringLiteral("pz");
    data.barcode = QStringLiteral("750105530007");
    data.priceLines = {{QStringLiteral("Mayoreo"), 35, 6}};
    data.variantText = QStringLiteral("M / Azul marino");
    data.lotText = QStringLiteral("Lote L-2403 · Cad 03/02/2025");
    for (const LabelKind kind : allLabelKinds()) {
        for (const LabelSize size : allLabelSizes()) {
            LabelSettings settings = LabelSettings{}.withKind(kind);
            settings.size = size;
            // The same data serves each label, so the name is set again in every round; otherwise
            // the garment's or the medicine's name would stay on the kinds that follow.
            if (kind == LabelKind::ropa)
                data.name = QStringLiteral("Playera cuello redondo");
            else if (kind == LabelKind::farmacia)
                data.name = QStringLiteral("Paracetamol 500 mg 20 tabletas");
            else
                data.name = QStringLiteral("Refresco de cola 2 L");
            // Here name and caption are functions of the kind and the size. Spaces are taken out
            // of the caption to keep them out of the file name.
            const QString base =
                QDir(folder).filePath(QStringLiteral("label-%1-%2")
                                          .arg(name(kind), caption(size).remove(QLatin1Char(' '))));
            paintLabelImage(data, settings).save(base + QStringLiteral("-painted.png"));
            const LabelBitmap bitmap = rasterizeLabelNow(data, settings);
            // One bit per dot, with 0 set to white and 1 to black below. Rows are copied one at a
            // time because QImage pads each to a multiple of four bytes: a row of 100 dots fits in
            // 13 bytes but takes 16 there, so one copy of the whole block would slant the label.
            QImage printed(bitmap.width, bitmap.height, QImage::Format_Mono);
            printed.setColor(0, qRgb(255, 255, 255));
            printed.setColor(1, qRgb(0, 0, 0));
            for (int y = 0; y < bitmap.height; ++y)
                std::memcpy(printed.scanLine(y),
                            bitmap.bytes.constData() + qsizetype(y) * bitmap.bytesPerRow(),
                            static_cast<std::size_t>(bitmap.bytesPerRow()));
            printed.save(base + QStringLiteral("-printed.png"));
        }
    }
}

// Writes the documents one after another. The folder is taken by value, because a coroutine keeps
// its own copy across co_await, while a reference could outlive the caller's string.
QCoro::Task<int> render(QString folder)
{
    QDir().mkpath(folder);
    const QString logo = makeLogo(folder);
    for (const int width : {80, 58}) {
        const ReceiptValues values = receipt(width, logo);
        QCoro::Task<QByteArray> pdf = PDFGenerator::generateReceipt(values);
        const QByteArray document = co_await pdf;
        save(QDir(folder).filePath(QStringLiteral("receipt-%1.pdf").arg(width)), document);
        // The logo is turned into a raster for this paper width first, since the receipt's bytes
        // are built around it.
        QCoro::Task<QByteArray> raster = TicketLogo::escPos(logo, width);
        const QByteArray logoRaster = co_await raster;
        const QByteArray bytes = PrinterService::_buildEscPosReceiptBytes(values, logoRaster);
        save(QDir(folder).filePath(QStringLiteral("receipt-%1.bin").arg(width)), bytes);
        // The readable view is made from the same bytes as the .bin file: 42 columns and 384 dots
        // for the 80 paper, 32 and 256 for the 58.
        save(QDir(folder).filePath(QStringLiteral("receipt-%1.txt").arg(width)),
             paperView(bytes, width > 58 ? 42 : 32, width > 58 ? 384 : 256).toUtf8());
    }
    QuotePdfArgs args;
    args.quote = quote();
    args.businessName = QStringLiteral("Abarrotes Doña Mary");
    args.businessAddress = QStringLiteral("Av. Juárez 12, Centro, Puebla");
    args.businessPhone = QStringLiteral("222-123-4567");
    args.businessRfc = QStringLiteral("MARA800101ABC");
    args.logoPath = logo;
    QCoro::Task<QByteArray> quotePdf = PDFGenerator::generateQuote(args);
    const QByteArray quoteBytes = co_await quotePdf;
    save(QDir(folder).filePath(QStringLiteral("quote.pdf")), quoteBytes);
    QCoro::Task<QByteArray> sheet = PDFGenerator::generateTransferSheet(transfer());
    const QByteArray sheetBytes = co_await sheet;
    save(QDir(folder).filePath(QStringLiteral("transfer.pdf")), sheetBytes);
    // Removed once the receipts and the quote, which read it by path, are finished; the transfer
    // sheet and the labels are not given it.
    QFile::remove(logo);
    renderLabels(folder);
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts and painting need a QGuiApplication; no widgets are created, so a QApplication is not
    // required.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: render-documents <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Starts as a failure, so that leaving the event loop before the job has stored its result
    // does not count as success.
    int result = 1;
    // Runs once the event loop is going: the awaited work can then resume, and quit has a loop to
    // end. Called before exec it would have no effect.
    QTimer::singleShot(0, [&] {
        // The folder and the result pointer are passed as parameters, which are copied into the
        // coroutine. Captures would live in this temporary lambda, which is gone while the
        // coroutine is still waiting.
        [](QString out, int *code) -> QCoro::Task<void> {
            QCoro::Task<int> job = render(out);
            *code = co_await job;
            QCoreApplication::quit();
        }(folder, &result);
    });
    // Blocks until the job quits the loop, which keeps result alive for as long as the coroutine
    // holds its address.
    app.exec();
    return result;
}
