#include "app/widgets/common/web_admin_link.h"

#include <QDesktopServices>
#include <QPointer>
#include <QWidget>

#include "app/services/web_admin.h"
#include "app/widgets/common/app_snack.h"

void openWebAdmin(QWidget *context, const QString &path)
{
    const QPointer<QWidget> screen(context);
    const std::optional<QString> message =
        openWebAdmin(path, [](const QUrl &url) { return QDesktopServices::openUrl(url); });
    if (message && screen && screen->isVisible())
        showAppSnack(screen, *message, AppSnackKind::error);
}
