#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/screens/registration/scene_clock.h"

class KitLabel;
class QScrollArea;
class SceneFadeText;
class SceneProgressBar;
class _Confeti;
class _Modulos;
class _Mostrador;

// The page shown while the server creates a new company. The server tells nothing of its
// progress, so the scene paces itself: 1.1 s in the first phase, then a wait in the database
// phase with a module ticked off every 2.2 s, until the wizard says the server answered; then
// 150 ms per remaining phase, the finished phase, and after 3 s (0.4 s without animations) the
// enter action, once. Removing the scene cancels everything it had pending.
class CreandoEmpresaScene final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreandoEmpresaScene)

public:
    static constexpr int kProgressPhases = 6;
    static constexpr int kFinishedPhase = 6;
    static constexpr int kFirstPhaseMs = 1100;
    static constexpr int kQuickPhaseMs = 150;
    static constexpr int kModuleMs = 2200;
    static constexpr int kMaxModuleCount = 6;
    static constexpr int kFinalMs = 3000;
    static constexpr int kFinalStillMs = 400;
    static constexpr int kFrameMs = 16;
    static constexpr int kMaxWidth = 360;

    // `enter` runs once, when the scene has played out. `clock` null: the application's clock,
    // owned by the scene.
    explicit CreandoEmpresaScene(std::function<void()> enter, SceneClock *clock = nullptr,
                                 QWidget *parent = nullptr);
    ~CreandoEmpresaScene() override;

    // The wizard's word that the server answered with success.
    void setServerDone(bool done);
    bool serverDone() const { return m_serverDone; }

    int phaseIndex() const { return m_phase; }
    int moduleCount() const { return m_moduleCount; }
    // 7 once the server answered or past the database phase, else the module count.
    int modulesDone() const;
    // The database phase while the server has not answered: the loops run.
    bool _construyendo() const;
    // The platform asks for no animations.
    static bool _sinAnimaciones();

    static QString phaseText(int phase);
    QString title() const;
    QString phaseText() const { return phaseText(m_phase); }
    QString stepText() const;
    // What the progress bar goes to: the phase (at most 6) over 6.
    double progressTarget() const;

    // For tests and pictures.
    SceneClock &clock() const { return *m_clock; }
    bool phaseTimerActive() const { return m_phaseTimer.isActive(); }
    bool moduleTimerActive() const { return m_moduleTimer.isActive(); }
    bool framesRunning() const { return m_frames.isActive(); }
    bool loopsRunning() const;
    bool confettiBursting() const;
    int enterRuns() const { return m_enterRuns; }
    _Mostrador *drawing() const { return m_mostrador; }
    _Modulos *modules() const { return m_modulos; }
    SceneProgressBar *progressBar() const { return m_progress; }
    KitLabel *stepLabel() const { return m_step; }

signals:
    void phaseChanged(int phase);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _programar();
    void _programarModulo();
    void enter();
    // Shows the state: drawing, texts, modules, progress, counter; announces the phase.
    void refresh();
    void startFrames();
    void frame();
    void placeConfetti();

    std::function<void()> m_enter;
    QPointer<SceneClock> m_clock;
    bool m_ownsClock = false;
    int m_phase = 0;
    int m_moduleCount = 0;
    bool m_serverDone = false;
    int m_enterRuns = 0;
    SceneTimer m_phaseTimer;
    SceneTimer m_moduleTimer;
    SceneTimer m_frames;

    QScrollArea *m_scroll = nullptr;
    _Mostrador *m_mostrador = nullptr;
    SceneFadeText *m_title = nullptr;
    SceneFadeText *m_text = nullptr;
    _Modulos *m_modulos = nullptr;
    SceneProgressBar *m_progress = nullptr;
    KitLabel *m_step = nullptr;
    _Confeti *m_confeti = nullptr;
};
