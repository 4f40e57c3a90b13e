#pragma once

#include <memory>

#include <QWidget>

#include "platform/engine/project.h"

namespace engine {
class ViewController;
}

// The one main window: it holds the engine's view, registers the plug-ins and stays hidden
// until the application's first frame exists.
class HostWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostWindow)

public:
    explicit HostWindow(engine::Project project);
    ~HostWindow() override;

    // Origin and size in logical pixels (96 DPI units). False when the application cannot run.
    bool open(const QString &title, QPoint origin, QSize size);
    void setQuitWhenClosed(bool quitWhenClosed);
    void reveal();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

private:
    bool onCreated();
    void onClosing();
    void attachContent(QWidget *content);

    engine::Project m_project;
    std::unique_ptr<engine::ViewController> m_viewController;
    // A closed window's controller waits for the next turn of the loop: the close may come
    // from inside the application's own widgets.
    std::unique_ptr<engine::ViewController> m_closedController;
    bool m_quitWhenClosed = false;
};
