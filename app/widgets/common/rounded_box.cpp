#include "app/widgets/common/rounded_box.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "app/widgets/common/hairline.h"

namespace {

// Device rows drawn at once when the corners are drawn: the engine hands a fill to the pool from
// 96 spans on, and a row of an antialiased outline holds several.
constexpr int kBandRows = 8;
// Device rows copied at once: a copied row is one span where the engine cannot blit it whole.
constexpr int kPieceRows = 64;
// Looks kept drawn; a look switch or many sizes start over.
constexpr std::size_t kKept = 128;

QPainterPath outlineOf(const QRectF &rect, const RoundedBox &box)
{
    const QRectF area = box.inset ? rect.adjusted(0.5, 0.5, -0.5, -0.5) : rect;
    QPainterPath path;
    if (box.topCornersOnly) {
        const double r = box.radius;
        path.moveTo(area.left(), area.bottom());
        path.lineTo(area.left(), area.top() + r);
        path.quadTo(area.topLeft(), QPointF(area.left() + r, area.top()));
        path.lineTo(area.right() - r, area.top());
        path.quadTo(area.topRight(), QPointF(area.right(), area.top() + r));
        path.lineTo(area.right(), area.bottom());
        path.closeSubpath();
    } else {
        path.addRoundedRect(area, box.radius, box.radius);
    }
    return path;
}

QPen penOf(const RoundedBox &box)
{
    switch (box.pen) {
    case RoundedBox::Pen::hairline:
        return hairline(box.border);
    case RoundedBox::Pen::line:
        return QPen(box.border, 1);
    case RoundedBox::Pen::none:
        break;
    }
    return Qt::NoPen;
}

// The box at `width` × `height`, drawn a few device rows at a time.
QImage drawnBox(const int width, const int height, const int ratio, const RoundedBox &box)
{
    QImage image(width * ratio, height * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const int band = std::max(1, kBandRows / ratio);
    for (int y = 0; y < height; y += band) {
        painter.save();
        painter.setClipRect(QRect(0, y, width, band));
        paintRoundedBoxPath(painter, QRect(0, 0, width, height), box);
        painter.restore();
    }
    return image;
}

// Corner size along an axis of `length`: the corner's curve, its pen and its antialiasing lie
// within it. Zero when the box is too short to stretch along that axis.
int cornerAlong(const int length, const RoundedBox &box)
{
    const int corner = int(std::ceil(box.radius)) + 2;
    return length >= 2 * corner + 1 ? corner : 0;
}

using Key = std::tuple<int, int, int, QRgba64, QRgba64, int, double, bool, bool>;

const QImage &piecesOf(const int width, const int height, const int ratio, const RoundedBox &box)
{
    static std::map<Key, QImage> drawn;
    const Key key{width,
                  height,
                  ratio,
                  box.fill.rgba64(),
                  box.border.rgba64(),
                  int(box.pen),
                  box.radius,
                  box.topCornersOnly,
                  box.inset};
    const auto found = drawn.find(key);
    if (found != drawn.end())
        return found->second;
    if (drawn.size() >= kKept)
        drawn.clear();
    return drawn.emplace(key, drawnBox(width, height, ratio, box)).first->second;
}

// The stretches of one axis: where they go (logical) and where they come from (logical, in the
// drawn box). The middle one repeats one uniform line of the drawn box.
struct Stretch
{
    int at;
    int length;
    int from;
    int fromLength;
};

std::vector<Stretch> stretchesAlong(const int length, const int corner)
{
    if (corner == 0)
        return {{0, length, 0, length}};
    return {{0, corner, 0, corner},
            {corner, length - 2 * corner, corner, 1},
            {length - corner, corner, corner + 1, corner}};
}

void copyPiece(QPainter &painter, const QImage &pieces, const int ratio, const QRect &target,
               const QRect &source)
{
    if (target.isEmpty())
        return;
    const bool stretched = source.height() != target.height();
    const int rows = std::max(1, kPieceRows / ratio);
    for (int y = 0; y < target.height(); y += rows) {
        const int n = std::min(rows, target.height() - y);
        const QRect to(target.left(), target.top() + y, target.width(), n);
        const QRect from =
            stretched ? source : QRect(source.left(), source.top() + y, source.width(), n);
        painter.drawImage(to, pieces,
                          QRect(from.left() * ratio, from.top() * ratio, from.width() * ratio,
                                from.height() * ratio));
    }
}

} // namespace

void paintRoundedBox(QPainter &painter, const QRect &rect, const RoundedBox &box)
{
    if (rect.isEmpty())
        return;
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    const bool whole = [&] {
        const auto integral = [](const double value) { return value == std::round(value); };
        return device.type() <= QTransform::TxScale && ratio >= 1 && ratio == device.m22() &&
               integral(ratio) && integral(device.dx()) && integral(device.dy());
    }();
    if (!whole) {
        // A fractional scale puts the edges between pixels, each box its own way: drawn as it is.
        painter.save();
        paintRoundedBoxPath(painter, rect, box);
        painter.restore();
        return;
    }
    const int r = int(ratio);
    const int cornerX = cornerAlong(rect.width(), box);
    const int cornerY = cornerAlong(rect.height(), box);
    const int drawnWidth = cornerX ? 2 * cornerX + 1 : rect.width();
    const int drawnHeight = cornerY ? 2 * cornerY + 1 : rect.height();
    const QImage &pieces = piecesOf(drawnWidth, drawnHeight, r, box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const Stretch &column : stretchesAlong(rect.width(), cornerX)) {
        for (const Stretch &row : stretchesAlong(rect.height(), cornerY)) {
            copyPiece(
                painter, pieces, r,
                QRect(rect.left() + column.at, rect.top() + row.at, column.length, row.length),
                QRect(column.from, row.from, column.fromLength, row.fromLength));
        }
    }
    painter.restore();
}

void paintRoundedBoxPath(QPainter &painter, const QRect &rect, const RoundedBox &box)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(penOf(box));
    painter.setBrush(box.fill);
    painter.drawPath(outlineOf(QRectF(rect), box));
}
