// The kit's sheets and dialogs own the keyboard and take the first click, whatever page lies
// behind them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/ui/form_page.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

// The times of the keys pressed in a widget.
class KeyTimes final : public QObject
{
public:
    explicit KeyTimes(QWidget *widget) { widget->installEventFilter(this); }
    QList<ulong> pressed;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            pressed.append(static_cast<QKeyEvent *>(event)->timestamp());
        return false;
    }
};

// A page with a search field (where a scanner's keys would land) and a button behind the sheet.
class OverlayKeyboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        search = new QLineEdit(page);
        column->addWidget(search);
        pageButton = kitButton(QStringLiteral("Detrás"), KitButtonVariant::filled, page);
        QObject::connect(pageButton, &QPushButton::clicked, page, [this] { ++pagePresses; });
        column->addWidget(pageButton);
        column->addStretch();
        window = kitWindow(1000, 700, page);
        QApplication::setActiveWindow(window.get());
        search->setFocus();
    }
    void TearDown() override
    {
        for (AppOverlay *overlay : AppOverlay::openIn(window.get()))
            overlay->finish();
        waitUntil([this] { return window->findChildren<AppOverlay *>().isEmpty(); });
    }
    AppOverlay *top() const
    {
        const auto overlays = AppOverlay::openIn(window.get());
        return overlays.isEmpty() ? nullptr : overlays.last();
    }
    QWidget *focused() const { return QApplication::focusWidget(); }
    bool focusInside(const QWidget *overlay) const
    {
        return overlay && focused() && overlay->isAncestorOf(focused());
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window->windowHandle(), c.toLatin1());
    }
    void press(const Qt::Key key, const Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }

    // A sheet with two fields and "Guardar"; counts its saves.
    QCoro::Task<QVariant> openSheet()
    {
        EntitySheetOptions options;
        options.primaryLabel = QStringLiteral("Guardar");
        options.onPrimary = [this]() -> QCoro::Task<bool> {
            ++saves;
            co_return false;
        };
        return showEntitySheet(
            window.get(), QStringLiteral("Nuevo"),
            [this](AppOverlay &) -> QWidget * {
                auto *content = new QWidget;
                auto *column = new QVBoxLayout(content);
                first = new QLineEdit(content);
                second = new QLineEdit(content);
                column->addWidget(new QLabel(QStringLiteral("Nombre"), content));
                column->addWidget(first);
                column->addWidget(second);
                return content;
            },
            options);
    }

    NoAnimations quiet;
    std::unique_ptr<QWidget> window;
    QLineEdit *search = nullptr;
    QPushButton *pageButton = nullptr;
    int pagePresses = 0;
    QPointer<QLineEdit> first;
    QPointer<QLineEdit> second;
    int saves = 0;
};

// Open: the focus is on the first field; keys, Tab and a page asking for the focus stay in the
// sheet; Escape closes it and the page gets the keyboard back where it was.
TEST_F(OverlayKeyboardTest, ASheetHoldsTheKeyboardUntilItCloses)
{
    QCoro::Task<QVariant> sheet = openSheet();
    AppOverlay *overlay = top();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(focused(), first.data());

    type(QStringLiteral("7501031311309"));
    EXPECT_EQ(first->text(), QStringLiteral("7501031311309"));
    EXPECT_TRUE(search->text().isEmpty());

    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Tab);
        ASSERT_TRUE(focusInside(overlay)) << "Tab " << i + 1;
    }
    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(focusInside(overlay)) << "Shift+Tab " << i + 1;
    }

    // A key sent to the page anyway (its widget had the focus a moment ago) reaches the sheet,
    // at the time it was typed: the scanner's keys are told from a person's by it.
    first->setFocus();
    KeyTimes times(first);
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    five.setTimestamp(4242);
    QApplication::sendEvent(search, &five);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(first->text().endsWith(QLatin1Char('5')));
    EXPECT_EQ(times.pressed, QList<ulong>{4242});
    // The page asking for the focus gets it taken back.
    search->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(focusInside(overlay));

    press(Qt::Key_Escape);
    EXPECT_FALSE(runTask(std::move(sheet)).isValid());
    EXPECT_EQ(focused(), search);
    EXPECT_EQ(pagePresses, 0);
}

