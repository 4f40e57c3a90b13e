/*
 * Reads a TrueType file into its tables and a map from characters to glyph ids, then writes a
 * cut-down copy of it as PDF objects. Loading keeps the first path that opens and parses. Showing
 * text returns glyph ids and records each glyph used with its character; that shared record
 * decides what the subset, the widths and the ToUnicode map contain. The objects must therefore be
 * built after the document's text has been shown, or later glyphs have no outline in the file.
 * Numbers inside the font are big-endian and go through the small readers and writers at the top.
 */
#include "tools/fake-vendor-server/demo_pdf_font.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// Out-of-range reads, negative offsets included, give 0 instead of running past the buffer. The
// parser relies on this for truncated tables and does not check each offset itself.
quint16 u16(const QByteArray &data, const qsizetype at)
{
    if (at < 0 || at + 2 > data.size())
        return 0;
    return qFromBigEndian<quint16>(data.constData() + at);
}

// Reinterprets the same two bytes as two's complement: 0xFF38 reads as -200, a typical descent.
qint16 s16(const QByteArray &data, const qsizetype at)
{
    return static_cast<qint16>(u16(data, at));
}

quint32 u32(const QByteArray &data, const qsizetype at)
{
    if (at < 0 || at + 4 > data.size())
        return 0;
    return qFromBigEndian<quint32>(data.constData() + at);
}

void put16(QByteArray &out, const quint16 value)
{
    out.append(char(value >> 8)).append(char(value & 0xFF));
}

void put32(QByteArray &out, const quint32 value)
{
    put16(out, quint16(value >> 16));
    put16(out, quint16(value & 0xFFFF));
}

// Overwrites in place and, unlike the readers, checks no range: both bytes must already exist in
// the table.
void set16(QByteArray &data, const qsizetype at, const quint16 value)
{
    data[at] = char(value >> 8);
    data[at + 1] = char(value & 0xFF);
}

// The sum of the table's big-endian 32-bit words, wrapping modulo 2^32. The zero padding is added
// to a copy, so a 5-byte table is summed as two words while its own length stays 5.
quint32 checksum(const QByteArray &table)
{
    QByteArray padded = table;
    while (padded.size() % 4)
        padded.append('\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += u32(padded, i);
    return sum;
}

// Pads to four digits, so 0x24 becomes "0024". Larger values are not cut, so callers split
// anything above 0xFFFF first.
QByteArray hex16(const quint32 value)
{
    return QByteArray::number(value, 16).rightJustified(4, '0').toUpper();
}

// A stream compressed with zlib, as FlateDecode reads it.
QByteArray flateStream(const QByteArray &data, const QByteArray &extra = {})
{
    // qCompress puts the length before the zlib data.
    const QByteArray packed = qCompress(data, 9).mid(4);
    // /Length is the compressed size; a caller that needs the uncompressed one passes it in the
    // extra entries.
    return "<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode" + extra +
           " >>\nstream\n" + packed + "\nendstream";
}

// The one segment every format 4 table ends with: the readers that look for a cmap find one;
// the document itself names glyphs by id.
QByteArray emptyCmap()
{
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 3);
    put16(out, 1);
    // The subtable starts after the 4-byte header and one 8-byte record, hence 12.
    put32(out, 12);
    put16(out, 4);      // format
    put16(out, 24);     // length
    put16(out, 0);      // language
    put16(out, 2);      // segCountX2
    put16(out, 2);      // searchRange
    put16(out, 0);      // entrySelector
    put16(out, 0);      // rangeShift
    put16(out, 0xFFFF); // endCode
    put16(out, 0);      // reservedPad
    put16(out, 0xFFFF); // startCode
    // 0xFFFF + 1 wraps to 0, so the segment's one code maps to the missing glyph.
    put16(out, 1);      // idDelta
    put16(out, 0);      // idRangeOffset
    return out;
}

} // namespace

std::unique_ptr<DemoPdfFont> DemoPdfFont::load(const std::vector<QString> &paths)
{
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A new object for each candidate, so tables left by a file that failed halfway don't leak
        // into the next one.
        std::unique_ptr<DemoPdfFont> font(new DemoPdfFont);
        if (!font->parse(file.readAll()))
            continue;
        // Only ASCII letters and digits are kept, which need no escaping in a PDF name:
        // "DejaVuSans-Bold.ttf" gives "DejaVuSansBold". A name left empty is replaced when the
        // objects are written.
        for (const QChar c : QFileInfo(path).completeBaseName()) {
            if (c.isLetterOrNumber() && c.unicode() < 0x80)
                font->m_name.append(char(c.unicode()));
        }
        return font;
    }
    return nullptr;
}

