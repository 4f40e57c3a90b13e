/*
 * Forwards the exported C entry point to KestroBarcodePlugin::Register; a null registrar is
 * ignored.
 */
#include "plugin/kestro_barcode_scanner_plugin.h"

#include "plugin/kestro_barcode_plugin.h"

void KestroBarcodePluginRegisterWithRegistrar(VelmoraPluginRegistrarRef registrar)
{
    if (registrar)
        KestroBarcodePlugin::Register(registrar);
}
