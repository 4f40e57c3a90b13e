/*
 * Pins two opposite policies for text that is too long. shownText shortens what is displayed and
 * marks the cut with an ellipsis, while idText hands an identifier back unchanged or throws
 * JsonTypeError, because a shortened identifier would name something else.
 */
#include <gtest/gtest.h>

#include "platform/core/json.h"
#include "platform/core/shown_text.h"

TEST(ShownText, LongTextIsCutOnAWholeCharacter)
{
    EXPECT_EQ(shownText(QStringLiteral("Hora"), 4), QStringLiteral("Hora"));
    // The ellipsis counts towards the limit: 5 leaves room for the four letters of "Hora" plus
    // U+2026.
    EXPECT_EQ(shownText(QStringLiteral("Hora o fracción"), 5), QStringLiteral("Hora\u2026"));
    // "a😀b": the emoji is two units; a cut inside it drops it whole.
    EXPECT_EQ(shownText(QStringLiteral("a\U0001F600b"), 3), QStringLiteral("a\u2026"));
    const QString huge(200000, QLatin1Char('x'));
    EXPECT_EQ(shownText(huge).size(), kShownTextLimit);
    EXPECT_TRUE(shownText(huge).endsWith(QChar(0x2026)));
}

TEST(IdText, AnIdentifierIsKeptWholeOrRefused)
{
    const QString longest(kIdTextLimit, QLatin1Char('7'));
    EXPECT_EQ(idText(longest, "codigo_barras"), longest);
    EXPECT_EQ(idText(std::optional<QString>(), "uid"), std::nullopt);
    try {
        idText(QString(200000, QLatin1Char('7')), "codigo_barras");
        ADD_FAILURE() << "a barcode of 200,000 characters was taken";
    } catch (const JsonTypeError &error) {
        // It names the key and its length, and quotes none of it.
        const std::string message = error.what();
        EXPECT_NE(message.find("\"codigo_barras\""), std::string::npos) << message;
        EXPECT_NE(message.find("200000"), std::string::npos) << message;
        // The rejected barcode is all sevens, so a quoted piece of three or more characters would
        // show up here.
        EXPECT_EQ(message.find("777"), std::string::npos) << message;
    }
    EXPECT_THROW(idText(std::optional<QString>(longest + u'7'), "uid"), JsonTypeError);
}
