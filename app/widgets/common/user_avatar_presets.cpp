/*
 * Draws twelve animal faces from vector shapes in a 100 by 100 space and turns them into cached
 * images. An index selects the same slot in three parallel tables: the name, the background colour
 * and the drawing function. paint() clips to the circle of its box, maps the 100-unit space onto
 * that box, fills the background and calls the drawing function, which works through Face.
 * picture() runs paint() on a transparent image when the cache has no entry. That cache is one
 * static shared by its callers and has no lock, so calls must come from one thread.
 */
#include "app/widgets/common/user_avatar_presets.h"

#include <array>
#include <cmath>

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// The position is the preset number, so the order must match kPresetPainters and
// kPresetBackgrounds. Moving an entry here alone would give a face another animal's name.
const std::array<const char *, AvatarPresets::kCount> kPresetNames = {
    "cat", "dog",   "fox",   "bear",   "rabbit", "penguin",
    "owl", "tiger", "otter", "parrot", "duck",   "capybara"};

// Drawing in a 100 by 100 space.
class Face
{
public:
    // Keeps only a reference, so the painter must outlive the Face.
    explicit Face(QPainter &painter) : m_p(painter) {}

    // rx and ry are radii, so oval(50, 50, 50, 50) covers the whole space. Each helper sets both
    // pen and brush itself; otherwise the pen left by a stroke would outline the next filled
    // shape.
    void oval(const double cx, const double cy, const double rx, const double ry,
              const QColor &color)
    {
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(color);
        m_p.drawEllipse(QPointF(cx, cy), rx, ry);
    }
    void shape(const QPolygonF &points, const QColor &color)
    {
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(color);
        m_p.drawPolygon(points);
    }
    void path(const QPainterPath &path, const QColor &color)
    {
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(color);
        m_p.drawPath(path);
    }
    // The brush is cleared because drawPath() also fills, which would turn an open curve such as a
    // smile into a solid patch.
    void stroke(const QPainterPath &path, const QColor &color, const double width)
    {
        QPen pen(color, width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        m_p.setPen(pen);
        m_p.setBrush(Qt::NoBrush);
        m_p.drawPath(path);
    }
    void line(const double x1, const double y1, const double x2, const double y2,
              const QColor &color, const double width)
    {
        QPainterPath p;
        p.moveTo(x1, y1);
        p.lineTo(x2, y2);
        stroke(p, color, width);
    }
    // A pair of eyes with a light spot.
    void eyes(const double y, const double gap, const double r, const QColor &color = kInk)
    {
        // gap runs from the centre line to each eye, not from eye to eye: eyes(52, 11, 4) puts
        // them at x 39 and 61, each with radii 4 and 4.4.
        for (const double x : {50 - gap, 50 + gap}) {
            oval(x, y, r, r * 1.1, color);
            // The spot moves right and up in both eyes instead of being mirrored, so the light
            // seems to come from one side.
            oval(x + r * 0.35, y - r * 0.4, r * 0.35, r * 0.35, Qt::white);
        }
    }
    // Two arcs meet at (50, y). A quadratic curve sags by half the depth of its control point:
    // smile(66, 5) runs from x 45 to 55, with control points 3.5 below y and its lowest points
    // 1.75 below.
    void smile(const double y, const double half, const QColor &color = kInk)
    {
        QPainterPath p;
        p.moveTo(50 - half, y);
        p.quadTo(50 - half / 2, y + half * 0.7, 50, y);
        p.quadTo(50 + half / 2, y + half * 0.7, 50 + half, y);
        stroke(p, color, 1.8);
    }

    static inline const QColor kInk = QColor(0x1F, 0x29, 0x37);

private:
    QPainter &m_p;
};

QPolygonF tri(const double x1, const double y1, const double x2, const double y2, const double x3,
              const double y3)
{
    return QPolygonF({QPointF(x1, y1), QPointF(x2, y2), QPointF(x3, y3)});
}

// Call order is depth, here and in the other faces: later shapes cover earlier ones. The ears come
// first so that the head hides their bases, and the features come last.
void drawCat(Face &f)
{
    const QColor fur(0xF2, 0x9E, 0x4C);
    f.shape(tri(22, 44, 28, 14, 46, 32), fur);
    f.shape(tri(78, 44, 72, 14, 54, 32), fur);
    f.shape(tri(27, 38, 30, 21, 40, 31), QColor(0xF9, 0xA8, 0xD4));
    f.shape(tri(73, 38, 70, 21, 60, 31), QColor(0xF9, 0xA8, 0xD4));
    f.oval(50, 56, 30, 27, fur);
    f.oval(50, 66, 14, 10, QColor(0xFD, 0xE7, 0xC8));
    f.eyes(52, 11, 4);
    f.shape(tri(46, 60, 54, 60, 50, 65), QColor(0xEC, 0x48, 0x99));
    f.smile(66, 5);
    // The sign mirrors each whisker about x = 50: the upper pair runs from 38 to 22 and from 62 to
    // 78.
    for (const int side : {-1, 1}) {
        f.line(50 + side * 12, 63, 50 + side * 28, 60, Face::kInk, 1.2);
        f.line(50 + side * 12, 67, 50 + side * 28, 68, Face::kInk, 1.2);
    }
}

void drawDog(Face &f)
{
    const QColor fur(0xC0, 0x85, 0x52);
    f.oval(50, 55, 28, 28, fur);
    // Drawn after the head, unlike the cat's ears, so that they hang over its sides, which lie at
    // x 22 and 78.
    f.oval(22, 52, 9, 20, QColor(0x7C, 0x4A, 0x1E));
    f.oval(78, 52, 9, 20, QColor(0x7C, 0x4A, 0x1E));
    f.oval(50, 68, 16, 13, QColor(0xF3, 0xD9, 0xB1));
    f.eyes(50, 11, 4);
    f.oval(50, 63, 6, 4.5, Face::kInk);
    f.smile(69, 6);
    f.oval(50, 76, 4, 4, QColor(0xEF, 0x44, 0x44));
}

void drawFox(Face &f)
{
    const QColor fur(0xEA, 0x58, 0x0C);
    f.shape(tri(20, 46, 24, 14, 44, 32), fur);
    f.shape(tri(80, 46, 76, 14, 56, 32), fur);
    f.shape(tri(24, 24, 25, 16, 32, 22), Face::kInk);
    f.shape(tri(76, 24, 75, 16, 68, 22), Face::kInk);
    QPainterPath head;
    head.moveTo(20, 44);
    head.quadTo(50, 24, 80, 44);
    head.quadTo(78, 62, 50, 82);
    head.quadTo(22, 62, 20, 44);
    f.path(head, fur);
    // The lower edge ends at y 84, two units below the point of the head, so the tip of the chin
    // is white.
    QPainterPath cheeks;
    cheeks.moveTo(24, 54);
    cheeks.quadTo(40, 58, 50, 80);
    cheeks.quadTo(60, 58, 76, 54);
    cheeks.quadTo(66, 72, 50, 84);
    cheeks.quadTo(34, 72, 24, 54);
    f.path(cheeks, QColor(0xFF, 0xF7, 0xED));
    f.eyes(50, 12, 3.6);
    f.oval(50, 74, 4.5, 3.5, Face::kInk);
}

void drawBear(Face &f)
{
    const QColor fur(0x92, 0x40, 0x0E);
    f.oval(26, 32, 10, 10, fur);
    f.oval(74, 32, 10, 10, fur);
    f.oval(26, 32, 5, 5, QColor(0xD6, 0xA7, 0x7A));
    f.oval(74, 32, 5, 5, QColor(0xD6, 0xA7, 0x7A));
    f.oval(50, 56, 30, 28, fur);
    f.oval(50, 66, 14, 11, QColor(0xD6, 0xA7, 0x7A));
    f.eyes(50, 12, 3.6);
    f.oval(50, 62, 5.5, 4, Face::kInk);
    f.smile(68, 5);
}

void drawRabbit(Face &f)
{
    const QColor fur(0xF5, 0xF5, 0xF4);
    const QColor pink(0xF9, 0xA8, 0xD4);
    f.oval(38, 24, 7, 20, fur);
    f.oval(62, 24, 7, 20, fur);
    f.oval(38, 26, 3.5, 14, pink);
    f.oval(62, 26, 3.5, 14, pink);
    f.oval(50, 60, 26, 24, fur);
    f.oval(34, 66, 5, 3, QColor(0xFB, 0xCF, 0xE8));
    f.oval(66, 66, 5, 3, QColor(0xFB, 0xCF, 0xE8));
    f.eyes(56, 10, 3.6);
    f.shape(tri(46, 63, 54, 63, 50, 67), QColor(0xEC, 0x48, 0x99));
    f.smile(68, 4);
    // The same path is filled and then outlined, because path() draws no border and white teeth
    // would hardly show on the near-white fur.
    QPainterPath teeth;
    teeth.addRoundedRect(QRectF(47, 70, 6, 6), 1.2, 1.2);
    f.path(teeth, Qt::white);
    f.stroke(teeth, QColor(0xD6, 0xD3, 0xD1), 0.8);
}

void drawPenguin(Face &f)
{
    f.oval(50, 56, 30, 30, QColor(0x1F, 0x29, 0x37));
    QPainterPath mask;
    mask.addEllipse(QPointF(40, 58), 13, 16);
    mask.addEllipse(QPointF(60, 58), 13, 16);
    // The ellipses overlap between x 47 and 53, and the default odd-even rule would leave a hole
    // there. The rule must be set before simplified(), which uses it to merge them into one
    // outline.
    mask.setFillRule(Qt::WindingFill);
    f.path(mask.simplified(), QColor(0xF8, 0xFA, 0xFC));
    f.eyes(54, 10, 3.6);
    f.shape(tri(43, 62, 57, 62, 50, 72), QColor(0xF9, 0x73, 0x16));
    f.oval(35, 68, 4, 2.5, QColor(0xFB, 0xCF, 0xE8));
    f.oval(65, 68, 4, 2.5, QColor(0xFB, 0xCF, 0xE8));
}

void drawOwl(Face &f)
{
    const QColor feathers(0xA1, 0x62, 0x07);
    f.shape(tri(22, 40, 26, 18, 40, 32), feathers);
    f.shape(tri(78, 40, 74, 18, 60, 32), feathers);
    f.oval(50, 58, 30, 28, feathers);
    f.oval(50, 70, 18, 14, QColor(0xFD, 0xE6, 0x8A));
    // Drawn without eyes() because each pupil sits on a pale disc: radius 12 against 6.5 leaves a
    // ring 5.5 wide.
    for (const double x : {37.0, 63.0}) {
        f.oval(x, 52, 12, 12, QColor(0xFE, 0xF3, 0xC7));
        f.oval(x, 52, 6.5, 6.5, Face::kInk);
        f.oval(x + 2.2, 49.6, 2.2, 2.2, Qt::white);
    }
    f.shape(tri(45, 60, 55, 60, 50, 70), QColor(0xF9, 0x73, 0x16));
}

void drawTiger(Face &f)
{
    const QColor fur(0xF9, 0x73, 0x16);
    f.oval(27, 32, 9, 9, fur);
    f.oval(73, 32, 9, 9, fur);
    f.oval(27, 32, 4.5, 4.5, Face::kInk);
    f.oval(73, 32, 4.5, 4.5, Face::kInk);
    f.oval(50, 56, 30, 28, fur);
    f.oval(50, 68, 17, 12, QColor(0xFF, 0xF7, 0xED));
    f.line(50, 30, 50, 40, Face::kInk, 3);
    f.line(43, 31, 45, 38, Face::kInk, 2.4);
    f.line(57, 31, 55, 38, Face::kInk, 2.4);
    // The cheek stripes start at the edge of the head, which is about 29.7 from the centre line at
    // these heights, and run inward to 22.
    for (const int side : {-1, 1}) {
        f.line(50 + side * 30, 52, 50 + side * 22, 54, Face::kInk, 2.4);
        f.line(50 + side * 29, 60, 50 + side * 22, 60, Face::kInk, 2.4);
    }
    f.eyes(51, 11, 3.8);
    f.shape(tri(45, 61, 55, 61, 50, 66), QColor(0xEC, 0x48, 0x99));
    f.smile(69, 5);
}

void drawOtter(Face &f)
{
    const QColor fur(0x7C, 0x4A, 0x2D);
    f.oval(28, 38, 6, 6, fur);
    f.oval(72, 38, 6, 6, fur);
    f.oval(50, 58, 28, 26, fur);
    f.oval(50, 68, 20, 14, QColor(0xE7, 0xC9, 0xA9));
    f.eyes(52, 11, 3.6);
    f.oval(50, 63, 6, 4, Face::kInk);
    f.smile(69, 4);
    for (const int side : {-1, 1}) {
        f.line(50 + side * 10, 67, 50 + side * 24, 64, QColor(0x57, 0x3A, 0x24), 1.1);
        f.line(50 + side * 10, 70, 50 + side * 24, 71, QColor(0x57, 0x3A, 0x24), 1.1);
    }
}

void drawParrot(Face &f)
{
    const QColor feathers(0x16, 0xA3, 0x4A);
    // The crest reaches down to y 30 and the head starts at 28, so the head covers its base and
    // leaves no gap.
    f.shape(tri(44, 30, 50, 14, 56, 30), QColor(0xEF, 0x44, 0x44));
    f.oval(50, 56, 28, 28, feathers);
    for (const double x : {37.0, 63.0}) {
        f.oval(x, 50, 7, 7, Qt::white);
        f.oval(x, 50, 3.6, 3.6, Face::kInk);
    }
    QPainterPath upper;
    upper.moveTo(40, 58);
    upper.quadTo(50, 52, 60, 58);
    upper.quadTo(60, 70, 50, 78);
    upper.quadTo(48, 68, 40, 58);
    f.path(upper, QColor(0xFA, 0xCC, 0x15));
    // Painted after the yellow part of the beak; in the other order the yellow would hide part of
    // it.
    QPainterPath lower;
    lower.moveTo(43, 64);
    lower.quadTo(47, 72, 50, 74);
    lower.quadTo(45, 74, 43, 64);
    f.path(lower, QColor(0x44, 0x40, 0x3C));
}

void drawDuck(Face &f)
{
    f.oval(50, 54, 29, 29, QColor(0xFA, 0xCC, 0x15));
    f.eyes(47, 11, 3.8);
    QPainterPath bill;
    // The corner radius is half the height of 13, so the ends are half circles. The line below at
    // y 62.5 is the middle of the bill.
    bill.addRoundedRect(QRectF(34, 56, 32, 13), 6.5, 6.5);
    f.path(bill, QColor(0xF9, 0x73, 0x16));
    f.line(38, 62.5, 62, 62.5, QColor(0xC2, 0x41, 0x0C), 1.2);
    f.oval(32, 58, 4, 2.5, QColor(0xFB, 0x92, 0x3C));
    f.oval(68, 58, 4, 2.5, QColor(0xFB, 0x92, 0x3C));
}

void drawCapybara(Face &f)
{
    const QColor fur(0xA0, 0x78, 0x5A);
    f.oval(30, 34, 6, 5, QColor(0x78, 0x55, 0x3C));
    f.oval(70, 34, 6, 5, QColor(0x78, 0x55, 0x3C));
    QPainterPath head;
    // The radii stay just under half the size, which leaves straight edges 8 long at top and
    // bottom and 6 long at the sides, for a blockier head than an oval.
    head.addRoundedRect(QRectF(22, 34, 56, 50), 24, 22);
    f.path(head, fur);
    QPainterPath snout;
    snout.addRoundedRect(QRectF(32, 58, 36, 24), 12, 12);
    f.path(snout, QColor(0x8B, 0x64, 0x48));
    f.eyes(48, 13, 3);
    f.oval(43, 65, 2.6, 2, Face::kInk);
    f.oval(57, 65, 2.6, 2, Face::kInk);
    f.smile(74, 5);
}

using Painter = void (*)(Face &);

// Same order as kPresetNames. A list with too few entries would still compile and leave null
// pointers at the end, which paint() would call.
const std::array<Painter, AvatarPresets::kCount> kPresetPainters = {
    drawCat, drawDog,   drawFox,   drawBear,   drawRabbit, drawPenguin,
    drawOwl, drawTiger, drawOtter, drawParrot, drawDuck,   drawCapybara};

// The values carry no alpha; QColor::fromRgb() in paint() ignores it and gives opaque colours.
const std::array<QRgb, AvatarPresets::kCount> kPresetBackgrounds = {
    0xFDE68A, 0xBFDBFE, 0xFED7AA, 0xD9F99D, 0xFBCFE8, 0xBAE6FD,
    0xDDD6FE, 0xFEF3C7, 0xCCFBF1, 0xFEE2E2, 0xE0F2FE, 0xE7E5E4};

} // namespace

