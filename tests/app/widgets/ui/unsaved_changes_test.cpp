// A sheet that holds what a person typed asks before it lets it go; an untouched one closes at
// once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/unsaved_changes.h"
#include "app/widgets/ui/app_switch_field.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

// One kind of field: how a person changes it and what it then holds.
struct FieldCase
{
    // Also becomes the test's name suffix, so it must be unique and hold plain letters, digits or
    // underscores: "numero" goes without its accent.
    const char *name;
    std::function<QWidget *(QWidget *parent)> make;
    std::function<void(QWidget *field)> change;
    // Reads the field as text, so that the states before and after a change can be compared
    // whatever the widget.
    std::function<QString(QWidget *field)> value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FieldCase; without it a failure would print the struct's raw bytes.
void PrintTo(const FieldCase &field, std::ostream *out)
{
    *out << field.name;
}

// An unknown widget reads as empty both before and after a change, so a new kind without a branch
// here stops at the test's ASSERT_NE instead of passing unnoticed.
QString textOf(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (auto *spin = qobject_cast<QSpinBox *>(field))
        return spin->text();
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->currentText();
    if (auto *box = qobject_cast<QCheckBox *>(field))
        return box->isChecked() ? QStringLiteral("sí") : QStringLiteral("no");
    if (auto *toggle = qobject_cast<AppSwitchField *>(field))
        return toggle->value() ? QStringLiteral("sí") : QStringLiteral("no");
    return {};
}

void typeInto(QWidget *field)
{
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Abarrotes Lupita"));
}

// Space toggles the check box as well as the switch, so both cases share it.
void pressSpace(QWidget *field)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
}

const FieldCase kFields[] = {
    {"texto", [](QWidget *p) -> QWidget * { return new QLineEdit(p); }, typeInto, textOf},
    {"notas", [](QWidget *p) -> QWidget * { return new QPlainTextEdit(p); }, typeInto, textOf},
    {"numero",
     [](QWidget *p) -> QWidget * {
         auto *spin = new QSpinBox(p);
         // The value starts at 0, so one press of Up gives "1".
         spin->setRange(0, 999);
         return spin;
     },
     [](QWidget *field) {
         field->setFocus();
         QTest::keyClick(field, Qt::Key_Up);
     },
     textOf},
    {"casilla", [](QWidget *p) -> QWidget * { return new QCheckBox(QStringLiteral("Crédito"), p); },
     pressSpace, textOf},
    {"interruptor",
     [](QWidget *p) -> QWidget * {
         // The owner keeps the value, as screens do.
         auto held = std::make_shared<QPointer<AppSwitchField>>();
         // The callback has to exist before the switch does, so it gets a shared holder that is
         // filled just after construction. The holder is a QPointer: it does not own the switch
         // and turns null when the switch is deleted.
         auto *toggle = new AppSwitchField(
             QStringLiteral("Activa"), QString(), false,
             [held](bool on) {
                 if (*held)
                     (*held)->setValue(on);
             },
             p);
         *held = toggle;
         return toggle;
     },
     pressSpace, textOf},
    {"lista",
     [](QWidget *p) -> QWidget * {
         auto *combo = new QComboBox(p);
         // The first item added to an empty combo box becomes current, so it starts at "Pieza" and
         // Down moves it to "Kilogramo".
         combo->addItems({QStringLiteral("Pieza"), QStringLiteral("Kilogramo")});
         return combo;
     },
     [](QWidget *field) {
         field->setFocus();
         QTest::keyClick(field, Qt::Key_Down);
     },
     textOf},
};

class UnsavedChangesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        window = kitWindow(1000, 700);
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override
    {
        // Ends whatever a test left open, a sheet under its question included, then waits until
        // the overlays are deleted, so none is still closing when the window is destroyed.
        for (AppOverlay *overlay : AppOverlay::openIn(window.get()))
            overlay->finish();
        waitUntil([this] { return window->findChildren<AppOverlay *>().isEmpty(); });
    }

    // A form sheet holding a name field and `extra`.
    QCoro::Task<QVariant> openForm(const std::function<QWidget *(QWidget *)> &extra = {})
    {
        EntitySheetOptions options;
        options.primaryLabel = QStringLiteral("Guardar");
        // True means saved: the sheet closes with a valid result, unlike the invalid QVariant of a
        // dismissed one.
        options.onPrimary = []() -> QCoro::Task<bool> { co_return true; };
        // Turns on the question for changed fields that these tests are about.
        options.guardFields = true;
        QCoro::Task<QVariant> sheet = showEntitySheet(
            window.get(), QStringLiteral("Nuevo cliente"),
            [this, extra](AppOverlay &) -> QWidget * {
                auto *content = new QWidget;
                auto *column = new QVBoxLayout(content);
                name = new QLineEdit(content);
                column->addWidget(name);
                if (extra) {
                    field = extra(content);
                    column->addWidget(field);
                }
                return content;
            },
            options);
        // The sheet's coroutine runs up to its first suspension before it returns, so the overlay,
        // `name` and `field` exist by now. value(0) gives null instead of asserting when no
        // overlay opened.
        sheetOverlay = AppOverlay::openIn(window.get()).value(0);
        return sheet;
    }
    AppOverlay *top() const
    {
        const auto overlays = AppOverlay::openIn(window.get());
        return overlays.isEmpty() ? nullptr : overlays.last();
    }
    // The question on top, when one is shown.
    AppConfirmDialog *question() const
    {
        // The sheet itself is ruled out, so an open sheet without a question over it gives null.
        AppOverlay *overlay = top();
        return overlay && overlay != sheetOverlay ? overlay->findChild<AppConfirmDialog *>()
                                                  : nullptr;
    }
    void escape()
    {
        // Sent where a person's key would land; with no focused widget it goes to the top overlay.
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : top(), Qt::Key_Escape);
    }

    NoAnimations quiet;
    std::unique_ptr<QWidget> window;
    // These widgets belong to the sheet and go with it; QPointer then reads null instead of
    // dangling.
    QPointer<AppOverlay> sheetOverlay;
    QPointer<QLineEdit> name;
    QPointer<QWidget> field;
};

class UnsavedFieldTest : public UnsavedChangesTest, public testing::WithParamInterface<FieldCase>
{};

// Each kind of field, changed by hand: Escape asks "Descartar cambios" and keeps the sheet and
// what it holds; "Seguir editando" goes back to it; "Descartar" closes it.
TEST_P(UnsavedFieldTest, EscapeOnAChangedFieldAsksBeforeClosing)
{
    const FieldCase &kind = GetParam();
    QCoro::Task<QVariant> sheet = openForm(kind.make);
    ASSERT_TRUE(field);
    // Read before and after the change, to prove that the keys really altered the field. Otherwise
    // a sheet that closes at once would say nothing about the guard.
    const QString untouched = kind.value(field);
    kind.change(field);
    const QString changed = kind.value(field);
    ASSERT_NE(changed, untouched);

    escape();
    // Stops on either outcome, so a sheet that closes without asking fails with the message below
    // and not by a timeout.
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr || sheetOverlay->isFinished(); }));
    ASSERT_NE(question(), nullptr) << "closed without asking";
    EXPECT_EQ(question()->confirmButton()->text(), QStringLiteral("Descartar"));
    EXPECT_EQ(question()->cancelButton()->text(), QStringLiteral("Seguir editando"));
    EXPECT_FALSE(sheetOverlay->isFinished());
    EXPECT_EQ(kind.value(field), changed);

    question()->cancelButton()->click();
    // The answer reaches the sheet through the event loop; the next Escape has to wait until the
    // first question is over.
    ASSERT_TRUE(waitUntil([&] { return !sheetOverlay->isAsking(); }));
    EXPECT_FALSE(sheetOverlay->isFinished());
    EXPECT_EQ(kind.value(field), changed);

    // A second round: having been refused once, the guard must ask again.
    escape();
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    question()->confirmButton()->click();
    EXPECT_FALSE(runTask(std::move(sheet)).isValid());
}

