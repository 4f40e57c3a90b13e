#include "platform/engine/plugin_registrar.h"

namespace engine {

Plugin::~Plugin() = default;

PluginRegistrar::PluginRegistrar(std::string pluginName, BinaryMessenger *messenger)
    : m_pluginName(std::move(pluginName)), m_messenger(messenger)
{}

PluginRegistrar::~PluginRegistrar()
{
    // Plug-ins go in reverse order of arrival, as if each had been a member.
    while (!m_plugins.empty())
        m_plugins.pop_back();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin)
{
    if (plugin)
        m_plugins.push_back(std::move(plugin));
}

} // namespace engine
