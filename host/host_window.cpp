/*
 * Places a top-level window, creates the engine's controller at the window's size and embeds its
 * view. The window is shown from a next-frame callback, not by open. Closing moves the controller
 * aside for deferred release, so code running after a close must expect m_viewController to be
 * null.
 */
#include "host/host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "host/plugin_registrant.h"
#include "host/window_metrics.h"
#include "platform/engine/engine.h"
#include "platform/engine/view_controller.h"

#ifdef Q_OS_WIN
#include "host/win32/win32_theme.h"
#endif

HostWindow::HostWindow(engine::Project project) : m_project(std::move(project))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

HostWindow::~HostWindow()
{
    m_closedController.reset();
    m_viewController.reset();
}

bool HostWindow::open(const QString &title, const QPoint origin, const QSize size)
{
    // An origin outside every screen falls back to the primary one, and with no screen at all to
    // ratio 1 and 96 DPI.
    QScreen *screen = QGuiApplication::screenAt(origin);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    // Physical DPI: 96 logical at a ratio of 1.5 gives 144. A width of 1280 scaled by 144/96 is
    // 1920, and the division below brings it back to 1280 for Qt.
    const double dpi = screen ? screen->logicalDotsPerInch() * ratio : 96.0;
    const WindowRect rect =
        scaleWindowRect(origin.x(), origin.y(), size.width(), size.height(), dpi);

    setWindowTitle(title);
    // Qt places windows in device-independent pixels and applies the pixel ratio itself.
    move(static_cast<int>(rect.x / ratio), static_cast<int>(rect.y / ratio));
    resize(static_cast<int>(rect.width / ratio), static_cast<int>(rect.height / ratio));
#ifdef Q_OS_WIN
    ApplySystemTheme(reinterpret_cast<HWND>(winId()));
#endif
    // Comes after resize, since the controller takes its size from width() and height().
    return onCreated();
}

void HostWindow::setQuitWhenClosed(const bool quitWhenClosed)
{
    m_quitWhenClosed = quitWhenClosed;
}

void HostWindow::reveal()
{
    showNormal();
}

bool HostWindow::onCreated()
{
    m_viewController = std::make_unique<engine::ViewController>(width(), height(), m_project);
    engine::Engine *const engine = m_viewController->engine();
    if (!engine || !m_viewController->view())
        return false;
    RegisterAllPlugins(engine);
    attachContent(m_viewController->view());
    // The callback may outlive the window; QPointer turns null when the window is destroyed, so a
    // late frame does nothing.
    engine->setNextFrameCallback([window = QPointer<HostWindow>(this)] {
        if (window)
            window->reveal();
    });
    // A frame is then pending even if the first one came before the callback was set.
    m_viewController->forceRedraw();
    return true;
}

void HostWindow::onClosing()
{
    // A second close finds no controller and leaves the pending release alone.
    if (!m_viewController)
        return;
    m_closedController = std::move(m_viewController);
    // With this as context, the timer is dropped if the window dies first; the destructor then
    // frees the controller.
    QTimer::singleShot(0, this, [this] { m_closedController.reset(); });
}

void HostWindow::attachContent(QWidget *content)
{
    // The layout makes the content a child of this window, and the focus proxy passes on focus
    // given to the window.
    layout()->addWidget(content);
    setFocusProxy(content);
    content->setFocus();
}

bool HostWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ApplicationFontChange && m_viewController &&
        m_viewController->engine())
        m_viewController->engine()->reloadSystemFonts();
    return QWidget::event(event);
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    onClosing();
    if (m_quitWhenClosed)
        QCoreApplication::quit();
}

#ifdef Q_OS_WIN
bool HostWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    // The type is tested first because only then does message point to a MSG. The message still
    // goes on to QWidget.
    if (eventType == "windows_generic_MSG" && isColorizationChange(message))
        ApplySystemTheme(reinterpret_cast<HWND>(winId()));
    return QWidget::nativeEvent(eventType, message, result);
}
#endif