// Fills the tables, metrics, glyph offsets and character map, and returns false as soon as
// something essential is absent. The object is only usable after it returns true.
bool DemoPdfFont::parse(const QByteArray &file)
{
    m_file = file;
    // TrueType outlines only ("true" or 1.0); a CFF font is not embedded this way.
    const quint32 version = u32(file, 0);
    if (version != 0x00010000 && version != 0x74727565)
        return false;
    const int count = u16(file, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        const QByteArray tag = file.mid(record, 4);
        const quint32 offset = u32(file, record + 8);
        const quint32 length = u32(file, record + 12);
        // A table reaching past the end of the file rejects the whole font, since a shortened copy
        // would go unnoticed later.
        if (qsizetype(offset) + qsizetype(length) > file.size())
            return false;
        m_tables[tag] = file.mid(offset, length);
    }
    // The methods that run after parsing fetch the needed tables with at(), which throws on an
    // absent key; this check is what lets them do so.
    for (const char *needed : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap"}) {
        if (!m_tables.count(needed))
            return false;
    }
    const QByteArray &head = m_tables["head"];
    // The lower bound keeps the later divisions by the em size away from zero.
    m_unitsPerEm = std::max<int>(16, u16(head, 18));
    for (int i = 0; i < 4; ++i)
        m_bbox[i] = s16(head, 36 + i * 2);
    m_longLoca = s16(head, 50) == 1;
    const QByteArray &hhea = m_tables["hhea"];
    m_ascent = s16(hhea, 4);
    m_descent = s16(hhea, 6);
    m_numberOfHMetrics = u16(hhea, 34);
    m_numGlyphs = u16(m_tables["maxp"], 4);
    // The advance lookup uses the last metric as its upper limit, so there must be at least one.
    if (m_numGlyphs == 0 || m_numberOfHMetrics == 0)
        return false;

    const QByteArray &loca = m_tables["loca"];
    // One entry more than there are glyphs, because a glyph ends where the next one starts. The
    // short form stores half the offset: 0x0100 means byte 512.
    for (int g = 0; g <= m_numGlyphs; ++g)
        m_glyphOffsets.push_back(m_longLoca ? u32(loca, g * 4) : quint32(u16(loca, g * 2)) * 2);

    // The Unicode map: the full one (format 12) when there is one, else the basic plane's.
    const QByteArray &cmap = m_tables["cmap"];
    const int subtables = u16(cmap, 2);
    qsizetype basic = -1;
    qsizetype full = -1;
    for (int i = 0; i < subtables; ++i) {
        const qsizetype record = 4 + qsizetype(i) * 8;
        const int platform = u16(cmap, record);
        const int encoding = u16(cmap, record + 2);
        const qsizetype at = u32(cmap, record + 4);
        const int format = u16(cmap, at);
        if (format == 12 && (platform == 0 || (platform == 3 && encoding == 10)))
            full = at;
        else if (format == 4 && (platform == 0 || (platform == 3 && encoding == 1)))
            basic = at;
    }
    if (full >= 0) {
        const quint32 groups = u32(cmap, full + 12);
        for (quint32 i = 0; i < groups; ++i) {
            const qsizetype group = full + 16 + qsizetype(i) * 12;
            const quint32 start = u32(cmap, group);
            // The end is clamped to the last Unicode code point, and the loop below stops after
            // 65536 characters, so a damaged group can't run on for billions of steps. Within a
            // group ids rise with the code: start 0x41 at glyph 36 puts 0x43 at 38.
            const quint32 end = std::min<quint32>(u32(cmap, group + 4), 0x10FFFF);
            const quint32 glyph = u32(cmap, group + 8);
            for (quint32 c = start; c <= end && c - start < 0x10000; ++c)
                m_cmap[char32_t(c)] = quint16(glyph + (c - start));
        }
    } else if (basic >= 0) {
        // The header stores twice the segment count. Four parallel arrays follow, with a 2-byte
        // pad between the end codes and the start codes, which is the extra 2 in the second
        // offset.
        const int segments = u16(cmap, basic + 6) / 2;
        const qsizetype ends = basic + 14;
        const qsizetype starts = ends + segments * 2 + 2;
        const qsizetype deltas = starts + segments * 2;
        const qsizetype ranges = deltas + segments * 2;
        for (int s = 0; s < segments; ++s) {
            const quint16 end = u16(cmap, ends + s * 2);
            const quint16 start = u16(cmap, starts + s * 2);
            const quint16 delta = u16(cmap, deltas + s * 2);
            const quint16 range = u16(cmap, ranges + s * 2);
            // The closing 0xFFFF segment is skipped. The counter is 32 bits wide, so it can pass
            // an end of 0xFFFF instead of wrapping back to 0.
            for (quint32 c = start; c <= end && c != 0xFFFF; ++c) {
                quint16 glyph = 0;
                if (range == 0) {
                    // The delta is added modulo 65536: code 0x41 with delta 0xFFE3 (-29) gives
                    // glyph 36.
                    glyph = quint16(c + delta);
                } else {
                    // The range value is a byte distance measured from its own position in the
                    // range array, so that position is part of the sum.
                    const qsizetype at = ranges + s * 2 + range + qsizetype(c - start) * 2;
                    glyph = u16(cmap, at);
                    if (glyph)
                        glyph = quint16(glyph + delta);
                }
                // Glyph 0 is not stored, so such a character counts as lacking and falls back to
                // the question mark.
                if (glyph)
                    m_cmap[char32_t(c)] = glyph;
            }
        }
    } else {
        return false;
    }
    return !m_cmap.empty();
}

