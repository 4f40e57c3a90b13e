#pragma once

#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/kit_surface.h"

class QPushButton;

// The content of a confirmation: optional icon, title, message, extra content and note, then
// the cancel and confirm buttons.
class AppConfirmDialog final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppConfirmDialog)

public:
    AppConfirmDialog(AppOverlay &overlay, const QString &title, const QString &message,
                     const QString &confirmLabel, const AppConfirmOptions &options);

    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Null when no icon is shown.
    QWidget *iconView() const { return m_icon; }

private:
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_icon = nullptr;
};
