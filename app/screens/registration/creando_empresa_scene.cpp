/*
 * Shows the setup of a new business as a row of phases, moved on by timers and held at the
 * database phase until setServerDone(true). _programar() waits out each phase, _programarModulo()
 * counts modules during the database phase, and refresh() pushes the resulting state into the
 * widgets. A separate frame timer ticks the animations and stops once nothing moves. The finished
 * phase ends in enter(), which runs the given action at most once.
 */
#include "app/screens/registration/creando_empresa_scene.h"

#include <algorithm>
#include <array>

#include <QAccessible>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/screens/registration/mostrador.h"
#include "app/screens/registration/scene_widgets.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/kit_label.h"

namespace {

// Indexed by phase, so the order matters; phaseText() clamps to 0..6 and has to change along with
// the number of texts.
const std::array<const char *, 7> kPhaseTexts = {
    "Registrando tu empresa...",
    "Creando la base de datos de tu negocio. Es lo que más tarda: no cierres la app.",
    "Creando tu usuario administrador...",
    "Cargando las unidades de medida...",
    "Preparando tus métodos de pago...",
    "Creando tus categorías de gasto...",
    "Todo quedó instalado. Abriendo las puertas...",
};

// The confetti bursts from this point of the drawing.
const QPointF kConfettiOrigin(160, 64);

} // namespace

CreandoEmpresaScene::CreandoEmpresaScene(std::function<void()> enter, SceneClock *clock,
                                         QWidget *parent)
    : QWidget(parent), m_enter(std::move(enter)), m_clock(clock)
{
    setObjectName(QStringLiteral("CreandoEmpresaScene"));
    // A clock passed in must stay alive as long as the scene, whose timers and child widgets keep
    // using it.
    if (!m_clock) {
        m_clock = new QtSceneClock(this);
        m_ownsClock = true;
    }
    SceneClock &sceneClock = *m_clock;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *centred = new QVBoxLayout(content);
    centred->setContentsMargins(24, 24, 24, 24);
    centred->setSpacing(0);
    centred->addStretch(1);
    auto *across = new QHBoxLayout;
    across->setSpacing(0);
    across->addStretch(1);
    auto *column = new QWidget(content);
    column->setMaximumWidth(kMaxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretch 1000 against 1 gives the column nearly all the width up to its maximum; beyond that
    // the side stretches share the rest and keep it centred.
    across->addWidget(column, 1000);
    across->addStretch(1);
    centred->addLayout(across);
    centred->addStretch(1);

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_mostrador = new _Mostrador(sceneClock, column);
    layout->addWidget(m_mostrador);
    layout->addSpacing(16);
    m_title = new SceneFadeText(sceneClock, &AppTextTheme::headlineSmall, &AppColors::foreground, 0,
                                column);
    layout->addWidget(m_title);
    layout->addSpacing(4);
    m_text = new SceneFadeText(sceneClock, &AppTextTheme::bodyMedium, &AppColors::mutedForeground,
                               44, column);
    layout->addWidget(m_text);
    layout->addSpacing(12);
    m_modulos = new _Modulos(sceneClock, column);
    layout->addWidget(m_modulos);
    layout->addSpacing(16);
    m_progress = new SceneProgressBar(sceneClock, column);
    layout->addWidget(m_progress);
    layout->addSpacing(4);
    m_step = new KitLabel(QString(), &AppTextTheme::bodySmall, &AppColors::mutedForeground, column);
    m_step->setTabular(true);
    m_step->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_step);
    m_scroll->setWidget(content);

    // A child of the scene outside its layouts, so it can cover everything but needs its geometry
    // set by hand. Scrolling moves the drawing beneath it, hence the scroll bar connection.
    m_confeti = new _Confeti(sceneClock, this);
    m_confeti->setGeometry(rect());
    m_confeti->raise();
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CreandoEmpresaScene::placeConfetti);

    // Needs every widget above to exist, as it writes to all of them.
    refresh();
    _programar();
}

CreandoEmpresaScene::~CreandoEmpresaScene()
{
    // Nothing fires once the scene is gone: no phase step, no module tick, no enter action.
    m_phaseTimer.cancel();
    m_moduleTimer.cancel();
    m_frames.cancel();
}

bool CreandoEmpresaScene::_sinAnimaciones()
{
    return AppTransitions::animationsDisabled();
}

bool CreandoEmpresaScene::_construyendo() const
{
    return m_phase == 1 && !m_serverDone;
}

// The ticked count shows just while the server is pending in the first two phases; its answer
// completes all modules at once, however few ticks have passed.
int CreandoEmpresaScene::modulesDone() const
{
    return m_serverDone || m_phase > 1 ? _Modulos::kCount : m_moduleCount;
}

QString CreandoEmpresaScene::phaseText(const int phase)
{
    return QString::fromUtf8(kPhaseTexts.at(static_cast<std::size_t>(std::clamp(phase, 0, 6))));
}

QString CreandoEmpresaScene::title() const
{
    return m_phase >= kFinishedPhase ? QStringLiteral("¡Tu negocio está listo!")
                                     : QStringLiteral("Armando tu punto de venta");
}

QString CreandoEmpresaScene::stepText() const
{
    if (m_phase >= kFinishedPhase)
        return QStringLiteral("Listo");
    return QStringLiteral("Paso %1 de %2").arg(m_phase + 1).arg(kProgressPhases);
}

