#pragma once

#include <memory>

#include "platform/engine/plugin_registrar.h"

namespace engine {
struct MethodCall;
class MethodResult;
} // namespace engine

// Answers the "kestro_barcode_scanner" channel with fixed replies; holds no state.
class KestroBarcodePlugin final : public engine::Plugin
{
public:
    static void Register(engine::PluginRegistrar *registrar);

    // Static, so the handler left with the messenger never points at a destroyed plug-in.
    static void OnMethodCall(const engine::MethodCall &call,
                             std::unique_ptr<engine::MethodResult> result);

    KestroBarcodePlugin() = default;
    ~KestroBarcodePlugin() override;
};
