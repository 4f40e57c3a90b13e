#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QLibrary>
#include <QObject>
#include <QPointer>

#include "platform/engine/binary_messenger.h"
#include "platform/engine/project.h"

class QWidget;

namespace engine {

class PluginRegistrar;

// Runs the compiled application: loads app.so, calls its entry for the root view, produces
// frames of that view and keeps the messenger and the plug-in registrars.
class Engine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Engine)

public:
    explicit Engine(Project project, QObject *parent = nullptr);
    ~Engine() override;

    // The application's root view, owned by the caller; null when app.so cannot be loaded or
    // its entry gives no view.
    QWidget *run();
    bool isRunning() const { return m_running; }

    BinaryMessenger *messenger() { return &m_messenger; }
    // One registrar per plug-in name, kept until the engine stops; null when not running.
    PluginRegistrar *registrarForPlugin(const std::string &pluginName);

    // The view whose frames the engine produces.
    void setView(QWidget *view);
    // Called once after the next frame has been produced, then dropped.
    void setNextFrameCallback(std::function<void()> callback);
    // Produces a frame on the next turn of the event loop, even while the view is hidden.
    void scheduleFrame();
    void reloadSystemFonts();

private:
    void produceFrame();

    Project m_project;
    QLibrary m_library;
    std::vector<QByteArray> m_arguments;
    std::vector<const char *> m_argv;
    QByteArray m_dataPath;
    bool m_running = false;
    bool m_framePending = false;
    QPointer<QWidget> m_view;
    std::function<void()> m_nextFrameCallback;
    // Declared after the messenger so that the plug-ins go before it.
    BinaryMessenger m_messenger;
    std::map<std::string, std::unique_ptr<PluginRegistrar>> m_registrars;
};

} // namespace engine