quint16 DemoPdfFont::glyphOf(const char32_t code) const
{
    const auto found = m_cmap.find(code);
    if (found != m_cmap.end() && found->second < m_numGlyphs)
        return found->second;
    // A letter the font lacks prints as a question mark, never as an empty box.
    const auto question = m_cmap.find(U'?');
    return question != m_cmap.end() ? question->second : 0;
}

// Returns thousandths of the font size, the unit PDF widths use: 1024 in an em of 2048 gives 500.
// Glyphs past the last full metric share its advance, so with 3 metrics glyph 10 reads entry 2.
double DemoPdfFont::advance(const quint16 glyph) const
{
    const int metric = std::min<int>(glyph, m_numberOfHMetrics - 1);
    return u16(m_tables.at("hmtx"), metric * 4) * 1000.0 / m_unitsPerEm;
}

// Measuring records no glyphs, so text that is only measured adds nothing to the subset. A
// surrogate pair is one code here and counts once.
double DemoPdfFont::width(const QString &text, const double size) const
{
    double units = 0;
    for (const char32_t code : text.toUcs4())
        units += advance(glyphOf(code));
    return units * size / 1000.0;
}

QByteArray DemoPdfFont::show(const QString &text)
{
    QByteArray out = "<";
    for (const char32_t code : text.toUcs4()) {
        const quint16 glyph = glyphOf(code);
        const bool known = m_cmap.count(code) != 0;
        // The first character to use a glyph keeps it, so two characters that share one both copy
        // as the first. A letter absent from the map is recorded as the question mark it prints
        // as.
        m_used.emplace(glyph, known ? code : U'?');
        out += hex16(glyph);
    }
    return out + '>';
}

QByteArray DemoPdfFont::subsetProgram() const
{
    // The glyphs kept: the missing glyph, the ones shown and the parts of composite ones.
    std::set<quint16> kept{0};
    std::vector<quint16> pending;
    for (const auto &[glyph, code] : m_used)
        pending.push_back(glyph);
    const QByteArray &glyf = m_tables.at("glyf");
    while (!pending.empty()) {
        const quint16 glyph = pending.back();
        pending.pop_back();
        // Glyph 0 is in the set from the start, so it is let through to have its own parts
        // followed. It can't loop, because parts already kept are not queued again.
        if (!kept.insert(glyph).second && glyph != 0)
            continue;
        if (glyph >= m_numGlyphs)
            continue;
        const quint32 start = m_glyphOffsets[glyph];
        const quint32 end = m_glyphOffsets[glyph + 1];
        // An empty glyph, such as a space, has no data. A contour count of zero or more marks a
        // simple outline without parts.
        if (end <= start || s16(glyf, start) >= 0)
            continue;
        // A composite: its components, each with its flags and arguments.
        qsizetype at = start + 10;
        // Each component says in its flags whether another follows (0x0020) and how long it is:
        // flags and glyph id take 4 bytes, the arguments 2 or 4, and an optional scale 2, 4 or 8.
        // Flags 0x0021 thus advance 8 bytes.
        for (quint16 flags = 0x20; flags & 0x20;) {
            flags = u16(glyf, at);
            const quint16 part = u16(glyf, at + 2);
            if (part < m_numGlyphs && !kept.count(part))
                pending.push_back(part);
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                at += 2;
            else if (flags & 0x0040)
                at += 4;
            else if (flags & 0x0080)
                at += 8;
            if (at >= qsizetype(end))
                break;
        }
    }

    QByteArray newGlyf;
    QByteArray newLoca;
    // Every glyph keeps its place in the offset table, and a dropped one gets equal start and end.
    // With 0 and 36 kept, 1 to 35 are empty yet 36 is still 36, so the copied metrics and the ids
    // inside composites stay valid.
    for (int g = 0; g < m_numGlyphs; ++g) {
        put32(newLoca, quint32(newGlyf.size()));
        if (kept.count(quint16(g))) {
            newGlyf += glyf.mid(m_glyphOffsets[g], m_glyphOffsets[g + 1] - m_glyphOffsets[g]);
            while (newGlyf.size() % 4)
                newGlyf.append('\0');
        }
    }
    put32(newLoca, quint32(newGlyf.size()));
    QByteArray head = m_tables.at("head");
    // The file-wide checksum adjustment is zeroed, as the head table's own checksum is defined
    // over it at zero. The last field selects the long offset form just written.
    set16(head, 8, 0);
    set16(head, 10, 0);
    set16(head, 50, 1);

    // The map sorts by tag, the order the table directory requires.
    std::map<QByteArray, QByteArray> tables{{"head", head},
                                            {"hhea", m_tables.at("hhea")},
                                            {"maxp", m_tables.at("maxp")},
                                            {"hmtx", m_tables.at("hmtx")},
                                            {"loca", newLoca},
                                            {"glyf", newGlyf},
                                            {"cmap", emptyCmap()}};
    // Glyph instructions may call into these tables, so they come along when the font has them.
    for (const char *hinting : {"cvt ", "fpgm", "prep"}) {
        if (m_tables.count(hinting))
            tables[hinting] = m_tables.at(hinting);
    }
    const int count = int(tables.size());
    // The directory's binary search fields use the largest power of two within the table count: 7
    // tables give 4, so 64, 2 and 48 are written.
    int power = 1;
    int log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray out;
    put32(out, 0x00010000);
    put16(out, quint16(count));
    put16(out, quint16(power * 16));
    put16(out, quint16(log));
    put16(out, quint16(count * 16 - power * 16));
    quint32 offset = 12 + quint32(count) * 16;
    QByteArray body;
    for (const auto &[tag, table] : tables) {
        out += tag;
        put32(out, checksum(table));
        put32(out, offset + quint32(body.size()));
        // The directory holds the unpadded length, while the body is padded so that the next table
        // starts on a 4-byte boundary.
        put32(out, quint32(table.size()));
        body += table;
        while (body.size() % 4)
            body.append('\0');
    }
    return out + body;
}

