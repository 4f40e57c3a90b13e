#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/widgets/ui/money_input.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"

namespace {

TEST(MoneyInputFilter, KeepsLongestUsableBeginning)
{
    const struct
    {
        const char *typed;
        const char *kept;
    } cases[] = {
        {"", ""},           {"123", "123"},   {"12.5", "12.5"}, {"12.345", "12.34"},
        {"12,5", "12,5"},   {"1.2.3", "1.2"}, {"1,2,3", "1,2"}, {"abc", ""},
        {"a12", ""},        {".5", ".5"},     {",", ","},       {"12.", "12."},
        {"12.3x4", "12.3"}, {"1 000", "1"},   {"-5", ""},       {"٣", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(moneyInputFilter(QString::fromUtf8(c.typed)), QString::fromUtf8(c.kept))
            << c.typed;
}

TEST(MoneyInputFilter, TypingIntoTheFieldDropsWhatDoesNotFit)
{
    QLineEdit edit;
    moneyInputFormatters(&edit);
    QTest::keyClicks(&edit, "12.345");
    EXPECT_EQ(edit.text(), "12.34");
    edit.clear();
    QTest::keyClicks(&edit, "x9");
    EXPECT_EQ(edit.text(), "9");
}

// A prefilled zero is selected as the field takes the focus, however it comes (Tab, a click,
// the form placing it), so typing 500 gives 500; an amount that is not zero keeps the cursor
// where the click put it.
TEST(MoneyInputFilter, APrefilledZeroIsReplacedByWhatIsTyped)
{
    enum class How { tab, click, placed };
    const struct
    {
        const char *prefilled;
        How how;
        const char *typed;
        const char *shown;
    } cases[] = {
        {"0", How::tab, "500", "500"},
        {"0", How::click, "500", "500"},
        {"0", How::placed, "500", "500"},
        {"0.00", How::click, "75", "75"},
        {"0,0", How::placed, "8", "8"},
        {"150", How::click, "5", "1505"},
        // A refused key keeps the zero instead of emptying the field.
        {"0", How::tab, "-", "0"},
        {"0", How::placed, "-5", "5"},
    };
    for (const auto &c : cases) {
        auto *before = new QLineEdit;
        auto *edit = new QLineEdit(QString::fromUtf8(c.prefilled));
        moneyInputFormatters(edit);
        moneyInputDecoration(edit);
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->addWidget(before);
        column->addWidget(edit);
        auto window = kitWindow(300, 200, box);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << c.prefilled;
        before->setFocus();
        switch (c.how) {
        case How::tab:
            QTest::keyClick(window.get(), Qt::Key_Tab);
            break;
        case How::click:
            // At the text's end, as a person clicks into a short amount.
            QTest::mouseClick(edit, Qt::LeftButton, {},
                              QPoint(edit->width() - 20, edit->height() / 2));
            break;
        case How::placed:
            edit->setFocus();
            break;
        }
        ASSERT_EQ(QApplication::focusWidget(), edit) << c.prefilled;
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown)) << c.prefilled << " " << int(c.how);
    }
}

} // namespace
