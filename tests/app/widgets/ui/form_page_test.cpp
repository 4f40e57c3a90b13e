/*
 * Drives a FormPage in a real shown window and checks when a save runs, when leaving asks first,
 * when the side list shows and which section counts as active. FormFixture builds the page from
 * generated sections and counts saves and accepted closes. Tests steer it through `valid` and
 * `failSave`, which the page's callbacks read during a save, so they are set before the press. A
 * save sleeps 30 ms on the event loop, so results are waited for with waitUntil, runTask or a
 * short qWait.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/ui/form_page.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/run_task.h"
#include "tests/support/timed_keys.h"

namespace {

// The 200 px minimum height makes the content outgrow the window: three sections of two fields
// need at least 1200 px against a window height of 700, so the scroll test has room to scroll.
FormSection section(const QString &title, int fields = 1)
{
    FormSection s{title, {}, {}};
    for (int i = 0; i < fields; ++i) {
        auto *edit = new QLineEdit;
        edit->setMinimumHeight(200);
        s.fields.append(edit);
    }
    return s;
}

struct FormFixture
{
    explicit FormFixture(int sections = 2, int width = 800, bool enterSaves = false)
    {
        FormPage::Inputs inputs;
        inputs.enterSaves = enterSaves;
        inputs.title = "Nuevo ajuste";
        for (int i = 0; i < sections; ++i)
            inputs.sections.append(section(QStringLiteral("Sección %1").arg(i), 2));
        inputs.saveLabel = "Crear ajuste";
        inputs.cancelLabel = "Cancelar";
        inputs.validate = [this] { return valid; };
        // Counts at the start, so a save that fails later is counted too. The saving state is
        // cleared before the throw; otherwise a failed save would leave the page marked as saving.
        inputs.onSave = [this]() -> QCoro::Task<void> {
            ++saves;
            page->setSaving(true);
            co_await QCoro::sleepFor(std::chrono::milliseconds(30));
            page->setSaving(false);
            if (failSave)
                throw std::runtime_error("No se pudo guardar");
        };
        page = new FormPage(std::move(inputs));
        QObject::connect(page, &FormPage::closeAccepted, page, [this] { ++closes; });
        // The window's layout takes the page as a child, so `page` is valid only as long as
        // `window` lives.
        window = kitWindow(width, 700, page);
    }

    // Looks at the last open overlay. Gives null when none is open or when its panel is not a
    // confirm dialog.
    AppConfirmDialog *dialog() const
    {
        const auto overlays = AppOverlay::openIn(window.get());
        return overlays.isEmpty() ? nullptr
                                  : qobject_cast<AppConfirmDialog *>(overlays.last()->panel());
    }

    // Declared first, so it is destroyed last and animations stay off until the window is gone.
    NoAnimations quiet;
    FormPage *page = nullptr;
    std::unique_ptr<QWidget> window;
    bool valid = true;
    bool failSave = false;
    int saves = 0;
    int closes = 0;
};

TEST(FormPage, DoubleSavePressRunsOnceAndInvalidFormDoesNotSave)
{
    FormFixture f;
    f.page->setDirty(true);
    f.valid = false;
    f.page->saveButton()->click();
    QTest::qWait(20);
    EXPECT_EQ(f.saves, 0);
    EXPECT_FALSE(f.page->mayClose()) << "a failing field keeps the guard armed";
    f.valid = true;
    f.page->saveButton()->click();
    // No event loop turn lies between the two clicks, so the first save cannot have finished its
    // sleep yet.
    f.page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.saves == 1 && !f.page->saving(); }));
    // Longer than one 30 ms save, so a second run queued behind the first would show in the count.
    QTest::qWait(50);
    EXPECT_EQ(f.saves, 1);
    EXPECT_FALSE(f.page->mayClose()) << "after the save the guard is armed again";
}

TEST(FormPage, FailedSaveKeepsThePageWithTheGuardArmed)
{
    FormFixture f;
    f.page->setDirty(true);
    f.failSave = true;
    runTask(f.page->save());
    EXPECT_FALSE(f.page->mayClose());
    EXPECT_EQ(f.closes, 0);
}

TEST(FormPage, LeavingDirtyAsksAndOnlyDescartarCloses)
{
    FormFixture f;
    f.page->setDirty(true);
    EXPECT_NE(f.page->dirtyMark(), nullptr);
    // The task is kept, not awaited: it runs up to the question at once, and waiting here would
    // block before anything could answer it.
    auto keep = f.page->requestClose();
    ASSERT_NE(f.dialog(), nullptr);
    EXPECT_EQ(f.dialog()->cancelButton()->text(), "Seguir editando");
    f.dialog()->cancelButton()->click();
    EXPECT_FALSE(runTask(std::move(keep)));
    auto dismissed = f.page->requestClose();
    QTest::keyClick(AppOverlay::openIn(f.window.get()).last(), Qt::Key_Escape);
    EXPECT_FALSE(runTask(std::move(dismissed)));
    EXPECT_EQ(f.closes, 0);
    auto discard = f.page->requestClose();
    f.dialog()->confirmButton()->click();
    EXPECT_TRUE(runTask(std::move(discard)));
    EXPECT_EQ(f.closes, 1);
}

TEST(FormPage, CleanPageClosesWithoutAsking)
{
    FormFixture f;
    EXPECT_TRUE(runTask(f.page->requestClose()));
    EXPECT_EQ(f.dialog(), nullptr);
    EXPECT_EQ(f.closes, 1);
}

TEST(FormPage, SideListNeedsThreeSectionsAnd1024)
{
    // Breaks one condition at a time: two sections at 1100 fail by count, three at 1000 by width,
    // and three at exactly 1024 pass, so the limit is inclusive.
    EXPECT_FALSE(FormFixture(2, 1100).page->showsSideList());
    EXPECT_FALSE(FormFixture(3, 1000).page->showsSideList());
    EXPECT_TRUE(FormFixture(3, 1024).page->showsSideList());
}

TEST(FormPage, ScrollingMarksTheSectionPassingTheLine)
{
    FormFixture f(3, 1100);
    QScrollBar *bar = f.page->scrollArea()->verticalScrollBar();
    EXPECT_EQ(f.page->activeSection(), 0);
    bar->setValue(f.page->sectionWidget(2)->y());
    QApplication::processEvents();
    EXPECT_EQ(f.page->activeSection(), 2);
    // Stops 40 px short of section 1's position, and that section already counts as active.
    bar->setValue(f.page->sectionWidget(1)->y() - 40);
    QApplication::processEvents();
    EXPECT_EQ(f.page->activeSection(), 1);
}

// Enter saves a form that asks for it when a person pressed it in a field, also hit at once
// after the last digit: not after a scanner's burst, not on a focused "Cancelar", not in a form
// that does not ask.
TEST(FormPage, EnterInAFieldSavesOnAPersonsPressOnly)
{
    enum class Keys { person, scan, typedThenQuickEnter, onCancel };
    const struct
    {
        const char *name;
        bool enterSaves;
        Keys keys;
        int saves;
    } cases[] = {
        {"a person's Enter", true, Keys::person, 1},
        {"a form that does not ask", false, Keys::person, 0},
        {"a scanner's burst", true, Keys::scan, 0},
        {"a person's digits, Enter at once", true, Keys::typedThenQuickEnter, 1},
        {"Enter on the focused Cancelar", true, Keys::onCancel, 0},
    };
    for (const auto &c : cases) {
        FormFixture f(2, 800, c.enterSaves);
        // Without an active window QApplication::focusWidget() is null and the focus check below
        // fails.
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get())) << c.name;
        QWidget *field = c.keys == Keys::onCancel ? f.page->cancelButton() : f.page->firstField();
        field->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), field) << c.name;
        switch (c.keys) {
        case Keys::person:
        // Same keys as a person's case; the focused widget alone makes the difference.
        case Keys::onCancel:
            timedkeys::typeByHand(QStringLiteral("12"));
            break;
        case Keys::scan:
            timedkeys::scan(QStringLiteral("7501031311309"));
            break;
        case Keys::typedThenQuickEnter:
            timedkeys::typeByHandEnterAtOnce(QStringLiteral("12"));
            break;
        }
        // A save is waited for; none is shown by a moment in which none comes.
        if (c.saves > 0)
            ASSERT_TRUE(waitUntil([&] { return f.saves >= c.saves; })) << c.name;
        else
            QTest::qWait(60);
        // The wait above accepts more saves than expected; this exact check catches an extra one.
        EXPECT_EQ(f.saves, c.saves) << c.name;
        // A running save still uses the fixture when it resumes, so it must end before `f` is
        // destroyed at the end of this turn.
        ASSERT_TRUE(waitUntil([&] { return !f.page->saving(); })) << c.name;
    }
}

} // namespace
