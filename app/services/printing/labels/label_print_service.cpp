/*
 * Builds the raw byte stream for a label printer and sends it. Printing first works out the job's
 * size by arithmetic and refuses it when too large, then rasterises and encodes the labels one
 * after another into a single buffer and sends that once. The size calculation shares the header
 * functions with the encoders but holds the trailer lengths as constants, so a change to a trailer
 * must be made in both places.
 */
#include "app/services/printing/labels/label_print_service.h"

#include "app/services/printing/printer_service.h"

namespace {

QByteArray labelNumber(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray tsplHeader(const LabelBitmap &bitmap, const LabelSettings &settings)
{
    // The raw bitmap bytes follow the last comma directly. A 50 x 25 mm label gives BITMAP
    // 0,0,50,200,0 with the width in bytes and the height in dots.
    return "SIZE " + labelNumber(widthMm(settings.size)) + " mm," +
           labelNumber(heightMm(settings.size)) + " mm\r\n" + "GAP " + labelNumber(settings.gapMm) +
           " mm,0 mm\r\n" + "DIRECTION 1\r\n" + "CLS\r\n" + "BITMAP 0,0," +
           labelNumber(bitmap.bytesPerRow()) + "," + labelNumber(bitmap.height) + ",0,";
}

QByteArray zplHeader(const LabelBitmap &bitmap)
{
    const qint64 total = qint64(bitmap.bytesPerRow()) * bitmap.height;
    // The counts are of binary bytes, not of the hex digits sent: 10000 for a 400 by 200 bitmap
    // that travels as 20000 digits.
    return "^XA^PW" + labelNumber(bitmap.width) + "^LL" + labelNumber(bitmap.height) +
           "^FO0,0^GFA," + labelNumber(total) + "," + labelNumber(total) + "," +
           labelNumber(bitmap.bytesPerRow()) + ",";
}

QByteArray escPosHeader(const LabelBitmap &bitmap)
{
    const int rowBytes = bitmap.bytesPerRow();
    // The length is given because the last byte is zero, which would otherwise end the string
    // early. Width in bytes and height in dots follow, low byte first: 50, 0, 200, 0 for 400 by
    // 200.
    QByteArray header("\x1b\x40\x1d\x76\x30\x00", 6);
    header.append(char(rowBytes % 256)).append(char(rowBytes / 256));
    header.append(char(bitmap.height % 256)).append(char(bitmap.height / 256));
    return header;
}

} // namespace

QByteArray LabelPrintService::_tspl(const LabelBitmap &bitmap, const LabelSettings &settings,
                                    const int copies)
{
    QByteArray out = tsplHeader(bitmap, settings);
    // In TSPL a 0 bit prints black, the opposite of LabelBitmap, so a copy is flipped.
    QByteArray flipped = bitmap.bytes;
    for (char &byte : flipped)
        byte = static_cast<char>(~byte);
    out += flipped;
    out += "\r\nPRINT 1," + labelNumber(copies) + "\r\n";
    return out;
}

QByteArray LabelPrintService::_zpl(const LabelBitmap &bitmap, const int copies)
{
    return zplHeader(bitmap) + bitmap.bytes.toHex().toUpper() + "^FS^PQ" + labelNumber(copies) +
           "^XZ";
}

QByteArray LabelPrintService::_escPos(const LabelBitmap &bitmap, const int copies)
{
    // The block carries no copy count, so it is repeated whole for each copy; zero or fewer copies
    // give an empty result.
    const QByteArray block = escPosHeader(bitmap) + bitmap.bytes + QByteArray("\x1d\x0c", 2);
    QByteArray out;
    out.reserve(block.size() * std::max(0, copies));
    for (int i = 0; i < copies; ++i)
        out += block;
    return out;
}

QByteArray LabelPrintService::encode(const LabelBitmap &bitmap, const LabelSettings &settings,
                                     const int copies)
{
    switch (settings.language) {
    case LabelLanguage::tspl:
        return _tspl(bitmap, settings, copies);
    case LabelLanguage::zpl:
        return _zpl(bitmap, copies);
    case LabelLanguage::escpos:
        break;
    }
    return _escPos(bitmap, copies);
}

qsizetype LabelPrintService::jobSize(const std::vector<LabelData> &labels,
                                     const LabelSettings &settings)
{
    LabelBitmap shape;
    shape.width = widthDots(settings.size);
    shape.height = heightDots(settings.size);
    const qint64 raster = qint64(shape.bytesPerRow()) * shape.height;
    qint64 total = 0;
    for (const LabelData &label : labels) {
        if (label.copies < 1)
            continue;
        const qint64 copies = label.copies;
        switch (settings.language) {
        case LabelLanguage::tspl:
            // The PRINT trailer has 10 bytes before the copy count and 2 after it. Copies add only
            // digits, so 1000 copies cost 3 bytes more than one.
            total += tsplHeader(shape, settings).size() + raster + 12 + labelNumber(copies).size();
            break;
        case LabelLanguage::zpl:
            // Two hex digits per byte, and 9 for ^FS, ^PQ and ^XZ.
            total += zplHeader(shape).size() + 2 * raster + 9 + labelNumber(copies).size();
            break;
        case LabelLanguage::escpos:
            // Each copy costs the full block: 10 + 10000 + 2 = 10012 bytes at 50 x 25 mm, so 3351
            // copies fit within the limit and 3352 do not.
            total += (escPosHeader(shape).size() + raster + 2) * copies;
            break;
        }
        // Beyond the limit the exact figure no longer matters (and cannot overflow).
        if (total > kMaxJobBytes)
            return kMaxJobBytes + 1;
    }
    return total;
}

std::optional<QString> LabelPrintService::jobProblem(const std::vector<LabelData> &labels,
                                                     const LabelSettings &settings)
{
    if (jobSize(labels, settings) > kMaxJobBytes)
        return kJobTooLarge;
    return std::nullopt;
}

// The preferences are held by reference and must outlive the task; labels and settings are its own
// copies.
QCoro::Task<bool> LabelPrintService::printLabels(const Preferences &preferences,
                                                 std::vector<LabelData> labels,
                                                 LabelSettings settings)
{
    if (jobProblem(labels, settings))
        co_return false;
    QByteArray output;
    for (const LabelData &label : labels) {
        if (label.copies < 1)
            continue;
        QCoro::Task<LabelBitmap> drawing = rasterizeLabel(label, settings);
        const LabelBitmap bitmap = co_await drawing;
        output += encode(bitmap, settings, label.copies);
    }
    if (output.isEmpty())
        co_return false;
    QCoro::Task<bool> send = PrinterService::sendRaw(preferences, output);
    const bool sent = co_await send;
    co_return sent;
}

LabelData LabelPrintService::testLabel()
{
    LabelData label;
    label.name = QStringLiteral("Producto de prueba");
    label.price = 18.5;
    label.unitSymbol = QStringLiteral("pz");
    // The first twelve digits give the weighted sum 12 + 3 * 21 = 75, so the check digit 5 is
    // right and the symbol is drawn as EAN-13, not Code 128.
    label.barcode = QStringLiteral("7501055300075");
    label.copies = 1;
    label.stock = 0;
    return label;
}

QCoro::Task<bool> LabelPrintService::printTest(const Preferences &preferences,
                                               LabelSettings settings)
{
    QCoro::Task<bool> job = printLabels(preferences, {testLabel()}, settings);
    const bool sent = co_await job;
    co_return sent;
}
