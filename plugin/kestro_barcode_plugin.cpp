/*
 * Hooks a static handler to the barcode channel and answers its three known methods with
 * constants; another method name gets notImplemented. The plug-in object handed to the registrar
 * takes no part in answering.
 */
#include "plugin/kestro_barcode_plugin.h"

#include "platform/engine/method_channel.h"

KestroBarcodePlugin::~KestroBarcodePlugin() = default;

void KestroBarcodePlugin::Register(engine::PluginRegistrar *registrar)
{
    const engine::MethodChannel channel(registrar->messenger(), "kestro_barcode_scanner");
    auto plugin = std::make_unique<KestroBarcodePlugin>();
    // The channel object is a local that ends with Register, so the handler depends on neither it
    // nor the plug-in.
    channel.setMethodCallHandler(&KestroBarcodePlugin::OnMethodCall);
    registrar->addPlugin(std::move(plugin));
}

void KestroBarcodePlugin::OnMethodCall(const engine::MethodCall &call,
                                       std::unique_ptr<engine::MethodResult> result)
{
    // Arguments are never read: the answers are fixed.
    if (call.method == "getPlatformVersion")
        result->success(engine::EncodableValue("Windows "));
    else if (call.method == "isNativeLibraryAvailable")
        result->success(engine::EncodableValue(true));
    else if (call.method == "detectBarcode")
        result->success(engine::EncodableValue(true));
    else
        result->notImplemented();
}