// References are relative to the first number, so the caller must number the returned objects
// consecutively in this order.
std::vector<QByteArray> DemoPdfFont::objects(const int first, const QByteArray &tag) const
{
    const QByteArray name = tag + '+' + (m_name.isEmpty() ? QByteArray("Font") : m_name);
    const auto ref = [first](const int n) { return QByteArray::number(first + n) + " 0 R"; };
    const auto scaled = [this](const int value) {
        return QByteArray::number(std::lround(value * 1000.0 / m_unitsPerEm));
    };

    QByteArray widths = "[";
    for (const auto &[glyph, code] : m_used)
        widths += ' ' + QByteArray::number(glyph) + " [" +
                  QByteArray::number(std::lround(advance(glyph))) + ']';
    widths += " ]";

    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<quint16, char32_t>> entries(m_used.begin(), m_used.end());
    // A bfchar block may hold at most 100 entries, so 250 glyphs make blocks of 100, 100 and 50.
    for (std::size_t i = 0; i < entries.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
        cmap += QByteArray::number(qulonglong(n)) + " beginbfchar\n";
        for (std::size_t j = i; j < i + n; ++j) {
            QByteArray unicode;
            const char32_t code = entries[j].second;
            if (code > 0xFFFF) {
                // Characters above the basic plane are written as a UTF-16 surrogate pair: U+1F600
                // becomes D83DDE00.
                const char32_t v = code - 0x10000;
                unicode = hex16(0xD800 + (v >> 10)) + hex16(0xDC00 + (v & 0x3FF));
            } else {
                unicode = hex16(code);
            }
            cmap += '<' + hex16(entries[j].first) + "> <" + unicode + ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

    const QByteArray program = subsetProgram();
    return {
        "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
            " /Encoding /Identity-H /DescendantFonts [" + ref(1) + "] /ToUnicode " + ref(4) + " >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
            " /FontDescriptor " +
            ref(2) + " /DW 1000 /W " + widths + " /CIDToGIDMap /Identity >>",
        "<< /Type /FontDescriptor /FontName /" + name + " /Flags 32 /FontBBox [" +
            scaled(m_bbox[0]) + ' ' + scaled(m_bbox[1]) + ' ' + scaled(m_bbox[2]) + ' ' +
            scaled(m_bbox[3]) + "] /ItalicAngle 0 /Ascent " + scaled(m_ascent) + " /Descent " +
            scaled(m_descent) + " /CapHeight " + scaled(m_ascent) + " /StemV 80 /FontFile2 " +
            ref(3) + " >>",
        flateStream(program, " /Length1 " + QByteArray::number(program.size())),
        flateStream(cmap),
    };
}
