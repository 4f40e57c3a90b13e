#pragma once

#include <optional>

#include <QSize>
#include <QWidget>

#include "app/barcode_detector/views/scanner_config.h"

// The scanner view's top layer: the box and corner marks of the last read, or a crosshair at
// the centre while there is none or it has no box. Lets every click through.
class DirectBarcodeOverlayPainter final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DirectBarcodeOverlayPainter)

public:
    explicit DirectBarcodeOverlayPainter(QWidget *parent = nullptr);

    // A read equal to the one drawn (same text and format) changes nothing, not even the box.
    // `pictureSize`: the still the bounds belong to, fitted into the view as the preview is.
    void setResult(const std::optional<BarcodeResult> &result, QSize pictureSize);
    const std::optional<BarcodeResult> &result() const { return m_result; }
    // Where the box is drawn, in this widget's coordinates; empty while the crosshair shows.
    QRectF boxRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<BarcodeResult> m_result;
    QSize m_pictureSize;
};
