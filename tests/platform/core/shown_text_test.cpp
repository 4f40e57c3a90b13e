#include <gtest/gtest.h>

#include "platform/core/shown_text.h"

TEST(ShownText, LongTextIsCutOnAWholeCharacter)
{
    EXPECT_EQ(shownText(QStringLiteral("Hora"), 4), QStringLiteral("Hora"));
    EXPECT_EQ(shownText(QStringLiteral("Hora o fracción"), 5), QStringLiteral("Hora\u2026"));
    // "a😀b": the emoji is two units; a cut inside it drops it whole.
    EXPECT_EQ(shownText(QStringLiteral("a\U0001F600b"), 3), QStringLiteral("a\u2026"));
    const QString huge(200000, QLatin1Char('x'));
    EXPECT_EQ(shownText(huge).size(), kShownTextLimit);
    EXPECT_TRUE(shownText(huge).endsWith(QChar(0x2026)));
}
