#pragma once

#include <QImage>
#include <QString>

class QPainter;
class QRectF;

// The twelve preset avatar pictures (cat, dog, fox, bear, rabbit, penguin, owl, tiger, otter,
// parrot, duck, capybara): round animal faces drawn with the painter, so they stay sharp at
// every size.
namespace AvatarPresets {

constexpr int kCount = 12;

// "cat" for 0 … "capybara" for 11; empty outside.
QString name(int index);
// Draws preset `index` into the square `box`, clipped to its circle.
void paint(QPainter &painter, int index, const QRectF &box);
// The picture of preset `index` at `size` logical pixels for `dpr`, drawn once and kept.
QImage picture(int index, int size, double dpr);

} // namespace AvatarPresets
