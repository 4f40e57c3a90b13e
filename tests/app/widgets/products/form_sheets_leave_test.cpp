// The shop's form sheets keep what a person typed until they choose to throw it away.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/routes/my_app.h"
#include "app/screens/cash_management/cash_management_dialogs.h"
#include "app/widgets/common/app_confirm_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/customers/customer_form_modal.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/prescription_form.h"
#include "app/widgets/products/quick_product_sheet.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;

namespace {

struct FormCase
{
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    // Opens the form over `page`; the sheet is left running.
    std::function<void(QWidget *page)> open;
    // What a person does before typing (a choice that opens the text field); may be empty.
    std::function<void(AppOverlay *sheet)> prepare = {};
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// FormCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FormCase &form, std::ostream *out)
{
    *out << form.name;
}

// Lets a form stay open while the test goes on: the sheet's task ends only when the sheet closes,
// so waiting for it here would block the test.
template <class T> void leaveRunning(QCoro::Task<T> task)
{
    // The task is passed as a parameter and not captured, because parameters move into the
    // coroutine's frame while captures would die with this temporary lambda at the first
    // suspension.
    [](QCoro::Task<T> running) -> QCoro::Task<void> {
        co_await std::move(running);
    }(std::move(task));
}

const FormCase kForms[] = {
    {"producto_rapido",
     [](QWidget *page) { leaveRunning(showQuickProductSheet(page, u"Galletas"_s, 0)); }},
    {"cliente",
     [](QWidget *page) {
         // The save callback does nothing, as these tests leave the form and do not submit it.
         leaveRunning(showCustomerForm(
             page,
             [](QString, QString, QString, double, double) -> QCoro::Task<void> { co_return; }));
     }},
    {"caja", [](QWidget *page) { leaveRunning(CashSheets::showRegisterForm(page)); }},
    {"receta", [](QWidget *page) { leaveRunning(showPrescriptionSheet(page)); }},
    {"motivo_de_cancelacion",
     [](QWidget *page) {
         leaveRunning(showCancelReasonDialog(page, CancelKind::venta, u"Cancelar venta"_s,
                                             QString(), u"Cancelar venta"_s));
     },
     [](AppOverlay *sheet) {
         // "Otro", last of the reasons, opens its free text.
         QTest::mouseClick(sheet->findChildren<QRadioButton *>().last(), Qt::LeftButton);
     }},
};

class FormSheetsLeaveTest : public CatalogScreenTest, public testing::WithParamInterface<FormCase>
{
protected:
    // Opens the form and answers its sheet.
    AppOverlay *openForm()
    {
        // The app must be running first, since the form opens over its current page.
        start();
        GetParam().open(root->pageStack()->currentPage());
        // On a timeout the caller gets null and its ASSERT fails, instead of last() being called
        // on an empty list.
        if (!waitUntil([&] { return overlayOpen(root.get()); }))
            return nullptr;
        return AppOverlay::openIn(root.get()).last();
    }
    // The question lives in an overlay of its own above the form. The result is null while the
    // form itself is on top, or when no overlay is open, so it can be polled from waitUntil.
    AppConfirmDialog *question(const AppOverlay *sheet) const
    {
        const QList<AppOverlay *> open = AppOverlay::openIn(root.get());
        return !open.isEmpty() && open.last() != sheet
                   ? open.last()->findChild<AppConfirmDialog *>()
                   : nullptr;
    }
    // The two editors share no accessor for their text. A widget of another kind yields a null
    // string.
    static QString fieldText(const QWidget *field)
    {
        if (const auto *line = qobject_cast<const QLineEdit *>(field))
            return line->text();
        if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
            return plain->toPlainText();
        return {};
    }
    // The key goes to the focused widget, as a real key press would, and to the topmost overlay
    // when nothing has focus.
    void escape() const
    {
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : AppOverlay::openIn(root.get()).last(), Qt::Key_Escape);
    }
};

// Something typed in the form's first text field, then Escape: the question shows over the
// form, which keeps what was typed; "Seguir editando" goes back to it, "Descartar" closes it.
TEST_P(FormSheetsLeaveTest, EscapeAsksBeforeDroppingWhatWasTyped)
{
    // Closing may delete the sheet; QPointer then turns null, which is why the waits test !sheet
    // before they use it.
    QPointer<AppOverlay> sheet = openForm();
    ASSERT_TRUE(sheet);
    if (GetParam().prepare)
        GetParam().prepare(sheet);
    QWidget *field = nullptr;
    // Takes the first text field a person could type in. Hidden fields are passed over, so the
    // reason dialog needs its prepare step to have opened the free text.
    for (QWidget *w : sheet->findChildren<QWidget *>()) {
        if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)) &&
            w->isVisibleTo(sheet) && w->isEnabled()) {
            field = w;
            break;
        }
    }
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // Digits fit names and amounts alike, so the same input serves every form.
    QTest::keyClicks(field, u"12"_s);
    // A form may open with text already in the field, such as "Galletas", so the whole text is
    // kept for comparison and only its end is checked.
    const QString typed = fieldText(field);
    ASSERT_TRUE(typed.endsWith(u"12"_s)) << typed.toStdString();

    escape();
    // Closing without a question also ends the wait, so that fault is reported by the next check
    // at once and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return !sheet || sheet->isFinished() || question(sheet); }));
    ASSERT_TRUE(sheet && !sheet->isFinished()) << "the form closed without asking";
    AppConfirmDialog *asked = question(sheet);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->confirmButton()->text(), u"Descartar"_s);
    EXPECT_EQ(fieldText(field), typed);

    asked->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isAsking(); }));
    EXPECT_FALSE(sheet->isFinished());
    EXPECT_EQ(fieldText(field), typed);

    // The second Escape must ask again: having answered once with "Seguir editando" does not let
    // the form close silently.
    escape();
    ASSERT_TRUE(waitUntil([&] { return question(sheet) != nullptr; }));
    // The dialog is looked up afresh, since `asked` belonged to the first question.
    question(sheet)->confirmButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !sheet || sheet->isFinished(); }));
}

// Opened and left as it came: Escape closes it without a question.
TEST_P(FormSheetsLeaveTest, AnUntouchedFormClosesOnEscape)
{
    QPointer<AppOverlay> sheet = openForm();
    ASSERT_TRUE(sheet);
    escape();
    // A question would end the wait too, and the check below then fails because the form is still
    // open.
    ASSERT_TRUE(waitUntil([&] { return !sheet || sheet->isFinished() || question(sheet); }));
    EXPECT_TRUE(!sheet || sheet->isFinished());
}

// Gives names such as Formas/FormSheetsLeaveTest.AnUntouchedFormClosesOnEscape/cliente instead of
// a bare index.
INSTANTIATE_TEST_SUITE_P(Formas, FormSheetsLeaveTest, testing::ValuesIn(kForms),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
