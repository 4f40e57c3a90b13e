#include "app/services/ticket_logo.h"

#include <QFileInfo>

#include "platform/preferences/preferences.h"

namespace {

// Touched on the UI thread only.
std::optional<QString> &storedPath()
{
    static std::optional<QString> path;
    return path;
}

} // namespace

QCoro::Task<void> TicketLogo::load(const Preferences &preferences)
{
    const std::optional<QString> path = preferences.getString(kPathKey);
    if (path && !path->isEmpty() && QFileInfo(*path).isFile())
        storedPath() = *path;
    else
        storedPath().reset();
    co_return;
}

const std::optional<QString> &TicketLogo::currentPath()
{
    return storedPath();
}