// Counts phases already completed, so phase 0 gives 0.0, and the minimum holds the bar at 1.0 from
// kProgressPhases on.
double CreandoEmpresaScene::progressTarget() const
{
    return static_cast<double>(std::min(m_phase, kProgressPhases)) / kProgressPhases;
}

bool CreandoEmpresaScene::loopsRunning() const
{
    return m_mostrador->looping();
}

bool CreandoEmpresaScene::confettiBursting() const
{
    return m_confeti->bursting();
}

// A repeated value is ignored because rescheduling would restart the current wait from zero. A
// change to true swaps that wait for the quick one and also releases the database phase, which has
// no timer of its own.
void CreandoEmpresaScene::setServerDone(const bool done)
{
    if (done == m_serverDone)
        return;
    m_serverDone = done;
    refresh();
    _programar();
}

// Schedules the end of the current phase; each expiry advances one phase and calls this again.
// Cancelling first keeps a single wait pending. Without the server's answer, phase 0 waits
// kFirstPhaseMs and phase 1 returns without a timer.
void CreandoEmpresaScene::_programar()
{
    m_phaseTimer.cancel();
    if (m_phase < kFinishedPhase) {
        _programarModulo();
        int wait = 0;
        if (m_serverDone)
            wait = kQuickPhaseMs;
        else if (m_phase == 0)
            wait = kFirstPhaseMs;
        if (wait == 0)
            return; // the database phase waits for the server
        m_phaseTimer.start(*m_clock, wait, [this] {
            ++m_phase;
            refresh();
            // Sent after refresh(), so a slot sees widgets that match the new phase. A directly
            // connected slot must not delete the scene, since _programar() still runs on it.
            emit phaseChanged(m_phase);
            _programar();
        });
        return;
    }
    // The finished phase: a medium haptic impact where the device has one (a desktop has
    // none), then the pause before entering.
    m_moduleTimer.cancel();
    m_phaseTimer.start(*m_clock, _sinAnimaciones() ? kFinalStillMs : kFinalMs, [this] { enter(); });
}

// Each tick rearms the next, until the phase changes, the server answers or the count reaches
// kMaxModuleCount.
void CreandoEmpresaScene::_programarModulo()
{
    m_moduleTimer.cancel();
    if (m_phase != 1 || m_serverDone || m_moduleCount >= kMaxModuleCount)
        return;
    m_moduleTimer.start(*m_clock, kModuleMs, [this] {
        ++m_moduleCount;
        refresh();
        _programarModulo();
    });
}

void CreandoEmpresaScene::enter()
{
    if (m_enterRuns > 0)
        return;
    // Raised before the action runs, so a call made from within it returns at once.
    ++m_enterRuns;
    // The action may take this page away; nothing of it is touched afterwards.
    if (m_enter)
        m_enter();
}

// Derives everything visible from the phase, the server flag and the module count, so it must
// follow a change to any of them.
void CreandoEmpresaScene::refresh()
{
    const bool still = _sinAnimaciones();
    m_mostrador->setState(m_phase, _construyendo(), still);
    m_title->setText(title(), still);
    m_text->setText(phaseText(), still);
    m_modulos->setDone(modulesDone(), still);
    m_progress->setTarget(progressTarget(), still);
    m_step->setText(stepText());
    // This can run again in the finished phase; the bursting check keeps a running burst from
    // being restarted.
    if (m_phase >= kFinishedPhase && !still && !m_confeti->bursting()) {
        placeConfetti();
        // The origin goes from drawing to widget to scene coordinates. The scale follows the
        // drawing's width but stops at 1: half of kWidth gives 0.5, twice gives 1.0.
        m_confeti->burst(m_mostrador->mapTo(this, m_mostrador->toWidget(kConfettiOrigin).toPoint()),
                         std::min(1.0, m_mostrador->width() / _Mostrador::kWidth));
    }
    // A live region: each phase is announced.
    const QString live =
        m_phase >= kFinishedPhase ? QStringLiteral("Tu negocio está listo") : phaseText();
    // Module ticks also come through here, so the comparison keeps the same phase from being
    // announced again at each one.
    if (accessibleName() != live) {
        setAccessibleName(live);
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    startFrames();
}

void CreandoEmpresaScene::startFrames()
{
    if (m_frames.isActive() || _sinAnimaciones())
        return;
    m_frames.start(
        *m_clock, kFrameMs, [this] { frame(); }, true);
}

void CreandoEmpresaScene::frame()
{
    bool moving = m_mostrador->tick();
    // tick() stands on the left of || on purpose: the other way round, short-circuiting would skip
    // the remaining widgets as soon as one moved.
    moving = m_title->tick() || moving;
    moving = m_text->tick() || moving;
    moving = m_modulos->tick() || moving;
    moving = m_progress->tick() || moving;
    moving = m_confeti->tick() || moving;
    if (!moving)
        m_frames.cancel();
}

// The geometry is updated even when idle, so the next burst starts at the right size; the origin
// matters here just for a burst already in flight.
void CreandoEmpresaScene::placeConfetti()
{
    m_confeti->setGeometry(rect());
    if (!m_confeti->bursting())
        return;
    const QPointF origin = m_mostrador->toWidget(kConfettiOrigin);
    m_confeti->setOrigin(m_mostrador->mapTo(this, origin.toPoint()),
                         std::min(1.0, m_mostrador->width() / _Mostrador::kWidth));
}

void CreandoEmpresaScene::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeConfetti();
}
