#pragma once

#include <functional>
#include <optional>

#include "app/widgets/common/kit_surface.h"

class KitIconView;
class KitLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

// The update banner's floating card: state icon and text, an action, a close button and the
// line under the row (the error text or the progress bar).
class AppUpdateCard final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUpdateCard)

public:
    enum class State { downloading, ready, error };

    explicit AppUpdateCard(QWidget *parent = nullptr);

    void show(State state, const QString &version, std::optional<int> progress,
              const QString &error);

    QString rowText() const;
    QPushButton *actionButton() const { return m_action; }
    QToolButton *closeButton() const { return m_close; }
    QProgressBar *progressBar() const { return m_bar; }
    KitLabel *errorLabel() const { return m_errorText; }

signals:
    void actionPressed();
    void closePressed();

private:
    KitIconView *m_icon;
    KitLabel *m_text;
    QPushButton *m_action;
    QToolButton *m_close;
    QProgressBar *m_bar;
    KitLabel *m_errorText;
};
