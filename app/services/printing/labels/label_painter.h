#pragma once

#include <memory>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSizeF>

#include "app/services/printing/labels/label_data.h"
#include "app/services/printing/labels/label_settings.h"

class QImage;
class QPainter;

// One label as a 1-bit bitmap: rows top to bottom, the leftmost dot in a byte's highest bit, a
// set bit a black dot (after the optional inversion).
struct LabelBitmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;

    int bytesPerRow() const { return (width + 7) / 8; }
};

// Draws one label in label dots (8 per millimetre), scaled to the width it is given: the
// preview and the printed bitmap are the same drawing.
class LabelPainter final
{
public:
    LabelPainter(std::shared_ptr<const LabelData> data,
                 std::shared_ptr<const LabelSettings> settings);

    const LabelData &data() const { return *m_data; }
    const LabelSettings &settings() const { return *m_settings; }

    void paint(QPainter &painter, QSizeF size) const;
    // True unless `previous` drew the very same data and settings objects.
    bool shouldRepaint(const LabelPainter &previous) const;

    // The font the labels are drawn with, at a size in dots; `weight` 800 heavy, 500 medium.
    static QFont labelFont(qreal size, int weight);

private:
    void paintPrice(QPainter &painter, qreal y, qreal limit, qreal &height) const;
    void paintBarcode(QPainter &painter, qreal top, qreal bottom, const QString &text) const;

    std::shared_ptr<const LabelData> m_data;
    std::shared_ptr<const LabelSettings> m_settings;
};

// The label drawn at exactly its size in dots, then made 1-bit: a pixel is black when
// (299 R + 587 G + 114 B) div 1000 < 128; inverted when the settings say so.
LabelBitmap rasterizeLabelNow(const LabelData &data, const LabelSettings &settings);
QCoro::Task<LabelBitmap> rasterizeLabel(LabelData data, LabelSettings settings);
// The threshold and the inversion alone.
LabelBitmap labelBitmapFromImage(const QImage &image, bool invert);
// The drawing before the threshold (for looking at it).
QImage paintLabelImage(const LabelData &data, const LabelSettings &settings);
