#include "printing_test_helpers.h"

FakeSpooler::FakeSpooler(QStringList queues, bool accept)
    : m_queues(std::move(queues)), m_accept(accept)
{
    RawPrintSpooler::setInstance(this);
}

FakeSpooler::~FakeSpooler()
{
    // Clears the instance instead of restoring an earlier one, so two fakes with overlapping
    // lifetimes do not nest.
    RawPrintSpooler::setInstance(nullptr);
}

QStringList FakeSpooler::printers()
{
    return m_queues;
}

bool FakeSpooler::write(const QString &queue, const QByteArray &bytes)
{
    const std::lock_guard lock(m_mutex);
    // The job is kept before the answer is given, so a refused job (accept is false) still shows
    // up in jobs().
    m_jobs.emplace_back(queue, bytes);
    return m_accept;
}

std::vector<std::pair<QString, QByteArray>> FakeSpooler::jobs() const
{
    const std::lock_guard lock(m_mutex);
    // The copy is made while the lock is still held, so a caller can go through it while another
    // thread writes.
    return m_jobs;
}

ReceiptValues sampleReceipt(int paperWidth)
{
    ReceiptValues values;
    values.address = QStringLiteral("Av. Juárez 12, Centro");
    values.businessName = QStringLiteral("Abarrotes Doña Mary");
    values.phone = QStringLiteral("555-123-4567");
    values.rfc = QStringLiteral("MARA800101ABC");
    values.slogan = QStringLiteral("  Lo mejor del barrio  ");
    values.farewell = QStringLiteral("GRACIAS POR SU COMPRA");
    values.amountReceived = 200;
    values.change = 22.5;
    values.discount = 5;
    // The amounts agree with the items: 100 x 1 + 15.5 x 5 = 177.5, and 200 received leaves 22.5
    // in change. Change them together.
    values.subtotal = 177.5;
    values.tax = 16;
    values.total = 177.5;
    CartItem soap;
    soap.productName = QStringLiteral("Jabón de tocador");
    soap.productPrice = 100;
    soap.taxAmount = 16;
    soap.quantity = 1;
    CartItem sugar;
    sugar.productName = QStringLiteral("Azúcar");
    sugar.productPrice = 15.5;
    sugar.taxAmount = 0;
    sugar.quantity = 5;
    sugar.unitSymbol = QStringLiteral("kg");
    sugar.isBulk = true;
    values.items = {soap, sugar};
    values.paperWidth = paperWidth;
    values.paymentMethod = QStringLiteral("efectivo");
    values.date = DateTime::local(2024, 3, 7, 9, 5);
    values.folio = QStringLiteral("S01-C02-000123");
    return values;
}

QString describeEscPos(const QByteArray &bytes)
{
    QString text;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Reading past the end gives 0, so a command cut short shows zero parameters.
        const auto at = [&bytes](qsizetype index) {
            return index < bytes.size() ? static_cast<unsigned char>(bytes[index]) : 0;
        };
        if (byte == 0x1B && i + 1 < bytes.size()) {
            const char command = bytes[i + 1];
            if (command == '@') {
                text += QStringLiteral("<ESC @>");
                i += 1;
            } else {
                // Any ESC command but "@" is taken to have exactly one parameter byte.
                text += QStringLiteral("<ESC %1 %2>").arg(QLatin1Char(command)).arg(at(i + 2));
                i += 2;
            }
        } else if (byte == 0x1D && at(i + 1) == 'V') {
            text += QStringLiteral("<GS V %1 %2>").arg(at(i + 2)).arg(at(i + 3));
            i += 3;
        } else if (byte == 0x1D && at(i + 1) == 'v') {
            const int rowBytes = at(i + 4) | (at(i + 5) << 8);
            const int rows = at(i + 6) | (at(i + 7) << 8);
            text += QStringLiteral("<GS v 0: %1 x %2 dots>").arg(rowBytes * 8).arg(rows);
            // The header takes 8 bytes; the loop's own increment accounts for one, hence 7 plus
            // the image data. Sizes are little-endian: 0x20 0x00 is 32 bytes per row, shown as 256
            // dots.
            i += 7 + qsizetype(rowBytes) * rows;
        } else if (byte == '\n') {
            text += QLatin1Char('\n');
        } else {
            text += QChar(byte);
        }
    }
    return text;
}

EscPosDecoding decodeEscPos(const QByteArray &bytes)
{
    EscPosDecoding out;
    const auto at = [&bytes](const qsizetype index) {
        return index < bytes.size() ? static_cast<unsigned char>(bytes[index]) : 0;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = at(i);
        if (byte == 0x1B) {
            const unsigned char command = at(i + 1);
            if (command == '@') {
                out.commands << QStringLiteral("ESC @");
                i += 1;
            } else if (command == 't' || command == 'a' || command == 'E' || command == 'M') {
                out.commands << QStringLiteral("ESC %1 %2").arg(QLatin1Char(char(command))).arg(at(i + 2));
                i += 2;
            } else {
                // Only the command byte is consumed, since the parameter count is not known;
                // whatever follows is read as ordinary input. An ESC at the very end is listed as
                // "ESC 0x00".
                out.unknown << QStringLiteral("ESC 0x%1").arg(command, 2, 16, QLatin1Char('0'));
                i += 1;
            }
        } else if (byte == 0x1D && at(i + 1) == 'V') {
            out.commands << QStringLiteral("GS V %1 %2").arg(at(i + 2)).arg(at(i + 3));
            i += 3;
        } else if (byte == 0x1D && at(i + 1) == 'v' && at(i + 2) == '0') {
            const int rowBytes = at(i + 4) | (at(i + 5) << 8);
            const int rows = at(i + 6) | (at(i + 7) << 8);
            out.commands << QStringLiteral("GS v 0 %1x%2").arg(rowBytes * 8).arg(rows);
            // mid() shortens a row that runs past the end and gives an empty one beyond it, so the
            // number of rows matches the header even for a cut image.
            for (int row = 0; row < rows; ++row)
                out.rasterRows << bytes.mid(i + 8 + qsizetype(row) * rowBytes, rowBytes);
            i += 7 + qsizetype(rowBytes) * rows;
        } else if (byte == '\n') {
            out.text += QLatin1Char('\n');
        } else if (byte < 0x20 || byte == 0x7F) {
            out.unknown << QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'));
        } else {
            out.text += QChar(byte);
        }
    }
    return out;
}
