/*
 * Turns a rental contract's JSON into the bytes of a finished PDF. contractPdf reads the fields
 * through small helpers that give a dash, an empty text or the raw text when a value is missing or
 * odd, and lays them out as a flat list of styled lines. pdfDocument then wraps those lines,
 * places them on pages, numbers the PDF objects and writes the cross-reference table. One PdfFonts
 * instance serves a whole document: it measures text, then draws it, and is embedded last, once
 * every text has been drawn.
 */
#include "tools/fake-vendor-server/demo_rentals.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include "tools/fake-vendor-server/demo_pdf_font.h"

// The contract PDF the demo server writes: PDF 1.4 by hand, pages of text lines. The text is
// drawn with TrueType fonts of the machine, embedded (only the glyphs used), so any letter
// prints and every reader shows the same page; without those files it falls back on the
// standard Helvetica and Courier in WinAnsi encoding.

namespace {

struct PdfSpan
{
    // Points to the right of the left margin, not of the page edge.
    double x = 0;
    QString text;
};

struct PdfLine
{
    QString text;
    int size = 10;
    // Has no effect on a line that is also mono, since faceOf tests mono first.
    bool bold = false;
    // Mono lines are never wrapped, so whoever builds one must keep it within the page width.
    bool mono = false;
    // Points left free below the line before the next one starts.
    int gapAfter = 4;
    // Texts placed on one baseline at their own distance from the left margin, never wrapped
    // (captions under the signature lines); `text` is not drawn then.
    std::vector<PdfSpan> spans{};
};

// The values index PdfFonts::faces, the standard font names and the tags, and value plus one is
// the font's name in the page content (/F1 to /F3). A new order or a new face must be carried
// through all of these.
enum PdfFace { regular = 0, bold = 1, mono = 2 };

PdfFace faceOf(const PdfLine &line)
{
    return line.mono ? mono : line.bold ? bold : regular;
}

// The fonts of one document; a face without a font file is a standard font.
struct PdfFonts
{
    std::array<std::unique_ptr<DemoPdfFont>, 3> faces;

    PdfFonts()
    {
        const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
        const QString liberation = QStringLiteral("/usr/share/fonts/truetype/liberation/");
        faces[regular] =
            DemoPdfFont::load({dejavu + QStringLiteral("DejaVuSans.ttf"),
                               liberation + QStringLiteral("LiberationSans-Regular.ttf")});
        faces[bold] = DemoPdfFont::load({dejavu + QStringLiteral("DejaVuSans-Bold.ttf"),
                                         liberation + QStringLiteral("LiberationSans-Bold.ttf")});
        faces[mono] = DemoPdfFont::load(
            {QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf"),
             dejavu + QStringLiteral("DejaVuSansMono.ttf"),
             liberation + QStringLiteral("LiberationMono-Regular.ttf")});
    }
};

// WinAnsi bytes of a text, with the string delimiters escaped; what it cannot hold becomes "?".
QByteArray pdfString(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        char byte = '?';
        if (u == u'·')
            byte = '\xB7';
        else if (u == u'—')
            byte = '\x97';
        else if (u == u'€')
            byte = '\x80';
        else if (u == u'→')
            byte = '>';
        else if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            byte = static_cast<char>(u);
        // An unescaped parenthesis or backslash would end or change the PDF string literal. The
        // test is on the mapped byte, so it covers whatever the branches above chose.
        if (byte == '(' || byte == ')' || byte == '\\')
            out += '\\';
        out += byte;
    }
    return out;
}

// Reads an ISO date text and prints it in the time zone of the machine running the server. A
// missing key, a value that is not text and an unreadable date all print as a dash.
QString pdfLocal(const Json &contract, const char *key)
{
    const auto found = contract.find(key);
    if (found == contract.end() || !found->is_string())
        return QStringLiteral("—");
    QDateTime value =
        QDateTime::fromString(QString::fromStdString(found->get<std::string>()), Qt::ISODateWithMs);
    if (!value.isValid())
        return QStringLiteral("—");
    return value.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Missing and null both give an empty text, so callers test only for emptiness. Other values that
// are not strings print as their JSON, so the number 3 gives "3".
QString pdfText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return {};
    return found->is_string() ? QString::fromStdString(found->get<std::string>())
                              : QString::fromStdString(found->dump());
}

