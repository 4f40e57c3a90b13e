#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QVariant>

#include "app/widgets/common/app_icons.h"

class AppFlag;
class AppOverlay;
class QWidget;

enum class AppConfirmStyle { info, warning, danger };

// "AppConfirmStyle.info" …
QString appConfirmStyleText(AppConfirmStyle style);

// Opens a modal dialog over the window of `context`; `builder` makes its content and closes it
// through the overlay it is given. Answers the value it closed with, or an invalid value when it
// was dismissed (barrier, Escape).
QCoro::Task<QVariant> showAppDialog(QWidget *context,
                                    std::function<QWidget *(AppOverlay &overlay)> builder,
                                    bool useSafeArea = true);

struct AppConfirmOptions
{
    QString cancelLabel = QStringLiteral("Cancelar");
    // Extra content under the message; owned by the dialog.
    QWidget *child = nullptr;
    // Enables the confirm button while true; owned by the caller.
    AppFlag *confirmable = nullptr;
    std::optional<AppIconName> icon;
    QString note;
    AppConfirmStyle style = AppConfirmStyle::info;
};

// A yes-or-no question: true only when the confirm button was pressed.
QCoro::Task<bool> showAppConfirmDialog(QWidget *context, const QString &title,
                                       const QString &message, const QString &confirmLabel,
                                       AppConfirmOptions options = {});
