#pragma once

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QVariant>
#include <QWidget>

class QVariantAnimation;

// A modal layer inside the window: a barrier over the page and one panel, answered once with
// the value it closed with (an invalid QVariant when dismissed). Dialogs and sheets are made of
// it, so nothing runs a nested event loop.
class AppOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppOverlay)

public:
    enum class Placement { center, rightPanel, bottomSheet, leftDrawer, fullScreen };

    // Covers the window of `context`. The panel is placed and animated by `placement`.
    AppOverlay(QWidget *context, Placement placement, int transitionMs);
    ~AppOverlay() override;

    // The panel the overlay shows; owned by the overlay.
    void setPanel(QWidget *panel);
    QWidget *panel() const { return m_panel; }
    Placement placement() const { return m_placement; }

    void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }
    void setBarrierLabel(const QString &label);
    // The tallest a bottom sheet may be, as a share of the window's height (0.9 unless set).
    void setSheetMaxFraction(double fraction) { m_sheetMaxFraction = fraction; }

    // Closes with `value` (an invalid value is a dismissal); later calls do nothing.
    void finish(const QVariant &value = {});
    bool isFinished() const { return m_finished; }

    // Shows the overlay and waits for its answer.
    QCoro::Task<QVariant> open();

    // The overlays open in the window of `context`, topmost last.
    static QList<AppOverlay *> openIn(const QWidget *context);

    // The widget whose surroundings `widget` belongs to when looking up what its page offers
    // (navigator, state, sources): an overlay's opener, any other widget's parent. The overlay
    // sits on the window, which may lie above the root that installed them.
    static QWidget *scopeParent(const QWidget *widget);

signals:
    void finished(const QVariant &value);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect panelRect(double progress) const;
    void layoutPanel();
    void animateTo(double target, std::function<void()> done);

    Placement m_placement;
    int m_transitionMs;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_context;
    QWidget *m_panel = nullptr;
    bool m_barrierDismissible = true;
    double m_sheetMaxFraction = 0.9;
    bool m_finished = false;
    double m_progress = 0;
    int m_dragOffset = 0;
    std::optional<QPoint> m_dragStart;
    QVariantAnimation *m_animation;
    std::shared_ptr<QPromise<QVariant>> m_promise;
};
