#include "host/plugin_registrant.h"

#include "platform/engine/engine.h"
#include "plugin/kestro_barcode_scanner_plugin.h"

namespace {

// The application reaches the camera, connectivity, files, secure storage, the database,
// permissions, printing, sharing and URLs through its own platform layer, and never calls the
// cloud-services core, so these plug-ins have no channel to install.
void registerWithoutChannel(VelmoraPluginRegistrarRef /*registrar*/) {}

struct PluginEntry
{
    const char *registrarName;
    void (*registerWithRegistrar)(VelmoraPluginRegistrarRef);
};

constexpr PluginEntry kPlugins[] = {
    {"CameraPlugin", registerWithoutChannel},
    {"ConnectivityPlugin", registerWithoutChannel},
    {"FileSelectorPlugin", registerWithoutChannel},
    {"CloudServicesCorePlugin", registerWithoutChannel},
    {"SecureStoragePlugin", registerWithoutChannel},
    {"DatabaseLibrariesPlugin", registerWithoutChannel},
    {"PermissionHandlerPlugin", registerWithoutChannel},
    {"ThermalPrinterPlugin", registerWithoutChannel},
    {"SharePlugin", registerWithoutChannel},
    {"UrlLauncherPlugin", registerWithoutChannel},
    {"KestroBarcodePlugin", KestroBarcodePluginRegisterWithRegistrar},
};

} // namespace

void RegisterAllPlugins(engine::Engine *engine)
{
    for (const PluginEntry &plugin : kPlugins)
        plugin.registerWithRegistrar(engine->registrarForPlugin(plugin.registrarName));
}
