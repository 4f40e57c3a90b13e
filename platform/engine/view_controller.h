#pragma once

#include <memory>

#include <QPointer>

#include "platform/engine/project.h"

class QWidget;

namespace engine {

class Engine;

// Starts an engine for the project and holds the view it draws into. Destroying the controller
// destroys the view and then stops the engine.
class ViewController final
{
public:
    // Width and height in the window's (device-independent) pixels: Qt applies the DPI itself.
    ViewController(int width, int height, const Project &project);
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;
    ~ViewController();

    // Both null when the application could not be started.
    Engine *engine() const { return m_engine.get(); }
    QWidget *view() const { return m_view; }

    void forceRedraw();

private:
    std::unique_ptr<Engine> m_engine;
    QPointer<QWidget> m_view;
};

} // namespace engine
