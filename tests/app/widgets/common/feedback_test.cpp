/*
 * Exercises the app's dialogs, sheets and snack bar in a real window, acting on them as a user
 * would. A show function opens an overlay at once and returns a task; the test reaches the overlay
 * through top() or panel<T>(), clicks, types or drags, and only then hands the task to runTask to
 * read the answer. That order matters, because nothing would close the overlay once the test sat
 * waiting for its task. The fixture holds the window all of them open in.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCoro/QCoroTimer>
#include <QTest>

#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_flag.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/filters_sheet.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

class FeedbackTest : public testing::Test
{
protected:
    // Assigning the new window destroys the previous one, so a test may call this again to start
    // over at another width.
    void open(int width = 800) { window = kitWindow(width, 600); }
    // Gives the last overlay in the window's list, or nullptr when none is open, which is how a
    // test sees that everything has closed.
    AppOverlay *top() const
    {
        const auto overlays = AppOverlay::openIn(window.get());
        return overlays.isEmpty() ? nullptr : overlays.last();
    }
    // Answers nullptr both when nothing is open and when the open panel is of another type, so one
    // null check covers both.
    template <typename T> T *panel() const
    {
        return top() ? qobject_cast<T *>(top()->panel()) : nullptr;
    }

    // Declared before the window so that it is built first and, members being destroyed in reverse
    // order, is still there while the window goes down.
    NoAnimations quiet;
    std::unique_ptr<QWidget> window;
};

TEST_F(FeedbackTest, ADialogGrowsWithContentShownAfterItOpened)
{
    open();
    QLabel *late = nullptr;
    auto dialog = showAppDialog(window.get(), [&late](AppOverlay &) {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(QStringLiteral("Correo electrónico")));
        late = new QLabel(QStringLiteral("Correo inválido"));
        late->setMinimumHeight(120);
        // A hidden widget takes no room in its layout, so the height measured before the dialog
        // grows leaves this label out.
        late->hide();
        layout->addWidget(late);
        return content;
    });
    ASSERT_NE(top(), nullptr);
    // The first layout has to be finished before measuring, or growth that belongs to opening
    // would count as growth from the late label.
    settleEvents();
    const int before = top()->panel()->height();
    late->show();
    // The label is at least 120 px high and the layout may add spacing, hence "at least" and not
    // an exact height. The resize comes through events, so it is waited for.
    EXPECT_TRUE(waitUntil([&] { return top()->panel()->height() >= before + 120; }));
    top()->finish();
    runTask(std::move(dialog));
}

TEST_F(FeedbackTest, ConfirmAnswersTrueOnlyForTheConfirmButton)
{
    open();
    auto confirmed =
        showAppConfirmDialog(window.get(), "¿Borrar?", "No se puede deshacer.", "Borrar");
    ASSERT_NE(panel<AppConfirmDialog>(), nullptr);
    panel<AppConfirmDialog>()->confirmButton()->click();
    EXPECT_TRUE(runTask(std::move(confirmed)));

    auto cancelled = showAppConfirmDialog(window.get(), "¿Borrar?", "", "Borrar");
    EXPECT_EQ(panel<AppConfirmDialog>()->cancelButton()->text(), "Cancelar");
    panel<AppConfirmDialog>()->cancelButton()->click();
    EXPECT_FALSE(runTask(std::move(cancelled)));

    auto barrier = showAppConfirmDialog(window.get(), "¿Borrar?", "", "Borrar");
    // The click goes to the overlay itself, in its corner and clear of the centred panel, so it
    // counts as a press on the barrier.
    QTest::mouseClick(top(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(runTask(std::move(barrier)));

    auto escaped = showAppConfirmDialog(window.get(), "¿Borrar?", "", "Borrar");
    QTest::keyClick(top(), Qt::Key_Escape);
    EXPECT_FALSE(runTask(std::move(escaped)));
    EXPECT_EQ(top(), nullptr);
}

TEST_F(FeedbackTest, ConfirmableFlagGatesTheConfirmButton)
{
    open();
    AppFlag flag(false);
    AppConfirmOptions options;
    // The dialog gets a pointer to the flag, so the flag must outlive it. Here the dialog is
    // answered before the flag goes out of scope.
    options.confirmable = &flag;
    auto answer = showAppConfirmDialog(window.get(), "Cerrar turno", "", "Cerrar", options);
    QPushButton *confirm = panel<AppConfirmDialog>()->confirmButton();
    EXPECT_FALSE(confirm->isEnabled());
    // The open dialog follows the flag at once: no events are processed between this change and
    // the check of the button.
    flag.setValue(true);
    EXPECT_TRUE(confirm->isEnabled());
    confirm->click();
    EXPECT_TRUE(runTask(std::move(answer)));
}

TEST_F(FeedbackTest, StyleDecidesIconAndConfirmLook)
{
    open();
    AppConfirmOptions warning;
    warning.style = AppConfirmStyle::warning;
    auto first = showAppConfirmDialog(window.get(), "Aviso", "", "Seguir", warning);
    EXPECT_NE(panel<AppConfirmDialog>()->iconView(), nullptr);
    top()->finish();
    runTask(std::move(first));
    AppConfirmOptions danger;
    danger.style = AppConfirmStyle::danger;
    auto second = showAppConfirmDialog(window.get(), "Borrar", "", "Borrar", danger);
    EXPECT_EQ(panel<AppConfirmDialog>()->iconView(), nullptr);
    EXPECT_EQ(panel<AppConfirmDialog>()->confirmButton()->property("variant").toString(),
              "destructive");
    // Finishing without a value is not a confirmation: the task then answers false, as with
    // Cancelar.
    top()->finish();
    EXPECT_FALSE(runTask(std::move(second)));
    EXPECT_EQ(appConfirmStyleText(AppConfirmStyle::danger), "AppConfirmStyle.danger");
}

TEST_F(FeedbackTest, EntitySheetIsSidePanelFrom600AndBottomSheetBelow)
{
    // The two widths lie on either side of the limit: 600 still gets the side panel and 599 is the
    // first to get the bottom sheet.
    for (const int width : {600, 599}) {
        open(width);
        auto sheet =
            showEntitySheet(window.get(), "Cliente", [](AppOverlay &) { return new QWidget; });
        auto *body = panel<EntitySheetBody>();
        ASSERT_NE(body, nullptr);
        const bool wide = width >= 600;
        EXPECT_EQ(top()->placement(),
                  wide ? AppOverlay::Placement::rightPanel : AppOverlay::Placement::bottomSheet);
        EXPECT_EQ(body->closeButton() != nullptr, wide);
        EXPECT_EQ(body->handle() != nullptr, !wide);
        if (wide) {
            EXPECT_EQ(body->width(), 440);
            // The cast is unchecked, so the close button has to be a real QAbstractButton. It
            // exists only on the side panel, which is why the other branch finishes the overlay
            // directly.
            static_cast<QAbstractButton *>(body->closeButton())->click();
        } else {
            top()->finish();
        }
        // Closed either way without a result, the sheet answers an invalid value, which callers
        // can tell from a real false.
        EXPECT_FALSE(runTask(std::move(sheet)).isValid());
    }
}

// A press on the overlay at `fromY`, a move to `toY` and the release there.
void dragSheet(AppOverlay *overlay, const int fromY, const int toY)
{
    // sendEvent delivers synchronously, so the overlay has dealt with each step before the next is
    // sent. The pointer stays on the vertical middle line, so only y changes.
    const auto send = [overlay](const QEvent::Type type, const int y, const Qt::MouseButtons held) {
        const QPointF at(overlay->width() / 2.0, y);
        QMouseEvent event(type, at, overlay->mapToGlobal(at), Qt::LeftButton, held, {});
        QApplication::sendEvent(overlay, &event);
    };
    send(QEvent::MouseButtonPress, fromY, Qt::LeftButton);
    send(QEvent::MouseMove, toY, Qt::LeftButton);
    // On a release the set of held buttons no longer contains the one let go, while the event
    // still names it as its cause.
    send(QEvent::MouseButtonRelease, toY, Qt::NoButton);
}

TEST_F(FeedbackTest, ASheetWithSizesIsDraggedWithinThemAndGoesAwayBelowTheSmallest)
{
    open(500); // 500 × 600
    auto *plain = new AppOverlay(window.get(), AppOverlay::Placement::bottomSheet, 0);
    auto *content = new QWidget;
    content->setFixedHeight(200);
    plain->setPanel(content);
    auto plainShown = plain->open();
    settleEvents();
    dragSheet(plain, 500, 300); // a sheet without sizes does not grow
    EXPECT_EQ(plain->panel()->height(), 200);
    plain->finish();
    runTask(std::move(plainShown));

    auto *overlay = new AppOverlay(window.get(), AppOverlay::Placement::bottomSheet, 0);
    // The sizes are fractions of the window's height: where it opens, the smallest and the
    // tallest. At 600 px, 0.9 opens the sheet at 540 px.
    overlay->setSheetSizes(0.9, 0.5, 0.95);
    overlay->setPanel(new QWidget);
    auto shown = overlay->open();
    settleEvents();
    EXPECT_NEAR(overlay->panel()->height(), 540, 1);
    // Each drag starts from the size the one before left, so the order of the rows matters. 100 px
    // up would take 0.9 to about 1.07, which is held at 0.95; 270 px down is 0.45 of the window,
    // which takes 0.95 to exactly 0.5.
    const struct
    {
        int from, to;
        double fraction;
    } drags[] = {
        {100, 0, 0.95},  // up past the tallest
        {100, 370, 0.5}, // down to the smallest
        {400, 420, 0.5}, // down past it, less than a third of it: back at the smallest
        {500, 550, 0.5},
    };
    for (const auto &drag : drags) {
        dragSheet(overlay, drag.from, drag.to);
        EXPECT_NEAR(overlay->sheetFraction(), drag.fraction, 1e-9) << drag.from << "→" << drag.to;
        EXPECT_NEAR(overlay->panel()->height(), drag.fraction * 600, 1);
        EXPECT_FALSE(overlay->isFinished());
    }
    // The smallest sheet is 300 px, so a third of it is 100 px. This drag of 120 px passes that,
    // where those of 20 and 50 px sprang back.
    dragSheet(overlay, 400, 520); // a third of the smallest and more: it goes away
    EXPECT_FALSE(runTask(std::move(shown)).isValid());
}

TEST_F(FeedbackTest, PrimaryIsBusyWhileRunningAndFalseKeepsTheSheetOpen)
{
    open();
    bool answer = false;
    int runs = 0;
    EntitySheetOptions options;
    options.primaryLabel = "Guardar";
    // Captures by reference, so the test can change the answer between presses. The captures live
    // in the closure and not in the coroutine's frame, so the closure must outlive every run.
    options.onPrimary = [&]() -> QCoro::Task<bool> {
        ++runs;
        // The pause leaves time to see the busy state from outside; without a suspension the whole
        // run would be over inside click().
        co_await QCoro::sleepFor(std::chrono::milliseconds(40));
        co_return bool(answer);
    };
    auto sheet = showEntitySheet(
        window.get(), "Cliente", [](AppOverlay &) { return new QWidget; }, options);
    auto *body = panel<EntitySheetBody>();
    body->primaryButton()->click();
    EXPECT_TRUE(body->busy());
    EXPECT_FALSE(body->primaryButton()->isEnabled());
    EXPECT_FALSE(body->cancelButton()->isEnabled());
    // click() does nothing on a disabled button, so the callback is not entered a second time
    // while the first run is suspended.
    body->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !body->busy(); }));
    EXPECT_EQ(runs, 1) << "a press while busy is ignored";
    EXPECT_TRUE(body->primaryButton()->isEnabled());
    EXPECT_EQ(top()->panel(), body) << "false keeps the sheet open";
    // The same callback now answers true, which closes the sheet and becomes its result.
    answer = true;
    body->primaryButton()->click();
    EXPECT_EQ(runTask(std::move(sheet)).toBool(), true);
}

TEST_F(FeedbackTest, FailingPrimaryClearsBusyAndKeepsTheSheet)
{
    open();
    EntitySheetOptions options;
    options.primaryLabel = "Guardar";
    options.onPrimary = []() -> QCoro::Task<bool> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        // Thrown after the suspension, so the error arrives from the event loop, long after
        // click() has returned.
        throw std::runtime_error("sin red");
    };
    auto sheet = showEntitySheet(
        window.get(), "Cliente", [](AppOverlay &) { return new QWidget; }, options);
    auto *body = panel<EntitySheetBody>();
    body->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !body->busy(); }));
    EXPECT_TRUE(body->primaryButton()->isEnabled());
    // Cancelling still works after the failure, and the sheet answers as if nothing had been
    // saved.
    body->cancelButton()->click();
    EXPECT_FALSE(runTask(std::move(sheet)).isValid());
}

TEST_F(FeedbackTest, CancelReasonOtroNeedsThreeCharactersTrimmed)
{
    open();
    auto reason = showCancelReasonDialog(window.get(), CancelKind::ajuste, "Cancelar ajuste", "",
                                         "Sí, cancelar", "No");
    auto *picker = top()->panel()->findChild<ReasonPicker *>();
    auto *confirm = top()->panel()->findChild<QPushButton *>("confirmReason");
    ASSERT_TRUE(picker && confirm);
    EXPECT_EQ(picker->choices()->buttons().size(), 4) << "three presets and Otro";
    EXPECT_FALSE(confirm->isEnabled());
    // The ids count from 0 through the three presets, so 3 is Otro. Choosing it is not enough: the
    // button waits for the text.
    picker->choices()->button(3)->click();
    QTest::keyClicks(picker->otherField(), "ab");
    EXPECT_FALSE(confirm->isEnabled());
    // Replaces the "ab" typed before. Seven characters become three once trimmed, just enough to
    // enable the button.
    picker->otherField()->setPlainText("  abc  ");
    EXPECT_TRUE(confirm->isEnabled());
    confirm->click();
    EXPECT_EQ(runTask(std::move(reason)), std::optional<QString>("Otro: abc"));
}

TEST_F(FeedbackTest, CancelReasonPresetAnswersItsTextAndBackAnswersNothing)
{
    open();
    auto preset = showCancelReasonDialog(window.get(), CancelKind::venta, "Cancelar venta",
                                         "Esta acción cancelará la venta.", "Cancelar venta",
                                         "Conservar venta");
    top()->panel()->findChild<ReasonPicker *>()->choices()->button(2)->click();
    top()->panel()->findChild<QPushButton *>("confirmReason")->click();
    EXPECT_EQ(runTask(std::move(preset)), std::optional<QString>("Cobro duplicado"));

    // The last argument is left out here, so the button falls back to "Volver".
    auto back = showCancelReasonDialog(window.get(), CancelKind::venta, "Cancelar venta", "",
                                       "Cancelar venta");
    // A reason is chosen first, to show that going back drops it instead of answering it.
    top()->panel()->findChild<ReasonPicker *>()->choices()->button(0)->click();
    auto *volver = top()->panel()->findChild<QPushButton *>("cancelReason");
    EXPECT_EQ(volver->text(), "Volver");
    volver->click();
    EXPECT_EQ(runTask(std::move(back)), std::nullopt);
}

TEST_F(FeedbackTest, FiltersSheetResetAppliesAndDismissRefuses)
{
    open();
    int resets = 0;
    int builds = 0;
    FiltersRefresh refresh;
    // Keeps the refresh function it is handed, so that the test can call it from outside the
    // sheet.
    auto builder = [&](const FiltersRefresh &r) -> QWidget * {
        ++builds;
        refresh = r;
        return new QWidget;
    };
    auto reset = showFiltersSheet(window.get(), builder, [&] { ++resets; });
    // Refreshing rebuilds even when the change it is given does nothing: one build on opening and
    // one here make two.
    refresh([] {});
    EXPECT_EQ(builds, 2) << "the refresh function rebuilds the content";
    QPushButton *restablecer = nullptr;
    for (auto *b : top()->panel()->findChildren<QPushButton *>())
        if (b->text() == "Restablecer")
            restablecer = b;
    ASSERT_NE(restablecer, nullptr);
    restablecer->click();
    EXPECT_TRUE(runTask(std::move(reset)));
    EXPECT_EQ(resets, 1);

    auto dismissed = showFiltersSheet(window.get(), builder, [&] { ++resets; });
    // Dismissing from the barrier answers false and leaves the reset count at 1, so only the
    // button runs the reset.
    QTest::mouseClick(top(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(runTask(std::move(dismissed)));
    EXPECT_EQ(resets, 1);
}

TEST_F(FeedbackTest, SnackBarShowsTheNewestAfterTheOneLeaving)
{
    open();
    showAppSnack(window.get(), "Primero");
    AppSnackBar *bar = AppSnackBar::of(window.get());
    EXPECT_EQ(bar->shownMessage(), "Primero");
    showAppSnack(window.get(), "Segundo", AppSnackKind::error);
    showAppSnack(window.get(), "Tercero");
    // A second message does not replace the first on the spot: the first starts to leave, and the
    // others wait in the queue until it is gone.
    EXPECT_TRUE(bar->queue().leaving());
    ASSERT_TRUE(
        waitUntil([&] { return bar->shownMessage() == "Segundo"; }, std::chrono::seconds(1)));
    // Of the three messages one has gone and one is showing, so only "Tercero" still waits.
    EXPECT_EQ(bar->queue().pendingCount(), 1);
    EXPECT_GT(bar->y(), window->height() / 2) << "at the bottom of the window";
}

} // namespace
