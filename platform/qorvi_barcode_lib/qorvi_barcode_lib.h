#pragma once

#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(QORVI_BARCODE_LIB_BUILDING)
#define QORVI_EXPORT __declspec(dllexport)
#else
#define QORVI_EXPORT __declspec(dllimport)
#endif
#else
#define QORVI_EXPORT __attribute__((visibility("default")))
#endif

// The barcode detector library: four C functions that the application binds by name at run time.
// Every text it answers is NUL-terminated UTF-8 JSON, owned by the library until handed back to
// free_qorvi_string: {"barcodes": [{"text", "format", "detection": {"left", "top", "right",
// "bottom", "confidence"}}]} or {"error": "..."}.

#ifdef __cplusplus
extern "C" {
#endif

// The only image format process_image reads: the bytes of an encoded picture file (PNG, JPEG,
// BMP, GIF). The width, height and stride arguments are not used for it.
#define QORVI_FORMAT_ENCODED 3

// Starts the library with the model file at `model_path` (UTF-8). 0: ready; 1: no path;
// 2: the file cannot be read.
QORVI_EXPORT int32_t sdk_init(const char *model_path);

// The codes found in one picture. `try_harder` spends more time on small, rotated or noisy codes.
QORVI_EXPORT char *process_image(int32_t format, const uint8_t *data, intptr_t length,
                                 uint32_t width, uint32_t height, uint32_t stride, bool try_harder);

// The codes found in a camera frame in YUV 4:2:0; only the luminance plane (`y`, rows of
// `y_stride` bytes) is read. `rotation` (0, 90, 180, 270) is how far the frame is turned.
QORVI_EXPORT char *process_yuv420_image(const uint8_t *y, intptr_t y_length, const uint8_t *u,
                                        intptr_t u_length, const uint8_t *v, intptr_t v_length,
                                        uint32_t width, uint32_t height, uint32_t y_stride,
                                        uint32_t rotation, bool try_harder);

// Releases a text answered by this library; null is ignored.
QORVI_EXPORT void free_qorvi_string(char *text);

#ifdef __cplusplus
}
#endif
