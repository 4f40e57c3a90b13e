#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class BinaryMessenger;

// Base of every native plug-in; the registrar owns the plug-ins handed to it.
class Plugin
{
public:
    Plugin() = default;
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;
    virtual ~Plugin();
};

// What a plug-in gets at registration: the engine's messenger and a place to leave itself.
class PluginRegistrar final
{
public:
    PluginRegistrar(std::string pluginName, BinaryMessenger *messenger);
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;
    ~PluginRegistrar();

    const std::string &pluginName() const { return m_pluginName; }
    BinaryMessenger *messenger() const { return m_messenger; }

    // The plug-in lives until the registrar is destroyed.
    void addPlugin(std::unique_ptr<Plugin> plugin);
    std::size_t pluginCount() const { return m_plugins.size(); }

private:
    std::string m_pluginName;
    BinaryMessenger *m_messenger = nullptr;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

} // namespace engine

// The handle the engine hands to a plug-in library's C registration function.
using VelmoraPluginRegistrarRef = engine::PluginRegistrar *;