// Enter runs the main action from a field; Enter on a focused button presses that button; a
// confirmation that destroys something takes a deliberate press.
TEST_F(OverlayKeyboardTest, EnterRunsTheMainActionOrTheFocusedButton)
{
    QCoro::Task<QVariant> sheet = openSheet();
    press(Qt::Key_Return);
    EXPECT_EQ(saves, 1);
    EntitySheetBody *body = top()->findChild<EntitySheetBody *>();
    body->cancelButton()->setFocus();
    press(Qt::Key_Return);
    EXPECT_FALSE(runTask(std::move(sheet)).isValid());
    EXPECT_EQ(saves, 1);

    QCoro::Task<bool> asked = showAppConfirmDialog(window.get(), QStringLiteral("¿Suspender?"),
                                                   QStringLiteral("Se guarda."),
                                                   QStringLiteral("Suspender"));
    press(Qt::Key_Return);
    EXPECT_TRUE(runTask(std::move(asked)));

    AppConfirmOptions danger;
    danger.style = AppConfirmStyle::danger;
    QCoro::Task<bool> risky =
        showAppConfirmDialog(window.get(), QStringLiteral("¿Borrar?"), QStringLiteral("No vuelve."),
                             QStringLiteral("Borrar"), danger);
    press(Qt::Key_Return);
    ASSERT_NE(top(), nullptr) << "Enter does not destroy";
    press(Qt::Key_Escape);
    EXPECT_FALSE(runTask(std::move(risky)));
    EXPECT_EQ(pagePresses, 0);
}

// A form page: the focus starts on its first field and Escape leaves the way "Volver" does,
// asking first when there are unsaved changes.
TEST_F(OverlayKeyboardTest, EscapeLeavesAFormPageThroughItsGuard)
{
    auto *name = new QLineEdit;
    FormPage::Inputs inputs;
    inputs.title = QStringLiteral("Nuevo producto");
    inputs.sections = {FormSection{QStringLiteral("General"), {}, {name}}};
    inputs.saveLabel = QStringLiteral("Guardar");
    inputs.cancelLabel = QStringLiteral("Cancelar");
    auto *page = new FormPage(inputs);
    int closes = 0;
    QObject::connect(page, &FormPage::closeAccepted, page, [&closes] { ++closes; });
    const auto pageWindow = kitWindow(1000, 700, page);
    QApplication::setActiveWindow(pageWindow.get());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == name; }));

    page->setDirty(true);
    QTest::keyClick(pageWindow->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !AppOverlay::openIn(pageWindow.get()).isEmpty(); }));
    EXPECT_EQ(closes, 0);
    // Escape in the question keeps the page and its values.
    QTest::keyClick(pageWindow->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return AppOverlay::openIn(pageWindow.get()).isEmpty(); }));
    EXPECT_EQ(closes, 0);

    page->setDirty(false);
    QTest::keyClick(pageWindow->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return closes == 1; }));
}

// The first click after a sheet starts opening belongs to the sheet: a press where the panel is
// arriving presses what will be there and never dismisses it; a click beside the panel does.
TEST_F(OverlayKeyboardTest, TheFirstClickOnAnArrivingSheetIsNotLost)
{
    AppTransitions::setAnimationsDisabled(false);
    QCoro::Task<QVariant> sheet = openSheet();
    AppOverlay *overlay = top();
    ASSERT_NE(overlay, nullptr);
    EntitySheetBody *body = overlay->findChild<EntitySheetBody *>();
    body->layout()->activate();
    // Where "Guardar" will stand once the panel is in place (440 wide, 8 from the edges); no
    // event loop has turned yet, so the panel has not moved from its start off to the right.
    const QRect final(overlay->width() - 8 - 440, 8, 440, overlay->height() - 16);
    const QPoint target = body->primaryButton()->mapTo(overlay, QPoint(0, 0)) -
                          body->mapTo(overlay, QPoint(0, 0)) + final.topLeft() +
                          body->primaryButton()->rect().center();
    ASSERT_FALSE(body->geometry().contains(target)) << "the panel should still be on its way";
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target);
    EXPECT_EQ(saves, 1) << "the click pressed the button that was arriving";
    EXPECT_EQ(top(), overlay) << "and did not dismiss the sheet";

    // A click on the barrier beside the panel dismisses it.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(20, 300));
    EXPECT_FALSE(runTask(std::move(sheet)).isValid());
    AppTransitions::setAnimationsDisabled(true);
}

} // namespace
