#pragma once

#include <functional>

#include <QCoro/QCoroTask>
#include <QVariant>

#include "app/widgets/common/kit_surface.h"

class AppOverlay;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

struct EntitySheetOptions
{
    // A bottom bar of the caller's own buttons; owned by the sheet.
    std::function<QWidget *(AppOverlay &overlay)> actions;
    QString description;
    bool destructive = false;
    // A form: leaving it once a field differs from how it opened asks "Descartar cambios".
    bool guardFields = false;
    // The primary action: true closes the sheet with true, false keeps it open.
    std::function<QCoro::Task<bool>()> onPrimary;
    // With a label the sheet has a bar with "Cancelar" and the primary button.
    QString primaryLabel;
};

// The record panel: a side panel from 600 px wide, a bottom sheet below. Answers the value it
// closed with, or an invalid value when dismissed.
QCoro::Task<QVariant> showEntitySheet(QWidget *context, const QString &title,
                                      std::function<QWidget *(AppOverlay &overlay)> content,
                                      EntitySheetOptions options = {});

// The body of the record panel.
class EntitySheetBody final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntitySheetBody)

public:
    EntitySheetBody(AppOverlay &overlay, bool compact, const QString &title,
                    std::function<QWidget *(AppOverlay &overlay)> content,
                    const EntitySheetOptions &options);

    bool busy() const { return m_busy; }
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Wide form only.
    QWidget *closeButton() const { return m_close; }
    // Compact form only.
    QWidget *handle() const { return m_handle; }
    QWidget *content() const { return m_content; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QCoro::Task<void> primary();
    void setBusy(bool busy);
    QWidget *bottomBar(QWidget *inner);

    AppOverlay &m_overlay;
    bool m_compact;
    std::function<QCoro::Task<bool>()> m_onPrimary;
    QString m_primaryLabel;
    bool m_busy = false;
    QPushButton *m_primary = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_close = nullptr;
    QWidget *m_handle = nullptr;
    QWidget *m_content = nullptr;
};
