#include <gtest/gtest.h>

#include "app/widgets/pos/pos_text.h"

using namespace Qt::StringLiterals;

namespace {

// A recycled cell's text is measured again when its text or its font changes, and cut with an
// ellipsis only where it does not fit its present width.
TEST(PosTextTest, AChangedTextFontOrWidthIsMeasuredAgain)
{
    const QString longName = u"Leche entera deslactosada 1 L"_s;
    PosText text(&AppTextTheme::titleSmall, &AppColors::foreground);
    text.setText(u"Pan"_s);
    const int shortWidth = text.sizeHint().width();
    text.setText(longName);
    EXPECT_GT(text.sizeHint().width(), shortWidth);

    text.setWeight(700);
    PosText bold(&AppTextTheme::titleSmall, &AppColors::foreground);
    bold.setWeight(700);
    bold.setText(longName);
    EXPECT_EQ(text.sizeHint(), bold.sizeHint());

    text.resize(text.sizeHint());
    EXPECT_EQ(text.shownText(), longName);
    text.resize(text.sizeHint().width() / 2, text.sizeHint().height());
    EXPECT_TRUE(text.shownText().endsWith(u'…')) << text.shownText().toStdString();
    text.setText(u"Pan"_s);
    EXPECT_EQ(text.shownText(), u"Pan"_s);
}

} // namespace
