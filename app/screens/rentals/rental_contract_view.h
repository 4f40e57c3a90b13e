#pragma once

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "app/screens/rentals/rental_stage_strip.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_scaffold.h"

class QVBoxLayout;
class RentalFormScreen;
class RentalPart;
class RentalProgressBar;

// A contract the server has: its folio and status in the header with "Contrato PDF" and, while
// it is active, "Cancelar renta"; the stages (or the cancelled note), what is still due, the
// sections, and a bottom bar with the action its status allows. It holds no state.
class RentalContractView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalContractView)

public:
    explicit RentalContractView(RentalFormScreen &screen, QWidget *parent = nullptr);

    void refresh();

    AppScaffold *scaffold() const { return m_scaffold; }
    RentalStageStrip *stages() const { return m_stages; }
    AppAlert *cancelledAlert() const { return m_cancelled; }
    AppAlert *pendingAlert() const { return m_pending; }
    // The sentence of a contract whose amounts did not read; null otherwise.
    AppAlert *unreadableAlert() const { return m_unreadable; }
    QPushButton *pendingButton() const { return m_pendingButton; }
    RentalProgressBar *busyBar() const { return m_busy; }
    // The bar's buttons, left to right; empty when the bar is absent.
    QList<QPushButton *> barButtons() const { return m_buttons; }
    QPushButton *barButton(const QString &text) const;
    bool hasBar() const { return !m_buttons.isEmpty(); }
    // The header actions' labels and whether each is enabled.
    QList<std::pair<QString, bool>> headerActions() const { return m_actions; }
    // Runs the header action with that label, as its button does; false when absent or
    // disabled.
    bool triggerHeaderAction(const QString &label);
    template <class T> T *part() const
    {
        for (RentalPart *p : m_parts) {
            if (auto *found = qobject_cast<T *>(p))
                return found;
        }
        return nullptr;
    }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildFrame();
    void rebuildStatus();
    void rebuildBar();

    RentalFormScreen &m_screen;
    QVBoxLayout *m_layout;
    QVBoxLayout *m_pageColumn = nullptr;
    QWidget *m_body;
    QWidget *m_bar;
    QPointer<AppScaffold> m_scaffold;
    RentalProgressBar *m_busy;
    QVBoxLayout *m_status;
    QPointer<RentalStageStrip> m_stages;
    QPointer<AppAlert> m_cancelled;
    QPointer<AppAlert> m_pending;
    QPointer<AppAlert> m_unreadable;
    QPointer<QPushButton> m_pendingButton;
    QList<RentalPart *> m_parts;
    QList<QPushButton *> m_buttons;
    QList<std::pair<QString, bool>> m_actions;
    QString m_frameShape;
    QString m_statusShape;
    QString m_barShape;
};
