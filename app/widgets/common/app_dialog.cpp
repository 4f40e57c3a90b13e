/*
 * Opens modal dialogs as coroutines: showAppDialog puts the builder's widget in an overlay and
 * waits for the value it closes with, and showAppConfirmDialog asks its question through it.
 */
#include "app/widgets/common/app_dialog.h"

#include <QPointer>

#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_overlay.h"

QString appConfirmStyleText(const AppConfirmStyle style)
{
    // Indexed by the enum's value, so the order must stay that of AppConfirmStyle.
    static const char *const names[] = {"info", "warning", "danger"};
    return QStringLiteral("AppConfirmStyle.") + QLatin1String(names[int(style)]);
}

QCoro::Task<QVariant> showAppDialog(QWidget *context,
                                    std::function<QWidget *(AppOverlay &overlay)> builder,
                                    const bool useSafeArea)
{
    Q_UNUSED(useSafeArea) // a desktop window has no system insets to keep clear of
    auto *overlay = new AppOverlay(context, AppOverlay::Placement::center, 150);
    overlay->setBarrierLabel(QStringLiteral("Dismiss"));
    overlay->setPanel(builder(*overlay));
    QCoro::Task<QVariant> opened = overlay->open();
    const QVariant value = co_await std::move(opened);
    co_return QVariant(value);
}

QCoro::Task<bool> showAppConfirmDialog(QWidget *context, const QString &title,
                                       const QString &message, const QString &confirmLabel,
                                       AppConfirmOptions options)
{
    // The lambda captures by reference; that holds because showAppDialog calls the builder before
    // its first co_await, while the caller's strings still exist.
    QCoro::Task<QVariant> asked = showAppDialog(context, [&](AppOverlay &overlay) -> QWidget * {
        return new AppConfirmDialog(overlay, title, message, confirmLabel, options);
    });
    // A dismissal arrives as an invalid value and so counts as a no.
    const QVariant answer = co_await std::move(asked);
    co_return bool(answer.isValid() && answer.toBool());
}
