/*
 * Runs an engine and places the root widget it returns in a container widget, which is then handed
 * to the engine as its view.
 */
#include "platform/engine/view_controller.h"

#include <QVBoxLayout>
#include <QWidget>

#include "platform/engine/engine.h"

namespace engine {

ViewController::ViewController(const int width, const int height, const Project &project)
    : m_engine(std::make_unique<Engine>(project))
{
    QWidget *root = m_engine->run();
    if (!root) {
        m_engine.reset();
        return;
    }
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("engineView"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(root);
    m_view->setFocusProxy(root);
    m_view->resize(width, height);
    m_engine->setView(m_view);
}

// The view pointer is a QPointer, so it is null here if a parent widget has already deleted the
// view, and the delete then does nothing.
ViewController::~ViewController()
{
    // The application's widgets go while its engine, messenger and plug-ins still exist.
    delete m_view.data();
    m_engine.reset();
}

void ViewController::forceRedraw()
{
    if (m_engine)
        m_engine->scheduleFrame();
}

} // namespace engine