namespace AvatarPresets {

QString name(const int index)
{
    // Checked before the cast, since -1 would become a huge unsigned index and at() would throw.
    if (index < 0 || index >= kCount)
        return {};
    return QString::fromLatin1(kPresetNames.at(static_cast<std::size_t>(index)));
}

void paint(QPainter &painter, const int index, const QRectF &box)
{
    if (index < 0 || index >= kCount)
        return;
    // Saves the caller's clip, transform and render hints, all of which may change below;
    // restore() brings them back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(box);
    // The circle is in the caller's coordinates, so it is set before the transform changes.
    // Intersecting keeps a clip the caller already had.
    painter.setClipPath(circle, Qt::IntersectClip);
    // Points are scaled first and then moved, the reverse of the call order. With a 44 by 44 box
    // at (10, 20), the centre (50, 50) lands on (32, 42).
    painter.translate(box.topLeft());
    painter.scale(box.width() / 100.0, box.height() / 100.0);
    Face face(painter);
    face.oval(50, 50, 50, 50, QColor::fromRgb(kPresetBackgrounds.at(std::size_t(index))));
    kPresetPainters.at(static_cast<std::size_t>(index))(face);
    painter.restore();
}

// An index outside the presets gives a fully transparent picture, because paint() then draws
// nothing.
QImage picture(const int index, const int size, const double dpr)
{
    // A few sizes per screen: the profile's 88 and 44, the header's, the ticket's rows.
    static QCache<QString, QImage> cache(64);
    // Device pixels: 44 at a ratio of 1.5 gives 66. The minimum of 1 keeps a size of 0 from
    // producing a null image.
    const int pixels = std::max(1, static_cast<int>(std::lround(size * dpr)));
    const QString key = QStringLiteral("%1/%2").arg(index).arg(pixels);
    // Returns a copy that shares the pixels, not the pointer, because a later insert may delete
    // the cached object.
    if (const QImage *kept = cache.object(key))
        return *kept;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the corners outside the circle are never painted.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is altered and copied.
        QPainter painter(&image);
        paint(painter, index, QRectF(0, 0, pixels, pixels));
    }
    // Set after painting: with the ratio already in place the painter would scale the pixel-sized
    // box a second time.
    image.setDevicePixelRatio(dpr);
    // The cache owns the new image. Each entry has the default cost of 1, so at most 64 stay and
    // the least recently used go first.
    cache.insert(key, new QImage(image));
    return image;
}

} // namespace AvatarPresets
