#pragma once

#include "platform/engine/plugin_registrar.h"

#if defined(_WIN32)
#if defined(KESTRO_BARCODE_PLUGIN_BUILDING)
#define KESTRO_BARCODE_PLUGIN_EXPORT __declspec(dllexport)
#else
#define KESTRO_BARCODE_PLUGIN_EXPORT __declspec(dllimport)
#endif
#else
#define KESTRO_BARCODE_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// The library's one export: the host calls it once with the registrar named
// "KestroBarcodePlugin".
KESTRO_BARCODE_PLUGIN_EXPORT void
KestroBarcodePluginRegisterWithRegistrar(VelmoraPluginRegistrarRef registrar);
}
