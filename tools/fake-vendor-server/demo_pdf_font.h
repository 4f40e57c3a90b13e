#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

// A TrueType font embedded in a hand-written PDF: the text of the demo server's documents is
// drawn with the glyphs of a font file of the machine, so that any letter prints (an accent,
// "€", "→") and a reader shows the same page whatever fonts it has. Only the glyphs a document
// uses are kept, at their own glyph ids; a ToUnicode map lets the text be copied and searched.
class DemoPdfFont final
{
public:
    // The first of `paths` that holds a TrueType font with outlines; none when none does.
    static std::unique_ptr<DemoPdfFont> load(const std::vector<QString> &paths);

    // How wide `text` prints at `size` points.
    double width(const QString &text, double size) const;
    // The text as the hexadecimal string of its glyph ids ("<0024004B>"), remembering the glyphs
    // it used for the font program and the ToUnicode map.
    QByteArray show(const QString &text);

    // The PDF objects of the font, numbered from `first`: the Type0 font (object `first`), its
    // CID font, descriptor, font program and ToUnicode map. `tag` names the subset (six capital
    // letters).
    std::vector<QByteArray> objects(int first, const QByteArray &tag) const;
    static constexpr int kObjectCount = 5;

private:
    DemoPdfFont() = default;
    bool parse(const QByteArray &file);
    quint16 glyphOf(char32_t code) const;
    double advance(quint16 glyph) const;
    QByteArray subsetProgram() const;

    QByteArray m_file;
    QByteArray m_name;
    std::map<QByteArray, QByteArray> m_tables;
    int m_unitsPerEm = 1000;
    int m_numGlyphs = 0;
    int m_numberOfHMetrics = 0;
    int m_ascent = 800;
    int m_descent = -200;
    int m_bbox[4] = {0, 0, 0, 0};
    bool m_longLoca = false;
    std::vector<quint32> m_glyphOffsets;
    std::map<char32_t, quint16> m_cmap;
    std::map<quint16, char32_t> m_used;
};
