/*
 * Passes the path to the service's openWebAdmin() and shows any message it returns as an error
 * snack bar, provided the context widget is still visible.
 */
#include "app/widgets/common/web_admin_link.h"

#include <QDesktopServices>
#include <QPointer>
#include <QWidget>

#include "app/widgets/common/app_snack.h"

void openWebAdmin(QWidget *context, const QString &path, const UrlOpener &opener)
{
    // Becomes null if the widget is destroyed while the opener runs.
    const QPointer<QWidget> screen(context);
    const std::optional<QString> message = openWebAdmin(
        path, opener ? opener : [](const QUrl &url) { return QDesktopServices::openUrl(url); });
    if (message && screen && screen->isVisible())
        showAppSnack(screen, *message, AppSnackKind::error);
}
