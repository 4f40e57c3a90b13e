// The paper receipt and the free-text print of PrinterService.
#include "app/services/printing/printer_service.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <utility>

#include <QDebug>

#include "app/services/ticket_logo.h"
#include "app/utils/app_format.h"
#include "app/utils/quantity_format.h"
#include "platform/core/double_text.h"
#include "platform/core/fixed_decimal.h"

namespace {

// Resets the printer, so that alignment or bold left on by an earlier job does not carry over into
// this one.
const QByteArray kInit("\x1b\x40", 2);
// ESC t 16: the character table WPC1252, whose upper half is Latin-1 from 0xA0, so the accents
// print right on a printer left at its factory code page.
const QByteArray kWpc1252Table("\x1b\x74\x10", 3);
const QByteArray kCentre("\x1b\x61\x01", 3);
// The sizes are given explicitly because some commands end in a zero byte. Read as an ordinary C
// string, this one would stop after two bytes and lose its argument.
const QByteArray kLeft("\x1b\x61\x00", 3);
const QByteArray kBoldOn("\x1b\x45\x01", 3);
const QByteArray kBoldOff("\x1b\x45\x00", 3);
const QByteArray kSmallOn("\x1b\x4d\x01", 3);
const QByteArray kSmallOff("\x1b\x4d\x00", 3);
const QByteArray kCut("\x1d\x56\x42\x00", 4);

// The characters of WPC1252's 0x80..0x9F, in byte order; 0 where the table has none.
constexpr char16_t kWpc1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of one UTF-16 unit in the selected table, or 0 when it has none: control characters
// (C0 and C1 alike) have none, as they would be printer commands (ESC, GS, a cut, the drawer
// pulse) or print as another glyph.
unsigned char wpc1252Byte(const char16_t code)
{
    // In these two ranges the byte equals the Unicode value: "é" is U+00E9 and prints as 0xE9. DEL
    // (0x7F) is left out along with the other control characters.
    if ((code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF))
        return static_cast<unsigned char>(code);
    // The remaining bytes are found by their position in the table: U+2014 is at index 23, so its
    // byte is 0x80 + 23 = 0x97. The empty places hold 0, which can't match here because the code
    // is above 0xFF.
    if (code > 0xFF) {
        for (int i = 0; i < 32; ++i) {
            if (kWpc1252High[i] == code)
                return static_cast<unsigned char>(0x80 + i);
        }
    }
    return 0;
}

// One byte per UTF-16 unit in the selected table; "?" for a unit it has no byte for.
QByteArray receiptBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar unit : text) {
        const unsigned char byte = wpc1252Byte(unit.unicode());
        bytes.append(byte != 0 ? static_cast<char>(byte) : '?');
    }
    return bytes;
}

// The receipt's line functions on its column count.
class ReceiptLines final
{
public:
    // The column count is the width that fit, pair and the rules work to; one UTF-16 unit counts
    // as one column.
    explicit ReceiptLines(int columns) : m_columns(columns) {}

    QByteArray bytes;

    // The line feed is added after the conversion, since receiptBytes would turn it into "?". The
    // text is written at full length: keeping it within the columns is up to the caller, through
    // fit or pair.
    void writeLine(const QString &text) { bytes += receiptBytes(text) + '\n'; }
    void raw(const QByteArray &command) { bytes += command; }

    QString fit(const QString &text) const
    {
        return text.size() > m_columns ? text.left(m_columns) : text;
    }

    // A label and its value on one line; a value too long for it wraps onto the lines below,
    // aligned right, so nothing of it is lost.
    void pairLines(const QString &label, const QString &value)
    {
        // The 1 is the space that must remain between label and value. With 32 columns and
        // "PAGO:", values of up to 26 characters stay on one line.
        if (label.size() + 1 + value.size() <= m_columns) {
            writeLine(pair(label, value));
            return;
        }
        // The first piece must leave room for the label and a space, the later ones may use the
        // full width: 32 - 5 - 1 = 26 columns, then 32.
        QStringList lines =
            PrinterService::wrapColumns(value, m_columns, m_columns - int(label.size()) - 1);
        // A value of nothing but spaces wraps to no lines at all; the label is still printed, with
        // an empty value.
        if (lines.isEmpty())
            lines << QString();
        writeLine(pair(label, lines.first()));
        for (qsizetype i = 1; i < lines.size(); ++i)
            writeLine(pair(QString(), lines.at(i)));
    }

