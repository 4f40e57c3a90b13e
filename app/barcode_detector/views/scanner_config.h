#pragma once

#include <chrono>
#include <optional>

#include <QColor>
#include <QHash>
#include <QMap>
#include <QString>

struct DetectorBarcodeResult;

// The scanner view's options, fixed by its owners. The view itself reads none of them: its
// timings, colours and behaviour are its own.
struct ScannerConfig
{
    std::optional<int> cameraIndex{};
    bool mirrorPreview = false;
    bool torch = false;
    QColor overlayColor = QColor(0x4C, 0xAF, 0x50);
    std::chrono::milliseconds frameInterval{500};
    std::chrono::milliseconds detectionTimeout{10'000};
    bool showOverlay = true;
    bool autoFocus = true;

    // The one configuration the scan sheet and the price checker pass.
    static const ScannerConfig &standard();
};

// A code as the scanner view reports it to its owner.
struct BarcodeResult
{
    QString text;
    QString format;
    // "left", "top", "right" and "bottom" of the detection, in the picture's pixels; none when
    // the detector gave no box.
    std::optional<QMap<QString, qint64>> bounds;

    static BarcodeResult fromDetector(const DetectorBarcodeResult &detected);

    // "BarcodeResult(text: …, format: …)"
    QString toString() const;

    // The text and the format; the box takes no part.
    bool operator==(const BarcodeResult &other) const
    {
        return text == other.text && format == other.format;
    }
};

inline size_t qHash(const BarcodeResult &result, size_t seed = 0)
{
    return qHashMulti(seed, result.text, result.format);
}