// A number of the contract (a number or its text); none when it is neither.
std::optional<double> pdfNumber(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    if (found->is_number())
        return found->get<double>();
    bool ok = false;
    const double value = pdfText(object, key).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// "$1,650.00", as the application writes money.
QString pdfMoney(const Json &object, const char *key)
{
    const std::optional<double> value = pdfNumber(object, key);
    if (!value)
        return pdfText(object, key);
    // The sign is taken off first so that it can go before the currency symbol: -12.5 prints
    // "-$12.50". A trace of rounding such as -0.001 counts as zero and prints without the minus.
    // The fixed locale keeps the separators the same on every machine.
    const QString digits =
        QLocale(QLocale::English, QLocale::UnitedStates).toString(std::abs(*value), 'f', 2);
    return (*value < -0.004 ? QStringLiteral("-$") : QStringLiteral("$")) + digits;
}

// "60", "2.5": a whole quantity without decimals, at most three otherwise.
QString pdfQuantity(const Json &object, const char *key)
{
    const std::optional<double> value = pdfNumber(object, key);
    if (!value)
        return pdfText(object, key);
    // Three decimals are always written, so there is a point that stops the zero stripping: 60
    // goes "60.000", "60.", "60" and never loses the zero of the number itself. A tiny negative
    // ends as "-0", which is put right at the end.
    QString text = QString::number(*value, 'f', 3);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// Gives exactly `width` characters, cutting the end off a longer text, so that the columns after
// it keep their place. This lines up only in the mono face.
QString pdfPadded(const QString &text, const int width, const bool right = false)
{
    const QString cut = text.left(width);
    return right ? cut.rightJustified(width) : cut.leftJustified(width);
}

// Helvetica's advance widths (thousandths of the font size), for ASCII 32 to 126.
constexpr int kHelvetica[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};

// How wide a text prints in points: with the embedded font's own widths, else Helvetica's (a
// letter with an accent as wide as the letter, bold a tenth wider, so a line never runs past
// the margin).
double pdfWidth(const PdfFonts &fonts, const QString &text, const int size, const PdfFace face)
{
    if (const DemoPdfFont *font = fonts.faces[face].get())
        return font->width(text, size);
    double units = 0;
    for (const QChar c : text) {
        QChar base = c;
        if (c.unicode() >= 0x80) {
            // Decomposition splits an accented letter into its base letter and the combining mark,
            // so "á" is measured as "a".
            const QString plain = QString(c).normalized(QString::NormalizationForm_D);
            base = plain.isEmpty() ? c : plain.at(0);
        }
        const char16_t u = base.unicode();
        units += u >= 32 && u <= 126 ? kHelvetica[u - 32] : u == u'—' ? 1000 : 556;
    }
    return units * size / 1000.0 * (face == bold ? 1.1 : 1.0);
}

// The text in lines that `fits` accepts, broken between words; a word too long for a line
// alone is broken where it must.
QStringList pdfWrap(const QString &text, const std::function<bool(const QString &)> &fits)
{
    // Words are added to `current` while the joined text still fits; runs of spaces collapse to
    // one. An empty text still gives one empty entry, so the result is never empty and callers may
    // take first().
    QStringList out;
    QString current;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString joined = current.isEmpty() ? word : current + u' ' + word;
        if (fits(joined)) {
            current = joined;
            continue;
        }
        if (!current.isEmpty())
            out.append(current);
        current.clear();
        // The word starts a new line and goes in letter by letter. One that fits simply ends up
        // whole in `current`; with a limit of 37, one of 80 letters gives two full lines and
        // leaves 6 letters for the next word to join. The test for an empty `current` makes every
        // line take at least one letter, even if `fits` refuses everything.
        for (const QChar c : word) {
            if (!current.isEmpty() && !fits(current + c)) {
                out.append(current);
                current.clear();
            }
            current += c;
        }
    }
    if (!current.isEmpty() || out.isEmpty())
        out.append(current);
    return out;
}

// Works in passes: wrap the lines, draw them into page contents, fix the object numbers, build the
// objects in that order, then join them while noting where each one starts.
QByteArray pdfDocument(const std::vector<PdfLine> &given)
{
    // Pages of text from the top margin down; text lines wrap within the margins.
    constexpr int kTop = 750;
    // PDF coordinates grow upwards, so y falls from kTop to kBottom. No baseline goes below
    // kBottom on a page that already had room for the line.
    constexpr int kBottom = 60;
    constexpr double kLeft = 50;
    constexpr double kWidth = 612 - 2 * kLeft;
    PdfFonts fonts;
    std::vector<PdfLine> lines;
    for (const PdfLine &line : given) {
        if (line.mono || !line.spans.empty()) {
            lines.push_back(line);
            continue;
        }
        // The lines a note was written in stay lines of their own.
        QStringList parts;
        // Each paragraph is wrapped alone, and a blank one still yields an empty line, so blank
        // lines in a note are kept.
        for (const QString &paragraph : line.text.split(u'\n'))
            parts += pdfWrap(paragraph.simplified(), [&](const QString &text) {
                return pdfWidth(fonts, text, line.size, faceOf(line)) <= kWidth;
            });
        for (qsizetype i = 0; i < parts.size(); ++i) {
            PdfLine part = line;
            part.text = parts[i];
            // Pieces of one line sit close together; only the last keeps the gap the caller asked
            // for.
            if (i + 1 < parts.size())
                part.gapAfter = 2;
            lines.push_back(part);
        }
    }
    // Gives the operand of the Tj operator. Embedded fonts carry only the glyphs used, so all text
    // has to pass through here before objects() is called further down.
    const auto shown = [&fonts](const QString &text, const PdfFace face) -> QByteArray {
        if (DemoPdfFont *font = fonts.faces[face].get())
            return font->show(text);
        return '(' + pdfString(text) + ')';
    };
    std::vector<QByteArray> pages;
    QByteArray content;
    int y = kTop;
    for (const PdfLine &line : lines) {
        // The check comes before drawing, so a line that would end too low moves whole to the next
        // page. A size 10 line still fits at y = 70, with its baseline on 60, but not at 69.
        if (y - line.size < kBottom) {
            pages.push_back(content);
            content.clear();
            y = kTop;
        }
        y -= line.size;
        const PdfFace face = faceOf(line);
        const QByteArray font =
            "/F" + QByteArray::number(face + 1) + ' ' + QByteArray::number(line.size) + " Tf ";
        std::vector<PdfSpan> spans = line.spans;
        // An ordinary line becomes a single span at the margin, so one loop draws both kinds.
        if (spans.empty())
            spans.push_back({0, line.text});
        for (const PdfSpan &span : spans)
            content += "BT " + font + QByteArray::number(kLeft + span.x, 'f', 2) + ' ' +
                       QByteArray::number(y) + " Td " + shown(span.text, face) + " Tj ET\n";
        y -= line.gapAfter;
    }
    // The last page is still open when the loop ends; pushing it here also gives an empty document
    // its one page.
    pages.push_back(content);

    // Objects: 1 catalog, 2 pages, a page and its contents per page, then the three faces.
    std::vector<QByteArray> objects;
    // Numbers are given out before the objects exist because they refer to each other. With two
    // pages, objects 3 and 4 are the first page and its contents, 5 and 6 the second, and the
    // faces start at 7.
    const int firstPage = 3;
    int next = firstPage + static_cast<int>(2 * pages.size());
    std::array<int, 3> faceObjects{};
    for (int face = 0; face < 3; ++face) {
        faceObjects[std::size_t(face)] = next;
        // An embedded face takes kObjectCount numbers in a row, a standard one a single number.
        // objects() must return just that many, or the faces after it would be referred to by
        // wrong numbers.
        next += fonts.faces[std::size_t(face)] ? DemoPdfFont::kObjectCount : 1;
    }
    QByteArray kids;
    for (size_t i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(firstPage + static_cast<int>(2 * i)) + " 0 R ";
    // From here on, an object's number is its position in this vector plus one, so the order of
    // the pushes must match the numbers given out above.
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                      QByteArray::number(static_cast<int>(pages.size())) + " >>");
    // All pages share the same font dictionary, which names the three faces whether a page uses
    // them or not.
    QByteArray resources = "<< /Font <<";
    for (int face = 0; face < 3; ++face)
        resources += " /F" + QByteArray::number(face + 1) + ' ' +
                     QByteArray::number(faceObjects[std::size_t(face)]) + " 0 R";
    resources += " >> >>";
    for (size_t i = 0; i < pages.size(); ++i) {
        const int contents = firstPage + static_cast<int>(2 * i) + 1;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " +
                          resources + " /Contents " + QByteArray::number(contents) + " 0 R >>");
        objects.push_back("<< /Length " + QByteArray::number(pages[i].size()) + " >>\nstream\n" +
                          pages[i] + "endstream");
    }
    // Both tables follow the order of PdfFace.
    static const char *const kStandard[3] = {"Helvetica", "Helvetica-Bold", "Courier"};
    static const char *const kTags[3] = {"VLMRAA", "VLMRAB", "VLMRAC"};
    for (int face = 0; face < 3; ++face) {
        if (const DemoPdfFont *font = fonts.faces[std::size_t(face)].get()) {
            for (QByteArray &object : font->objects(faceObjects[std::size_t(face)], kTags[face]))
                objects.push_back(std::move(object));
        } else {
            objects.push_back(QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /") +
                              kStandard[face] + " /Encoding /WinAnsiEncoding >>");
        }
    }
    // The second line is a comment of bytes above 127, the customary sign to other programs that
    // the file is binary.
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte position of its "N 0 obj" line.
        // The header is 15 bytes long, which makes 15 the first offset.
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(static_cast<int>(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the head of the free list that the format requires, hence one entry more than
    // there are objects.
    pdf += "xref\n0 " + QByteArray::number(static_cast<int>(objects.size() + 1)) +
           "\n0000000000 65535 f \n";
    // Readers find entries by position, so each must be exactly 20 bytes, including the space
    // before the line break: offset 15 gives "0000000015 00000 n ".
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(static_cast<int>(objects.size() + 1)) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

// Prints the contract as it is stored: amounts, days and state are taken from the JSON, and
// nothing is added up here. The order of the pushes is the order on paper, and each block widens
// the gap of its last line to set off the next.
QByteArray DemoRentals::contractPdf(const Json &contract, const QString &business)
{
    const QString estado = pdfText(contract, "estado");
    std::vector<PdfLine> lines;
    lines.push_back(
        {business.isEmpty() ? QStringLiteral("Contrato de renta") : business, 16, true, false, 6});
    lines.push_back(
        {QStringLiteral("Contrato de renta ") + pdfText(contract, "folio"), 13, true, false, 10});
    // The first letter is raised for print; the empty case is kept apart because at(0) needs a
    // character.
    lines.push_back({QStringLiteral("Estado: ") +
                     (estado.isEmpty() ? QString() : estado.at(0).toUpper() + estado.mid(1))});
    // Trimmed before the test, so a name of blanks counts as no name.
    const QString cliente = pdfText(contract, "cliente_nombre").trimmed();
    lines.push_back({QStringLiteral("Cliente: ") +
                     (cliente.isEmpty() ? QStringLiteral("Público en general") : cliente)});
    if (!pdfText(contract, "cliente_telefono").isEmpty())
        lines.push_back({QStringLiteral("Teléfono: ") + pdfText(contract, "cliente_telefono")});
    lines.push_back({QStringLiteral("Sale: ") + pdfLocal(contract, "inicio") +
                     QStringLiteral("   Regresa: ") + pdfLocal(contract, "fin") +
                     QStringLiteral("   Días: ") + pdfText(contract, "dias")});
    const QString direccion = pdfText(contract, "direccion_entrega").trimmed();
    lines.push_back({QStringLiteral("Entrega: ") +
                     (direccion.isEmpty() ? QStringLiteral("Recoge en la tienda") : direccion)});
    if (!pdfText(contract, "notas").trimmed().isEmpty())
        lines.push_back({QStringLiteral("Notas: ") + pdfText(contract, "notas").trimmed()});
    // Whichever line came last, notes or delivery, gets the wider gap before the table.
    lines.back().gapAfter = 14;

    // The columns are 38, 9, 11 and 12 characters, 70 in all. In Courier at size 9 a character is
    // 5.4 points wide, so a row takes 378 of the 512 points available.
    lines.push_back({pdfPadded(QStringLiteral("Concepto"), 38) +
                         pdfPadded(QStringLiteral("Cant."), 9, true) +
                         pdfPadded(QStringLiteral("Precio"), 11, true) +
                         pdfPadded(QStringLiteral("Importe"), 12, true),
                     9, false, true});
    for (const Json &line : contract.value("detalles", Json::array())) {
        QString name = pdfText(line, "nombre");
        if (pdfText(line, "tipo") == QStringLiteral("articulo"))
            name += QStringLiteral(" (por día)");
        // A long name goes on in its column on the rows below.
        const QStringList parts =
            pdfWrap(name, [](const QString &text) { return text.size() <= 37; });
        // The figures go on the first row of the name only. Rows of one item are 1 point apart,
        // and its last row has the usual 3.
        lines.push_back({pdfPadded(parts.first(), 38) +
                             pdfPadded(pdfQuantity(line, "cantidad"), 9, true) +
                             pdfPadded(pdfMoney(line, "precio_unitario"), 11, true) +
                             pdfPadded(pdfMoney(line, "importe"), 12, true),
                         9, false, true, parts.size() > 1 ? 1 : 3});
        for (qsizetype i = 1; i < parts.size(); ++i)
            lines.push_back({parts[i], 9, false, true, i + 1 < parts.size() ? 1 : 3});
    }
    // With no charge lines this is the heading row, so there is always a line to widen.
    lines.back().gapAfter = 12;
    for (const auto &[label, key] :
         {std::pair{"Subtotal", "subtotal"}, std::pair{"Depósito", "deposito"},
          std::pair{"Total", "total"}, std::pair{"Cobrado", "cobrado"},
          std::pair{"Pendiente", "pendiente"}}) {
        // 58 is the width of the first three columns together, which puts these amounts right
        // under the "Importe" column. A missing amount leaves its place blank.
        lines.push_back({pdfPadded(QString::fromUtf8(label), 58, true) +
                             pdfPadded(pdfMoney(contract, key), 12, true),
                         9, false, true, 3});
    }
    lines.back().gapAfter = 20;
    lines.push_back(
        {QStringLiteral("El cliente recibe los artículos en buen estado y se compromete a "
                        "devolverlos en la fecha pactada."),
         9});
    lines.push_back({QStringLiteral("Los faltantes y daños se cobran a su costo de reposición; el "
                                    "retraso, por día."),
                     9, false, false, 40});
    // Two signature lines side by side, each with its own caption under it.
    const QString rule = QStringLiteral("_").repeated(34);
    // Measured from the left margin. In Helvetica at size 10 the 34 underscores take about 189
    // points, so the first rule ends well before the second starts, and the second ends at about
    // 465 of 512.
    constexpr double kSecond = 276;
    lines.push_back({{}, 10, false, false, 4, {{0, rule}, {kSecond, rule}}});
    // Uses the same offsets as the rules above, so each caption starts where its rule does.
    lines.push_back({{},
                     9,
                     false,
                     false,
                     4,
                     {{0, QStringLiteral("Firma del cliente")},
                      {kSecond, QStringLiteral("Entregó (nombre y firma)")}}});
    return pdfDocument(lines);
}