    // Fills the space between the two texts with blanks. When they don't both fit, the value is
    // kept and the label is cut: on 32 columns a value of 8 leaves 24 for the label, with no space
    // between them.
    QString pair(const QString &label, const QString &value) const
    {
        const QString left = fit(label);
        const QString right = fit(value);
        const qsizetype gap = m_columns - left.size() - right.size();
        if (gap > 0)
            return left + QString(gap, QLatin1Char(' ')) + right;
        return left.left(std::max<qsizetype>(0, m_columns - right.size())) + right;
    }

    QString doubleRule() const { return QString(m_columns, QLatin1Char('=')); }
    QString singleRule() const { return QString(m_columns, QLatin1Char('-')); }

    // The printer does the centring, so no blanks are added. Alignment is set back to the left at
    // once because the padded lines from pair count on starting at the first column.
    void centred(const QString &text)
    {
        raw(kCentre);
        writeLine(text);
        raw(kLeft);
    }

private:
    int m_columns;
};

QString receiptErrorText()
{
    // Throws the exception being handled once more to find out its type, so this may be called
    // only from within a catch block; with no exception in flight, the bare throw ends the
    // program.
    try {
        throw;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("error desconocido");
    }
}

} // namespace

// Derives the tax rows from the items when none are supplied: each item's rate follows from its
// unit tax and price, and items with the same rate are added up into one row.
std::vector<TaxBreakdownEntry>
PrinterService::_resolveTaxBreakdown(const std::vector<CartItem> &items)
{
    std::vector<TaxBreakdownEntry> entries; // insertion order
    for (const CartItem &item : items) {
        const double price = item.productPrice.value_or(0);
        const double unitTax = item.taxAmount.value_or(0);
        // Written as "not greater than" so that a NaN is skipped too. It also keeps a zero price
        // out of the division below.
        if (!(price > 0) || !(unitTax > 0))
            continue;
        // A tax of 8 on a price of 50 gives 16 and the label "IMPUESTO (16%)"; a tax of 4.125 on
        // 50 gives 8.25 and "IMPUESTO (8.25%)".
        const double rate = roundToDecimals(unitTax / price * 100, 2);
        // The tests for a finite value and for the size guard the conversion to qint64, which is
        // undefined for a number that doesn't fit.
        const bool whole = std::isfinite(rate) && std::trunc(rate) == rate && std::abs(rate) < 1e15;
        const QString rateText =
            whole ? QString::number(static_cast<qint64>(rate)) : toStringAsFixed(rate, 2);
        const QString label = QStringLiteral("IMPUESTO (") + rateText + QStringLiteral("%)");
        // The label serves as the key, so rates that agree after rounding share a row. Three units
        // taxed 8 each and two more at the same rate and tax add up to 24 + 16 = 40.
        auto found =
            std::find_if(entries.begin(), entries.end(),
                         [&label](const TaxBreakdownEntry &e) { return e.label == label; });
        if (found == entries.end())
            entries.push_back({label, unitTax * item.quantity});
        else
            found->amount += unitTax * item.quantity;
    }
    // Largest amount first; rows with equal amounts stay in the order their items came in.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const TaxBreakdownEntry &a, const TaxBreakdownEntry &b) { return a.amount > b.amount; });
    return entries;
}

// Rows that were supplied win and are used unchanged; otherwise they are derived from the items.
// If that gives nothing either, a positive tax is shown as one row without a rate, and a tax of
// zero yields no rows.
std::vector<TaxBreakdownEntry>
PrinterService::receiptTaxRows(const std::vector<TaxBreakdownEntry> &given,
                               const std::vector<CartItem> &items, const double tax)
{
    std::vector<TaxBreakdownEntry> rows = given.empty() ? _resolveTaxBreakdown(items) : given;
    if (rows.empty() && tax > 0)
        rows.push_back({QStringLiteral("IMPUESTO"), tax});
    return rows;
}

double PrinterService::printedTax(const std::vector<TaxBreakdownEntry> &rows, const int decimals)
{
    double sum = 0;
    for (const TaxBreakdownEntry &row : rows)
        sum += roundToDecimals(row.amount, decimals);
    return sum;
}

