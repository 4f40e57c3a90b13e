#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <QPainter>

#include "app/widgets/common/rounded_box.h"

namespace {

template <class Paint> QImage onBackground(const QSize size, const double ratio, Paint paint)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0x30, 0x60, 0x90));
    QPainter painter(&image);
    // Where a widget lies inside its window.
    painter.translate(7, 5);
    paint(painter);
    return image;
}

int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *left = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *right = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(left[x]) - qRed(right[x])),
                                std::abs(qGreen(left[x]) - qGreen(right[x])),
                                std::abs(qBlue(left[x]) - qBlue(right[x])),
                                std::abs(qAlpha(left[x]) - qAlpha(right[x]))});
        }
    }
    return largest;
}

// Cards, surfaces with their top corners only, pills, buttons and placeholders, at sizes that
// stretch and sizes too small to, on screens of one and two pixels a point; the same sizes in
// two colourings one after the other, as a change of look paints them.
TEST(RoundedBox, PaintsAsTheWholePathDoes)
{
    const QColor card(0xff, 0xff, 0xff);
    const QColor border(0xe4, 0xe4, 0xe7);
    const QColor darkCard(0x18, 0x18, 0x1b);
    const QColor darkBorder(0xff, 0xff, 0xff, 0x1a);
    struct Case
    {
        const char *name;
        QSize size;
        RoundedBox box;
    };
    const Case cases[] = {
        {"card", {180, 236}, {card, border, RoundedBox::Pen::hairline, 14}},
        {"card dark", {180, 236}, {darkCard, darkBorder, RoundedBox::Pen::hairline, 14}},
        {"translucent fill",
         {300, 90},
         {QColor(0, 0, 0, 40), border, RoundedBox::Pen::hairline, 14}},
        {"sheet", {420, 300}, {card, border, RoundedBox::Pen::hairline, 20, true}},
        {"pill", {64, 22}, {QColor(0xf4, 0xf4, 0xf5), border, RoundedBox::Pen::line, 10.5}},
        {"pill dark", {64, 22}, {darkCard, darkBorder, RoundedBox::Pen::line, 10.5}},
        {"button", {220, 40}, {card, border, RoundedBox::Pen::line, 10}},
        {"small", {20, 14}, {card, border, RoundedBox::Pen::line, 6}},
        {"placeholder",
         {160, 120},
         {QColor(0xf4, 0xf4, 0xf5), {}, RoundedBox::Pen::none, 10, false, false}},
        {"no fill", {120, 120}, {Qt::transparent, border, RoundedBox::Pen::hairline, 14}},
    };
    for (const double ratio : {1.0, 2.0}) {
        for (const Case &c : cases) {
            const QRect rect(QPoint(3, 2), c.size);
            const QSize canvas = c.size + QSize(20, 20);
            const QImage direct = onBackground(canvas, ratio, [&](QPainter &painter) {
                paintRoundedBoxPath(painter, rect, c.box);
            });
            const QImage pieced = onBackground(
                canvas, ratio, [&](QPainter &painter) { paintRoundedBox(painter, rect, c.box); });
            // Fill and border are blended together first, then over the window: a channel may
            // round a few levels off, which no eye sees; a misplaced piece or a stale colour
            // is off by far more.
            EXPECT_LE(largestDifference(direct, pieced), 4) << c.name << " at " << ratio;
        }
    }
}

} // namespace