INSTANTIATE_TEST_SUITE_P(Campos, UnsavedFieldTest, testing::ValuesIn(kFields),
                         [](const auto &info) { return std::string(info.param.name); });

// Nothing changed, a text typed and wiped again, or a list that filled in after the sheet opened:
// Escape closes at once.
TEST_F(UnsavedChangesTest, AnUntouchedFormClosesAtOnce)
{
    {
        // Each block ends its own sheet before the next one opens, because openForm() takes the
        // first overlay in the window as its sheet.
        QCoro::Task<QVariant> sheet = openForm();
        escape();
        EXPECT_FALSE(runTask(std::move(sheet)).isValid());
    }
    {
        QCoro::Task<QVariant> sheet = openForm();
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("ab"));
        // Two letters, two Backspaces: the text is empty again as at the start, so it is the
        // content that counts and not the fact that keys were pressed.
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClick(name, Qt::Key_Backspace);
        escape();
        EXPECT_FALSE(runTask(std::move(sheet)).isValid());
    }
    {
        QCoro::Task<QVariant> sheet =
            openForm([](QWidget *p) -> QWidget * { return new QComboBox(p); });
        // Adding the first item also selects it, so the current text goes from empty to "Bodega"
        // without a person touching the list.
        qobject_cast<QComboBox *>(field.data())->addItems({QStringLiteral("Bodega")});
        escape();
        EXPECT_FALSE(runTask(std::move(sheet)).isValid());
    }
    {
        // A field that came in later counts once it holds something.
        QCoro::Task<QVariant> sheet = openForm();
        auto *late = new QLineEdit(name->parentWidget());
        name->parentWidget()->layout()->addWidget(late);
        // Set by code, not typed, and it still counts, unlike the list filled above.
        late->setText(QStringLiteral("Calle 5"));
        escape();
        ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
        question()->confirmButton()->click();
        EXPECT_FALSE(runTask(std::move(sheet)).isValid());
    }
}

// The barrier, the sheet's "Cancelar" and its close button ask as Escape does; saving does not.
TEST_F(UnsavedChangesTest, EveryWayOutOfAChangedFormAsks)
{
    // The task is handed back because the caller needs it to read how the sheet ended.
    const auto changedForm = [this] {
        QCoro::Task<QVariant> sheet = openForm();
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Rosa"));
        return sheet;
    };
    const auto keepsEditing = [this] {
        EXPECT_TRUE(waitUntil([&] { return question() != nullptr || sheetOverlay->isFinished(); }));
        EXPECT_FALSE(sheetOverlay->isFinished()) << "closed without asking";
        // Leaves early when there is no question, so a failed expectation does not go on to use a
        // null dialog.
        if (!question())
            return;
        question()->cancelButton()->click();
        EXPECT_TRUE(waitUntil([&] { return !sheetOverlay->isAsking(); }));
        EXPECT_EQ(name->text(), QStringLiteral("Rosa"));
    };

    // One sheet goes through all three ways out in turn; each refusal leaves it open, which is why
    // `body` can be fetched once and reused.
    QCoro::Task<QVariant> sheet = changedForm();
    auto *body = sheetOverlay->findChild<EntitySheetBody *>();
    body->cancelButton()->click();
    keepsEditing();
    ASSERT_NE(body->closeButton(), nullptr);
    QTest::mouseClick(body->closeButton(), Qt::LeftButton);
    keepsEditing();
    // Lands on the barrier: the panel is 440 wide and 8 from the right edge, so in this 1000 px
    // window it starts at x = 552, far from x = 20.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(20, 300));
    keepsEditing();
    // The text is still "Rosa", yet saving goes straight through and gives true.
    body->primaryButton()->click();
    EXPECT_TRUE(runTask(std::move(sheet)).toBool());
    EXPECT_EQ(question(), nullptr);
}

} // namespace
