/*
 * Converts the detector's JSON into typed results and back, and formats them as text. Reading is
 * strict: small helpers fetch a member, check its type and throw JsonTypeError naming the key. A
 * result reads its two texts first, then its optional box through DetectionBounds.
 */
#include "app/barcode_detector/detector_results.h"

#include "platform/core/fixed_decimal.h"

namespace {

// The reference points into `object` and is valid only as long as that is.
const Json &detectorMember(const Json &object, const char *key)
{
    if (!object.is_object())
        throw JsonTypeError("expected an object with \"" + std::string(key) + "\"");
    const auto it = object.find(key);
    if (it == object.end())
        throw JsonTypeError("missing \"" + std::string(key) + "\"");
    return *it;
}

qint64 detectorInteger(const Json &object, const char *key)
{
    const Json &value = detectorMember(object, key);
    // A number with a fraction part, even 12.0, is refused rather than rounded.
    if (!value.is_number_integer())
        throw JsonTypeError("\"" + std::string(key) + "\" is not an integer");
    return value.get<qint64>();
}

QString detectorText(const Json &object, const char *key)
{
    const Json &value = detectorMember(object, key);
    if (!value.is_string())
        throw JsonTypeError("\"" + std::string(key) + "\" is not a text");
    return json::toQString(value);
}

} // namespace

DetectionBounds DetectionBounds::fromJson(const Json &json)
{
    DetectionBounds bounds;
    bounds.left = detectorInteger(json, "left");
    bounds.top = detectorInteger(json, "top");
    bounds.right = detectorInteger(json, "right");
    bounds.bottom = detectorInteger(json, "bottom");
    const Json &confidence = detectorMember(json, "confidence");
    // Unlike the edges, this accepts whole and fractional numbers, so both 1 and 0.93 pass.
    if (!confidence.is_number())
        throw JsonTypeError("\"confidence\" is not a number");
    bounds.confidence = confidence.get<double>();
    return bounds;
}

Json DetectionBounds::toJson() const
{
    return Json{{"left", left},
                {"top", top},
                {"right", right},
                {"bottom", bottom},
                {"confidence", confidence}};
}

QString DetectionBounds::toString() const
{
    return QStringLiteral("DetectionBounds(left: %1, top: %2, right: %3, bottom: %4, "
                          "confidence: %5)")
        .arg(left)
        .arg(top)
        .arg(right)
        .arg(bottom)
        .arg(toStringAsFixed(confidence, 3));
}

DetectorBarcodeResult DetectorBarcodeResult::fromJson(const Json &json)
{
    DetectorBarcodeResult result;
    result.text = detectorText(json, "text");
    result.format = detectorText(json, "format");
    // detectorText has already thrown if json is not an object, so the lookup can go straight
    // ahead.
    const auto detection = json.find("detection");
    if (detection != json.end() && !detection->is_null()) {
        if (!detection->is_object())
            throw JsonTypeError("\"detection\" is not an object");
        result.bounds = DetectionBounds::fromJson(*detection);
    }
    return result;
}

Json DetectorBarcodeResult::toJson() const
{
    Json out{{"text", text.toStdString()}, {"format", format.toStdString()}};
    // The key is left out without bounds, which fromJson reads back as no bounds.
    if (bounds)
        out["detection"] = bounds->toJson();
    return out;
}

QString DetectorBarcodeResult::toString() const
{
    // One call fills all three places in a single pass, so a scanned text that contains "%2" is
    // kept as it is.
    return QStringLiteral("BarcodeResult(text: \"%1\", format: \"%2\", bounds: %3)")
        .arg(text, format, bounds ? bounds->toString() : QStringLiteral("null"));
}