// Appends commands and text in the order the paper shows them. Modes such as centring, bold and
// small type stay on until switched off, so each is closed right after the part it belongs to.
QByteArray PrinterService::_buildEscPosReceiptBytes(const ReceiptValues &values,
                                                    const QByteArray &logoRaster)
{
    // Paper wider than 58 gets 42 columns, for example 80; anything else gets 32.
    ReceiptLines out(values.paperWidth > 58 ? 42 : 32);
    out.raw(kInit);
    // Must come after the reset, which would undo the choice of table, and before the first text.
    out.raw(kWpc1252Table);
    const std::vector<TaxBreakdownEntry> taxRows =
        receiptTaxRows(values.taxBreakdown, values.items, values.tax);
    const QString payment = getPaymentMethodLabel(values.paymentMethod);

    if (!logoRaster.isEmpty()) {
        out.raw(kCentre);
        out.raw(logoRaster);
        out.raw(kLeft);
    }
    out.centred(values.businessName.toUpper());
    if (!values.slogan.trimmed().isEmpty())
        out.centred(values.slogan.trimmed());
    if (values.showAddress && !values.address.trimmed().isEmpty())
        out.centred(values.address);
    if (values.showRfc && !values.rfc.isEmpty())
        out.centred(QStringLiteral("RFC: ") + values.rfc);
    if (values.showPhone && !values.phone.isEmpty())
        out.centred(QStringLiteral("TEL: ") + values.phone);
    out.centred(QStringLiteral("NO VALIDO COMO FACTURA"));
    out.writeLine(out.doubleRule());

    out.writeLine(out.pair(QStringLiteral("RECIBO:"), QStringLiteral("#") + values.folio));
    out.writeLine(out.pair(QStringLiteral("FECHA:"), receiptDateText(values.date)));
    // The payment label may be longer than a line, so it wraps; the fields written through pair
    // are shortened instead.
    out.pairLines(QStringLiteral("PAGO:"), payment);
    out.writeLine(out.doubleRule());
    out.writeLine(QStringLiteral("PRODUCTOS"));
    out.writeLine(out.singleRule());

    for (const CartItem &item : values.items) {
        // Each item takes two lines: its name, cut to the column count, then quantity and price
        // with the amount at the right.
        out.writeLine(
            out.fit(item.productName ? item.productName->toUpper() : QStringLiteral("S/N")));
        const double price = item.productPrice.value_or(0);
        QString quantity = formatQuantity(item.quantity);
        // The unit is shown for bulk items alone, as in "0.5 kg x" before the price.
        if (item.isBulk && item.unitSymbol)
            quantity += QLatin1Char(' ') + *item.unitSymbol;
        quantity += QStringLiteral(" x ") + AppFormat::money(price);
        out.writeLine(out.pair(quantity, AppFormat::money(price * item.quantity)));
    }
    out.writeLine(out.doubleRule());

    out.writeLine(out.pair(QStringLiteral("SUBTOTAL:"), AppFormat::money(values.subtotal)));
    // Hiding the tax affects these rows and nothing else; the total below is printed as given.
    if (values.showTax) {
        for (const TaxBreakdownEntry &entry : taxRows)
            out.writeLine(out.pair(entry.label + QLatin1Char(':'), AppFormat::money(entry.amount)));
    }
    if (values.discount > 0)
        out.writeLine(out.pair(QStringLiteral("DESCUENTO:"),
                               QStringLiteral("- ") + AppFormat::money(values.discount)));
    if (values.showPaymentDetails && values.amountReceived > 0)
        out.writeLine(
            out.pair(QStringLiteral("RECIBIDO:"), AppFormat::money(values.amountReceived)));
    if (values.showPaymentDetails && values.change > 0)
        out.writeLine(out.pair(QStringLiteral("CAMBIO:"), AppFormat::money(values.change)));
    out.writeLine(out.doubleRule());

    out.raw(kBoldOn);
    out.writeLine(out.pair(QStringLiteral("TOTAL:"), AppFormat::money(values.total)));
    out.raw(kBoldOff);
    out.writeLine(out.doubleRule());

    out.centred(values.farewell);
    out.raw(kSmallOn);
    out.centred(kVendorWebAddress);
    out.raw(kSmallOff);
    // Sent raw because they are bare line feeds; they move the last printed line up before the
    // cut.
    out.raw("\n\n");
    out.raw(kCut);
    return out.bytes;
}

// Any failure, from a missing connection to an error while sending, is logged and answered with
// false instead of being thrown to the caller. The values are held by the coroutine itself, but
// `preferences` is a reference and must stay alive until the task has finished.
QCoro::Task<bool> PrinterService::printReceipt(const Preferences &preferences, ReceiptValues values)
{
    bool printed = false;
    try {
        QCoro::Task<bool> check = isConnected(preferences, PrinterProfile::ticket);
        const bool connected = co_await check;
        // Thrown so that a missing connection passes through the same logging below as any other
        // failure.
        if (!connected)
            throw PrinterError(kNotConnected.toStdString());
        QCoro::Task<QByteArray> raster = TicketLogo::escPos(values.logoPath, values.paperWidth);
        const QByteArray logo = co_await raster;
        QCoro::Task<bool> send = _send(getSavedConnection(preferences, PrinterProfile::ticket),
                                       _buildEscPosReceiptBytes(values, logo));
        const bool delivered = co_await send;
        printed = delivered;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("[PrinterService] Error printing: ") +
                                  receiptErrorText();
        printed = false;
    }
    co_return printed;
}

