/*
 * Loads the application library, builds its root view and produces frames on demand. run() comes
 * first, since registrars are given out only while the engine is running. The host then passes a
 * view to setView(), and scheduleFrame() leads through the event loop to produceFrame(), which
 * draws and then fires the one-time callback.
 */
#include "platform/engine/engine.h"

#include <cstdio>
#include <exception>
#include <utility>

#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include "platform/engine/app_entry.h"
#include "platform/engine/plugin_registrar.h"

Q_LOGGING_CATEGORY(lcEngine, "velmora.engine", QtWarningMsg)

namespace engine {

Engine::Engine(Project project, QObject *parent) : QObject(parent), m_project(std::move(project)) {}

Engine::~Engine()
{
    // Plug-ins may still refer to the messenger, so they go first.
    m_registrars.clear();
}

QWidget *Engine::run()
{
    // A second call while running must not build another root view or disturb the pointers already
    // handed out.
    if (m_running)
        return nullptr;
    m_library.setFileName(m_project.applicationLibraryPath());
    if (!m_library.load()) {
        qWarning("[engine] cannot load the application: %s", qPrintable(m_library.errorString()));
        return nullptr;
    }
    const auto entry =
        reinterpret_cast<VelmoraAppEntryFn>(m_library.resolve(VELMORA_APP_ENTRY_SYMBOL));
    if (!entry) {
        qWarning("[engine] the application has no entry %s", VELMORA_APP_ENTRY_SYMBOL);
        return nullptr;
    }

    // The texts live as long as the engine: the application may keep the pointers.
    for (const std::string &argument : m_project.entrypointArguments())
        m_arguments.emplace_back(argument.data(), static_cast<qsizetype>(argument.size()));
    for (const QByteArray &argument : m_arguments)
        m_argv.push_back(argument.constData());
    // As with main(), the array ends in a null that argc does not count: two arguments give argc 2
    // and three entries.
    m_argv.push_back(nullptr);
    m_dataPath = m_project.dataPath().toUtf8();

    VelmoraAppContext context;
    context.argc = static_cast<int>(m_arguments.size());
    context.argv = m_argv.data();
    context.messenger = &m_messenger;
    context.dataPath = m_dataPath.constData();

    // Set before the entry runs, so that registrarForPlugin() already works for calls made from
    // inside it.
    m_running = true;
    QWidget *root = nullptr;
    // Exceptions from the entry stop here and count as no view, so the caller has only null to
    // check.
    try {
        root = entry(&context);
    } catch (const std::exception &error) {
        qWarning("[engine] the application's entry failed: %s", error.what());
    } catch (...) {
        qWarning("[engine] the application's entry failed");
    }
    if (!root)
        m_running = false;
    return root;
}

PluginRegistrar *Engine::registrarForPlugin(const std::string &pluginName)
{
    if (!m_running) {
        std::fprintf(stderr, "[engine] no registrar for %s: the engine is not running\n",
                     pluginName.c_str());
        return nullptr;
    }
    // The lookup creates an empty slot for a new name, which is filled at once; later calls with
    // that name get the same registrar.
    auto &registrar = m_registrars[pluginName];
    if (!registrar) {
        registrar = std::make_unique<PluginRegistrar>(pluginName, &m_messenger);
        qCDebug(lcEngine, "registrar for %s", pluginName.c_str());
    }
    return registrar.get();
}

void Engine::setView(QWidget *view)
{
    // Held in a QPointer, which turns null when the widget is destroyed; the view is not owned
    // here.
    m_view = view;
}

void Engine::setNextFrameCallback(std::function<void()> callback)
{
    m_nextFrameCallback = std::move(callback);
}

void Engine::scheduleFrame()
{
    // Requests made before the frame is drawn merge into one. With `this` as context, the timer
    // does not fire once the engine is gone.
    if (m_framePending)
        return;
    m_framePending = true;
    QTimer::singleShot(0, this, &Engine::produceFrame);
}

void Engine::produceFrame()
{
    // Cleared before drawing, so that painting or the callback can ask for another frame.
    m_framePending = false;
    // Without a view the callback stays in place and waits for a later frame that is really drawn.
    if (!m_view)
        return;
    // A hidden view is rendered off screen, so the first frame exists before the window shows.
    if (m_view->isVisible())
        m_view->repaint();
    else
        static_cast<void>(m_view->grab());
    // Taken out before it is called, so it runs once and may install its own successor without
    // that one being erased.
    if (auto callback = std::exchange(m_nextFrameCallback, nullptr))
        callback();
}

void Engine::reloadSystemFonts()
{
    // Qt resolves the fonts again by itself; the view only needs a new layout and frame.
    if (!m_view)
        return;
    m_view->updateGeometry();
    scheduleFrame();
}

} // namespace engine
