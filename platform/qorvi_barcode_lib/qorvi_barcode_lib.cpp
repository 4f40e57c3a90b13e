/*
 * Finds barcodes in encoded pictures and camera frames and answers them as JSON text through C
 * functions. Both image functions check the ready flag and their arguments, lay a ZXing view over
 * the pixels without copying them and hand it to one shared decode step. A refused argument, or an
 * exception while decoding, becomes an error object instead, since the callers sit behind a C
 * boundary. sdk_init has to succeed once before either of them reads an image.
 */
#include "platform/qorvi_barcode_lib/qorvi_barcode_lib.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include <ZXing/ReadBarcode.h>
#include <nlohmann/json.hpp>

#include <QImage>

namespace {

// Nothing here resets it, so a later sdk_init that fails leaves the library ready. Atomic, because
// the start and a decode may run on different threads.
std::atomic<bool> g_qorviReady{false};

char *qorviOwnedText(const std::string &text)
{
    // malloc'd, so that free_qorvi_string is the one way back.
    char *out = static_cast<char *>(std::malloc(text.size() + 1));
    // Out of memory is the one case where the caller gets null instead of JSON.
    if (!out)
        return nullptr;
    // The extra byte is the terminating NUL. A NUL inside a barcode text cannot cut the answer
    // short, because dump() writes it as an escape.
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

char *qorviError(const std::string &message)
{
    return qorviOwnedText(nlohmann::json{{"error", message}}.dump());
}

ZXing::DecodeHints qorviHints(const bool tryHarder)
{
    ZXing::DecodeHints hints;
    hints.setTryHarder(tryHarder);
    hints.setTryRotate(true);
    // The packaged decoder trips an assertion when it merges the reads of its downscaled
    // passes; a large picture gets one downscaled pass of our own instead.
    hints.setTryDownscale(false);
    return hints;
}

char *qorviDecode(const ZXing::ImageView &image, const bool tryHarder)
{
    constexpr int kLargePicture = 1000;
    int scale = 1;
    ZXing::Results results = ZXing::ReadBarcodes(image, qorviHints(tryHarder));
    // The second pass runs only when the first found nothing and the longer side exceeds the
    // limit: 1600x900 is read again as 800x450, 1000x1000 is not.
    if (results.empty() && std::max(image.width(), image.height()) > kLargePicture) {
        scale = 2;
        results = ZXing::ReadBarcodes(image.subsampled(scale), qorviHints(tryHarder));
    }
    nlohmann::json barcodes = nlohmann::json::array();
    for (const ZXing::Result &result : results) {
        if (!result.isValid())
            continue;
        const ZXing::Position &position = result.position();
        // Inverted start values, so the first corner replaces all four. The box is upright even
        // for a tilted code: corners (10,5), (60,6), (59,30), (11,29) read at scale 2 give left
        // 20, top 10, right 120, bottom 60 in the coordinates of the full picture.
        int left = std::numeric_limits<int>::max();
        int top = std::numeric_limits<int>::max();
        int right = std::numeric_limits<int>::min();
        int bottom = std::numeric_limits<int>::min();
        for (const ZXing::PointI &corner : position) {
            left = std::min(left, corner.x * scale);
            top = std::min(top, corner.y * scale);
            right = std::max(right, corner.x * scale);
            bottom = std::max(bottom, corner.y * scale);
        }
        barcodes.push_back({{"text", result.text()},
                            {"format", ZXing::ToString(result.format())},
                            {"detection",
                             {{"left", left},
                              {"top", top},
                              {"right", right},
                              {"bottom", bottom},
                              // The decoder either reads a code or does not.
                              {"confidence", 1.0}}}});
    }
    // Finding nothing is no error: the answer then holds an empty "barcodes" array.
    return qorviOwnedText(nlohmann::json{{"barcodes", barcodes}}.dump());
}

} // namespace

extern "C" {

int32_t sdk_init(const char *model_path)
{
    if (!model_path || !*model_path)
        return 1;
    std::ifstream model(model_path, std::ios::binary);
    // peek() meets the end at once in an empty file, which therefore answers 2 just like a missing
    // one.
    if (!model.good() || model.peek() == std::ifstream::traits_type::eof())
        return 2;
    g_qorviReady = true;
    return 0;
}

char *process_image(const int32_t format, const uint8_t *data, const intptr_t length, uint32_t,
                    uint32_t, uint32_t, const bool try_harder)
{
    try {
        if (!g_qorviReady)
            return qorviError("sdk_init has not succeeded");
        if (format != QORVI_FORMAT_ENCODED)
            return qorviError("unsupported image format " + std::to_string(format));
        // QImage takes the length as an int, so a larger buffer is refused before the cast below
        // could change its value.
        if (!data || length <= 0 || length > std::numeric_limits<int>::max())
            return qorviError("no image data");
        QImage picture;
        if (!picture.loadFromData(data, int(length)))
            return qorviError("the image could not be decoded");
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
        // The view only points into `picture`, which must outlive it. QImage pads its rows to four
        // bytes, so the row length is passed along: a width of 101 has rows of 104 bytes.
        const ZXing::ImageView view(picture.constBits(), picture.width(), picture.height(),
                                    ZXing::ImageFormat::Lum, int(picture.bytesPerLine()));
        return qorviDecode(view, try_harder);
    } catch (const std::exception &error) {
        return qorviError(error.what());
    } catch (...) {
        return qorviError("unknown failure");
    }
}

char *process_yuv420_image(const uint8_t *y, const intptr_t y_length, const uint8_t *, intptr_t,
                           const uint8_t *, intptr_t, const uint32_t width, const uint32_t height,
                           const uint32_t y_stride, const uint32_t rotation, const bool try_harder)
{
    try {
        if (!g_qorviReady)
            return qorviError("sdk_init has not succeeded");
        // A stride of 0 means rows without padding.
        const uint64_t stride = y_stride ? y_stride : width;
        // The last row needs only its visible pixels: 640x480 with stride 704 needs 704 * 479 +
        // 640 = 337856 bytes. Height 0 is ruled out before `height - 1` could wrap, and the
        // product is taken in 64 bits.
        if (!y || width == 0 || height == 0 || stride < width ||
            width > uint32_t(std::numeric_limits<int>::max()) ||
            height > uint32_t(std::numeric_limits<int>::max()) ||
            stride > uint64_t(std::numeric_limits<int>::max()) || y_length < 0 ||
            uint64_t(y_length) < stride * (height - 1) + width)
            return qorviError("the luminance plane does not hold the frame");
        if (rotation % 90 != 0)
            return qorviError("unsupported rotation " + std::to_string(rotation));
        const ZXing::ImageView view(y, int(width), int(height), ZXing::ImageFormat::Lum,
                                    int(stride));
        // Only the view is turned, not the pixels, so the boxes refer to the turned frame: 640x480
        // at 90 is read and reported as 480x640.
        return qorviDecode(view.rotated(int(rotation)), try_harder);
    } catch (const std::exception &error) {
        return qorviError(error.what());
    } catch (...) {
        return qorviError("unknown failure");
    }
}

// Frees with the same C runtime that allocated the text; on Windows the caller's own free may
// belong to another one.
void free_qorvi_string(char *text)
{
    std::free(text);
}

} // extern "C"
