/*
 * Starts the process: collects the arguments, creates the Qt application, hands a project to the
 * main window and runs the event loop until the window's close quits it.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>

#include "host/host_window.h"
#include "platform/engine/project.h"

#ifdef Q_OS_WIN
#include "host/win32/win32_arguments.h"
#include "host/win32/win32_startup.h"
#else
#include "host/entrypoint_arguments.h"
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    AttachParentOrDebugConsole();
    EnterSingleThreadedApartment();
#endif
    // Taken before Qt removes the options it understands from argv.
#ifdef Q_OS_WIN
    std::vector<std::string> arguments = CollectEntrypointArguments();
#else
    std::vector<std::string> arguments = CollectEntrypointArguments(argc, argv);
#endif
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION_TEXT));
    // The window decides when the process ends: it quits when it is closed.
    QApplication::setQuitOnLastWindowClosed(false);

    engine::Project project(QStringLiteral("data"));
    // Must precede the window, whose constructor takes the project by value and would miss later
    // changes.
    project.setEntrypointArguments(std::move(arguments));

    auto window = std::make_unique<HostWindow>(project);
    // A window that cannot open ends the process with exit code 1, before the event loop starts.
    if (!window->open(QStringLiteral("Velmora"), QPoint(10, 10), QSize(1280, 720)))
        return 1;
    window->setQuitWhenClosed(true);
    QApplication::exec();

#ifdef Q_OS_WIN
    LeaveApartment();
#endif
    // Widgets must be destroyed while the QApplication still exists.
    window.reset();
    return 0;
}
