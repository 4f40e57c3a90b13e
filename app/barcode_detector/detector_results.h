#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"

// The box of one detection, in the picture's pixels.
struct DetectionBounds
{
    qint64 left = 0;
    qint64 top = 0;
    qint64 right = 0;
    qint64 bottom = 0;
    double confidence = 0;

    // "left", "top", "right" and "bottom" must be integers and "confidence" a number; throws
    // JsonTypeError otherwise.
    static DetectionBounds fromJson(const Json &json);
    Json toJson() const;
    // "DetectionBounds(left: 1, top: 2, right: 3, bottom: 4, confidence: 0.900)"
    QString toString() const;

    bool operator==(const DetectionBounds &) const = default;
};

// One code as the detector library reports it.
struct DetectorBarcodeResult
{
    QString text;
    QString format; // the symbology, spelled as the library spells it
    std::optional<DetectionBounds> bounds;

    // "text" and "format" must be texts; "detection", when present and not null, an object read
    // by DetectionBounds::fromJson. Throws JsonTypeError otherwise.
    static DetectorBarcodeResult fromJson(const Json &json);
    // "detection" only when there are bounds.
    Json toJson() const;
    // "BarcodeResult(text: "…", format: "…", bounds: null)"
    QString toString() const;

    bool operator==(const DetectorBarcodeResult &) const = default;
};