// Fills each line with as many words as fit; the first line has its own width because a label may
// stand before it. With a first width of 8 and 10 after that, "TARJETA DE CREDITO" gives "TARJETA"
// and "DE CREDITO". Runs of spaces count as one, and a text without words gives an empty list.
QStringList PrinterService::wrapColumns(const QString &text, const int columns,
                                        const int firstColumns)
{
    QStringList lines;
    QString line;
    // A width of at least 1 is needed for the loop to end: with 0, breaking a long word would take
    // nothing off it.
    int width = std::max(1, firstColumns);
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString rest = word;
        for (;;) {
            const QString joined = line.isEmpty() ? rest : line + QLatin1Char(' ') + rest;
            if (joined.size() <= width) {
                line = joined;
                break;
            }
            // The word didn't fit behind what is already there: that line is closed, and the same
            // word is tried again on an empty line of the full width.
            if (!line.isEmpty()) {
                lines << line;
                line.clear();
                width = std::max(1, columns);
                continue;
            }
            // A word longer than the line: broken where the line ends, the rest goes on below.
            lines << rest.left(width);
            // With a first width of 4 and 5 after that, "ABCDEFGHIJ" becomes "ABCD", "EFGHI" and
            // "J"; the last piece stays open for the next word to join.
            rest = rest.mid(width);
            width = std::max(1, columns);
            if (rest.isEmpty())
                break;
        }
    }
    // The loop stores a line only when something no longer fits, so the last one is still pending
    // here.
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// Reduces accented letters to plain ones and turns whatever the printer's table lacks, control
// characters included, into "?". Each unit is replaced by exactly one, so the length stays the
// same. The paper receipt doesn't pass through here and keeps its accents.
QString PrinterService::limpio(const QString &text)
{
    static const std::pair<const char16_t *, char> kMarks[] = {
        {u"áàä", 'a'}, {u"éèë", 'e'}, {u"íìï", 'i'}, {u"óòö", 'o'}, {u"úùü", 'u'}, {u"ñ", 'n'},
        {u"ÁÀÄ", 'A'}, {u"ÉÈË", 'E'}, {u"ÍÌÏ", 'I'}, {u"ÓÒÖ", 'O'}, {u"ÚÙÜ", 'U'}, {u"Ñ", 'N'},
    };
    QString clean;
    clean.reserve(text.size());
    for (const QChar unit : text) {
        QChar replaced = unit;
        for (const auto &[marked, plain] : kMarks) {
            if (QStringView(marked).contains(unit)) {
                replaced = QLatin1Char(plain);
                break;
            }
        }
        // Tested after the replacement, so an accented letter is judged by its plain form; a sign
        // with a byte of its own, such as the euro, is kept.
        if (wpc1252Byte(replaced.unicode()) == 0)
            replaced = QLatin1Char('?');
        clean.append(replaced);
    }
    return clean;
}

// A line of exactly "---" becomes a rule across the paper. Any other line is cleaned and cut to
// kFreeTextColumns; what goes beyond that is dropped, not wrapped.
QByteArray PrinterService::printLinesBytes(const QStringList &lines)
{
    QByteArray bytes = kInit + kWpc1252Table;
    for (const QString &line : lines) {
        const QString text = line == QLatin1String("---")
                                 ? QString(kFreeTextColumns, QLatin1Char('-'))
                                 : limpio(line).left(kFreeTextColumns);
        bytes += receiptBytes(text) + '\n';
    }
    bytes += kCentre + kSmallOn + receiptBytes(kVendorWebAddress) + '\n' + kSmallOff + kLeft;
    bytes += "\n\n";
    bytes += kCut;
    return bytes;
}

// Answers true only when the sending reports success. Unlike in printReceipt, a printer that isn't
// connected gives false without a log entry; errors that are thrown are logged. `preferences` must
// outlive the task here too.
QCoro::Task<bool> PrinterService::printLines(const Preferences &preferences, QStringList lines)
{
    const QByteArray bytes = printLinesBytes(lines);
    bool printed = false;
    try {
        QCoro::Task<bool> check = isConnected(preferences, PrinterProfile::ticket);
        const bool connected = co_await check;
        if (connected) {
            QCoro::Task<bool> send =
                _send(getSavedConnection(preferences, PrinterProfile::ticket), bytes);
            const bool delivered = co_await send;
            printed = delivered;
        }
    } catch (...) {
        qDebug().noquote() << QStringLiteral("[PrinterService] Error printing lines: ") +
                                  receiptErrorText();
        printed = false;
    }
    co_return printed;
}
