#include <gtest/gtest.h>

#include <memory>

#include "app/screens/registration/creando_empresa_scene.h"
#include "app/screens/registration/mostrador.h"
#include "app/screens/registration/scene_clock.h"
#include "app/screens/registration/scene_widgets.h"
#include "app/utils/app_transitions.h"

namespace {

// A scene on a clock moved by hand, counting its enter actions.
class SceneRun
{
public:
    explicit SceneRun(const bool animations = true)
    {
        AppTransitions::setAnimationsDisabled(!animations);
        scene = std::make_unique<CreandoEmpresaScene>([this] { ++entered; }, &clock);
    }
    ~SceneRun() { AppTransitions::setAnimationsDisabled(false); }

    // Moves the clock to `ms` after the scene began.
    void at(const qint64 ms) { clock.advance(ms - clock.nowMs()); }

    ManualSceneClock clock;
    int entered = 0;
    std::unique_ptr<CreandoEmpresaScene> scene;
};

struct Moment
{
    qint64 ms;
    int phase;
    int modulesDone;
};

void expectMoments(SceneRun &run, const std::vector<Moment> &moments)
{
    for (const Moment &m : moments) {
        run.at(m.ms);
        EXPECT_EQ(run.scene->phaseIndex(), m.phase) << "at " << m.ms << " ms";
        EXPECT_EQ(run.scene->modulesDone(), m.modulesDone) << "at " << m.ms << " ms";
    }
}

TEST(CreationScene, AFastServerRunsThroughTheRemainingPhasesAt150Ms)
{
    SceneRun run;
    run.at(499);
    EXPECT_EQ(run.scene->phaseIndex(), 0);
    EXPECT_EQ(run.scene->modules()->stateOf(0), _Modulos::State::inProgress);
    run.at(500);
    run.scene->setServerDone(true);
    // Straight from "Usuarios y permisos" in progress to all seven done.
    EXPECT_EQ(run.scene->modulesDone(), 7);
    EXPECT_EQ(run.scene->modules()->stateOf(6), _Modulos::State::done);
    // The pending 1100 ms step became a 150 ms one.
    expectMoments(run, {{649, 0, 7},
                        {650, 1, 7},
                        {800, 2, 7},
                        {950, 3, 7},
                        {1100, 4, 7},
                        {1250, 5, 7},
                        {1399, 5, 7},
                        {1400, 6, 7}});
    EXPECT_EQ(run.scene->title(), QStringLiteral("¡Tu negocio está listo!"));
    EXPECT_EQ(run.scene->stepText(), QStringLiteral("Listo"));
    EXPECT_DOUBLE_EQ(run.scene->progressTarget(), 1.0);
    EXPECT_EQ(run.scene->accessibleName(), QStringLiteral("Tu negocio está listo"));
    // The finished phase holds for 3 s, then enters once.
    run.at(4399);
    EXPECT_EQ(run.entered, 0);
    run.at(4400);
    EXPECT_EQ(run.entered, 1);
    run.at(20000);
    EXPECT_EQ(run.entered, 1);
}

TEST(CreationScene, ASlowServerKeepsTheSceneWaitingInTheDatabasePhase)
{
    SceneRun run;
    // One module every 2.2 s from the database phase on; the seventh waits for the server.
    expectMoments(run, {{1099, 0, 0},
                        {1100, 1, 0},
                        {3299, 1, 0},
                        {3300, 1, 1},
                        {5500, 1, 2},
                        {14300, 1, 6},
                        {19999, 1, 6}});
    EXPECT_EQ(run.scene->phaseText(),
              QStringLiteral("Creando la base de datos de tu negocio. Es lo que más tarda: no "
                             "cierres la app."));
    EXPECT_EQ(run.scene->stepText(), QStringLiteral("Paso 2 de 6"));
    EXPECT_DOUBLE_EQ(run.scene->progressTarget(), 1.0 / 6.0);
    EXPECT_EQ(run.scene->modules()->stateOf(6), _Modulos::State::inProgress);
    EXPECT_FALSE(run.scene->moduleTimerActive());
    EXPECT_FALSE(run.scene->phaseTimerActive());
    EXPECT_TRUE(run.scene->_construyendo());
    EXPECT_TRUE(run.scene->loopsRunning());
    EXPECT_TRUE(run.scene->framesRunning());

    run.at(20000);
    run.scene->setServerDone(true);
    EXPECT_FALSE(run.scene->loopsRunning());
    expectMoments(run, {{20149, 1, 7}, {20150, 2, 7}, {20750, 6, 7}});
    EXPECT_TRUE(run.scene->confettiBursting());
    run.at(23749);
    EXPECT_EQ(run.entered, 0);
    run.at(23750);
    EXPECT_EQ(run.entered, 1);
    // Once the confetti has fallen nothing is left ticking.
    run.at(30000);
    EXPECT_FALSE(run.scene->framesRunning());
    EXPECT_EQ(run.clock.pendingCount(), 0);
}

TEST(CreationScene, WithoutAnimationsNothingLoopsAndTheFinalPauseIsShort)
{
    SceneRun run(false);
    run.at(1100);
    EXPECT_EQ(run.scene->phaseIndex(), 1);
    EXPECT_FALSE(run.scene->loopsRunning());
    EXPECT_FALSE(run.scene->framesRunning());
    run.scene->setServerDone(true);
    run.at(1100 + 150 * 5);
    EXPECT_EQ(run.scene->phaseIndex(), 6);
    EXPECT_FALSE(run.scene->confettiBursting());
    EXPECT_FALSE(run.scene->framesRunning());
    run.at(1850 + 399);
    EXPECT_EQ(run.entered, 0);
    run.at(1850 + 400);
    EXPECT_EQ(run.entered, 1);
    EXPECT_EQ(run.clock.pendingCount(), 0);
}

TEST(CreationScene, RemovedMidWayItFiresNothingAndLeavesNoTimer)
{
    // Waiting for the server, with a module tick and the frame ticker pending.
    {
        SceneRun run;
        run.at(2000);
        EXPECT_TRUE(run.scene->moduleTimerActive());
        EXPECT_GT(run.clock.pendingCount(), 0);
        run.scene.reset();
        EXPECT_EQ(run.clock.pendingCount(), 0);
        run.at(60000);
        EXPECT_EQ(run.entered, 0);
    }
    // In the final pause.
    {
        SceneRun run;
        run.scene->setServerDone(true);
        run.at(150 * 6 + 10);
        ASSERT_EQ(run.scene->phaseIndex(), 6);
        EXPECT_TRUE(run.scene->phaseTimerActive());
        run.scene.reset();
        EXPECT_EQ(run.clock.pendingCount(), 0);
        run.at(60000);
        EXPECT_EQ(run.entered, 0);
    }
}

TEST(CreationScene, ProgressMovesFromTheShownValueOnTheKitCurve)
{
    SceneRun run;
    SceneProgressBar *bar = run.scene->progressBar();
    EXPECT_DOUBLE_EQ(bar->shown(), 0.0);
    run.at(1100);
    EXPECT_DOUBLE_EQ(bar->target(), 1.0 / 6.0);
    EXPECT_LT(bar->shown(), 1.0 / 6.0);
    run.at(1200);
    EXPECT_GT(bar->shown(), 0.0);
    run.at(1300);
    EXPECT_DOUBLE_EQ(bar->shown(), 1.0 / 6.0);
}

TEST(CreationScene, ConfettiPiecesFollowTheirHash)
{
    // Before its delay a piece is not drawn; each one is gone once its life is over.
    for (int i = 0; i < _Confeti::kPieces; ++i) {
        EXPECT_FALSE(_Confeti::flake(i, 0.34).has_value()) << i;
        EXPECT_FALSE(_Confeti::flake(i, 3.6).has_value()) << i;
    }
    // Half-way a piece has gone up and out from the origin, at full size.
    const std::optional<_Confeti::Flake> mid = _Confeti::flake(0, 2.0);
    ASSERT_TRUE(mid.has_value());
    EXPECT_DOUBLE_EQ(mid->scale, 1.0);
    EXPECT_GT(mid->opacity, 0.0);
    EXPECT_LT(mid->opacity, 1.0);
}

} // namespace
