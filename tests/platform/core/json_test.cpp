/*
 * Checks the project's JSON layer: reading typed fields by a list of candidate keys, converting
 * values to and from text, and parsing and dumping within limits of size and depth. The strict
 * readers throw JsonTypeError on a wrong kind, while the FromText functions answer nothing.
 * Parsing and dumping are also tested against each other, since integers and reals must keep their
 * kinds on the way through. The last tests hold split parsing to the result of a whole parse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/json.h"

namespace {

// Shared read-only input of the typed read tests. It holds 12 as an integer, 3.0 as a real and
// "12.5" as a text, because these kinds are not interchangeable. The key "nulo" is present with
// null, whereas "falta" is deliberately absent.
const Json kRecord = Json::parse(R"({
    "nombre": "Café",
    "name": "Coffee",
    "precio": 12,
    "costo": 7.5,
    "entero_real": 3.0,
    "precio_texto": "12.5",
    "activo": true,
    "nulo": null,
    "tags": ["a", "b"],
    "extra": {"k": 1}
})");

TEST(JsonFirstPresent, TakesTheFirstKeyPresentAndNotNull)
{
    // The order of the requested keys decides, not the order in the record, so "name" wins
    // although "nombre" is stored first. The address is compared because the function points into
    // the record instead of answering a copy.
    EXPECT_EQ(json::firstPresent(kRecord, {"nulo", "falta", "name", "nombre"}), &kRecord["name"]);
    EXPECT_EQ(json::firstPresent(kRecord, {"nulo", "falta"}), nullptr);
    // A value that is not an object has no keys and gives a null pointer, not an error.
    EXPECT_EQ(json::firstPresent(Json::array({1}), {"a"}), nullptr);
}

TEST(JsonTypedReads, ReadValuesOfTheExpectedKind)
{
    EXPECT_EQ(json::text(kRecord, {"nulo", "nombre"}), QStringLiteral("Café"));
    EXPECT_EQ(json::boolean(kRecord, {"activo"}), true);
    EXPECT_EQ(json::integer(kRecord, {"precio"}), 12);
    EXPECT_EQ(json::real(kRecord, {"precio"}), 12.0); // an integer reads as a real
    EXPECT_EQ(json::real(kRecord, {"costo"}), 7.5);
    // Lists and maps come back as pointers, where null means absent; the assertion stops the test
    // before the next line would dereference it.
    ASSERT_NE(json::list(kRecord, {"tags"}), nullptr);
    EXPECT_EQ(json::list(kRecord, {"tags"})->size(), 2U);
    ASSERT_NE(json::map(kRecord, {"extra"}), nullptr);

    // Absent and null keys are treated alike by the optional readers: neither is an error.
    EXPECT_EQ(json::text(kRecord, {"falta", "nulo"}), std::nullopt);
    EXPECT_EQ(json::integer(kRecord, {"falta"}), std::nullopt);
    EXPECT_EQ(json::real(kRecord, {"nulo"}), std::nullopt);
    EXPECT_EQ(json::boolean(kRecord, {"falta"}), std::nullopt);
    EXPECT_EQ(json::list(kRecord, {"falta"}), nullptr);
    EXPECT_EQ(json::map(kRecord, {"nulo"}), nullptr);
}

TEST(JsonTypedReads, AValueOfAnotherKindIsATypeError)
{
    EXPECT_THROW(json::text(kRecord, {"precio"}), JsonTypeError);
    EXPECT_THROW(json::integer(kRecord, {"entero_real"}), JsonTypeError); // 3.0 is a real
    EXPECT_THROW(json::integer(kRecord, {"costo"}), JsonTypeError);
    // Strict reads do not parse texts; numberFromText is the one that accepts "12.5".
    EXPECT_THROW(json::real(kRecord, {"precio_texto"}), JsonTypeError);
    EXPECT_THROW(json::boolean(kRecord, {"precio"}), JsonTypeError);
    EXPECT_THROW(json::list(kRecord, {"extra"}), JsonTypeError);
    EXPECT_THROW(json::map(kRecord, {"tags"}), JsonTypeError);
    // The first present key decides, even when a later key has the right kind.
    EXPECT_THROW(json::text(kRecord, {"precio", "nombre"}), JsonTypeError);
    try {
        json::real(kRecord, {"precio_texto"});
        FAIL();
    } catch (const JsonTypeError &error) {
        // The message has to name the key, so that a failure can be traced to its field.
        EXPECT_NE(std::string(error.what()).find("precio_texto"), std::string::npos);
    }
}

TEST(JsonTypedReads, RequiredTextFailsWhenAbsentOrNull)
{
    EXPECT_EQ(json::requiredText(kRecord, {"nombre"}), QStringLiteral("Café"));
    // For required text, null and absent become errors, where json::text would answer an empty
    // optional.
    EXPECT_THROW(json::requiredText(kRecord, {"nulo"}), JsonTypeError);
    EXPECT_THROW(json::requiredText(kRecord, {"falta"}), JsonTypeError);
    EXPECT_THROW(json::requiredText(kRecord, {"precio"}), JsonTypeError);
}

TEST(JsonTextForm, WritesTheRuntimeTextOfEachKind)
{
    // Texts stand without quotes, also inside lists and maps, so this form cannot be parsed back
    // as dump's can. The largest unsigned integer is written as a double: its shortest digits are
    // 18446744073709552, filled up with zeros and ".0".
    const struct
    {
        Json value;
        const char *expected;
    } cases[] = {
        {Json(42), "42"},
        {Json(-7), "-7"},
        {Json(3.0), "3.0"},
        {Json(0.1), "0.1"},
        {Json(1e21), "1e+21"},
        {Json(-0.0), "-0.0"},
        {Json(true), "true"},
        {Json(false), "false"},
        {Json("x y"), "x y"},
        {Json(nullptr), "null"},
        {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709552000.0"},
        {Json::parse(R"([1, "a", 2.5, null])"), "[1, a, 2.5, null]"},
        {Json::parse(R"({"k": "v", "n": [1], "o": {}})"), "{k: v, n: [1], o: {}}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(json::textForm(c.value), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(JsonFromText, ParsesTheTextFormOrAnswersNothing)
{
    // The numeric values cover both number kinds and texts that spell numbers; "big" is one past
    // the largest qint64.
    const Json values = Json::parse(
        R"({"t": "12.5", "s": "  3 ", "e": "1e3", "n": 7, "r": 2.5, "w": "abc", "b": true,
            "i": "42", "ir": 3.0, "id": "4.5", "big": "9223372036854775808", "neg": "-7"})");
    EXPECT_EQ(json::numberFromText(&values["t"]), 12.5);
    EXPECT_EQ(json::numberFromText(&values["s"]), 3.0);
    EXPECT_EQ(json::numberFromText(&values["e"]), 1000.0);
    EXPECT_EQ(json::numberFromText(&values["n"]), 7.0);
    EXPECT_EQ(json::numberFromText(&values["r"]), 2.5);
    EXPECT_EQ(json::numberFromText(&values["w"]), std::nullopt);
    // A boolean gives nothing here, where jsonNumber would throw for it.
    EXPECT_EQ(json::numberFromText(&values["b"]), std::nullopt);
    EXPECT_EQ(json::numberFromText(nullptr), std::nullopt);
    // A null JSON value and a null pointer are separate inputs, and both mean no number.
    const Json null;
    EXPECT_EQ(json::numberFromText(&null), std::nullopt);

    EXPECT_EQ(json::integerFromText(&values["i"]), 42);
    EXPECT_EQ(json::integerFromText(&values["n"]), 7);
    EXPECT_EQ(json::integerFromText(&values["neg"]), -7);
    EXPECT_EQ(json::integerFromText(&values["ir"]), std::nullopt); // "3.0"
    // Neither a fraction nor an overflow is cut to fit: both answer nothing.
    EXPECT_EQ(json::integerFromText(&values["id"]), std::nullopt);
    EXPECT_EQ(json::integerFromText(&values["big"]), std::nullopt);
    EXPECT_EQ(json::integerFromText(&values["b"]), std::nullopt);
    EXPECT_EQ(json::integerFromText(nullptr), std::nullopt);
}

TEST(JsonStringList, ConvertsTextArraysOnly)
{
    EXPECT_EQ(json::toStringList(Json::parse(R"(["a", "ñ"])")),
              QStringList({QStringLiteral("a"), QStringLiteral("ñ")}));
    // One element of another kind fails the whole list; it is neither skipped nor converted.
    EXPECT_THROW(json::toStringList(Json::parse(R"(["a", 1])")), JsonTypeError);
    EXPECT_THROW(json::toStringList(Json::parse(R"({"a": 1})")), JsonTypeError);
    const QStringList list = {QStringLiteral("x"), QStringLiteral("Éy")};
    EXPECT_EQ(json::toStringList(json::fromStringList(list)), list);
    EXPECT_EQ(json::toQString(json::fromQString(QStringLiteral("día"))), QStringLiteral("día"));
    EXPECT_THROW(json::toQString(Json(1)), JsonTypeError);
}

TEST(JsonParse, KeepsKindsAndKeyOrderAndRejectsMalformedText)
{
    // The keys are out of alphabetical order on purpose: a parser that sorted them would put "a"
    // first. 2 and 2.0 must stay an integer and a real.
    const Json value = json::parse(QStringLiteral(R"({"z": 2, "a": 2.0, "m": "ñ"})"));
    EXPECT_TRUE(value["z"].is_number_integer());
    EXPECT_TRUE(value["a"].is_number_float());
    EXPECT_EQ(value.begin().key(), "z");
    EXPECT_EQ(value["m"], "ñ");
    // Text left over after a complete value and single quotes are errors too, as is the empty
    // text.
    for (const char *text : {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\": 1} x", "'a'"})
        EXPECT_THROW(json::parse(QString::fromLatin1(text)), JsonTypeError) << text;
}

TEST(JsonDump, WritesCompactTextWithRealsInTheirTextForm)
{
    Json value = Json::object();
    value["b"] = 1;
    // Reals follow the rules of doubleToText: 1e16 is written in full and 1e21 with an exponent,
    // while the integer 2 gets no ".0".
    value["a"] = Json::array({3.0, 0.1, 1e21, 1e-7, 123456789012.0, 1e16, 2, -0.0});
    value["s"] = "ñ\"\\\n\x01/";
    value["n"] = nullptr;
    value["t"] = true;
    value["o"] = Json::object();
    EXPECT_EQ(json::dump(value),
              QStringLiteral(R"({"b":1,"a":[3.0,0.1,1e+21,1e-7,123456789012.0,)"
                             R"(10000000000000000.0,2,-0.0],"s":"ñ\"\\\n\u0001/","n":null,)"
                             R"("t":true,"o":{}})"));
    // A value read and written again keeps integers as integers and reals as reals.
    const QString text = QStringLiteral(R"({"n":5,"x":5.0,"l":[]})");
    EXPECT_EQ(json::dump(json::parse(text)), text);
}

TEST(JsonDump, RefusesNonFiniteReals)
{
    // JSON has no spelling for NaN or infinity, so dump throws instead of writing text that no
    // parser would take back.
    EXPECT_THROW(json::dump(Json::array({std::numeric_limits<double>::quiet_NaN()})),
                 JsonTypeError);
    EXPECT_THROW(json::dump(Json(std::numeric_limits<double>::infinity())), JsonTypeError);
}

} // namespace

namespace {

// Wraps the number 1 in repeated brackets: two levels of "[" and "]" give [[1]]. An opening such
// as [{"a": adds two levels of nesting per repetition.
QByteArray nestedText(const int levels, const QByteArray &open, const QByteArray &close)
{
    return open.repeated(levels) + "1" + close.repeated(levels);
}

TEST(JsonParse, RefusesNestingPastTheLimitBeforeParsing)
{
    const int limit = json::kMaxDepth;
    // The accepted rows stand exactly at the limit and the refused ones just past it or far
    // beyond. In the last row the outer list takes one level, which is why the inner text has
    // limit - 1.
    const struct
    {
        QByteArray text;
        bool accepted;
    } cases[] = {
        {nestedText(limit, "[", "]"), true},
        {nestedText(limit, R"({"a":)", "}"), true},
        {nestedText(limit + 1, "[", "]"), false},
        {nestedText(limit + 1, R"({"a":)", "}"), false},
        {nestedText(300000, "[", "]"), false},
        {nestedText(300000, R"({"a":)", "}"), false},
        {nestedText(150000, R"([{"a":)", "}]"), false},
        // Unclosed: refused for its depth before the parser finds the missing ends.
        {QByteArray(300000, '['), false},
        // Brackets inside texts are not nesting, escaped quotes do not end a text.
        {R"({"a":")" + QByteArray(100000, '[') + R"("})", true},
        {R"(["\"[[[[\\", )" + nestedText(limit - 1, "[", "]") + "]", true},
    };
    for (const auto &c : cases) {
        // Failure messages show just the first 40 bytes, as some texts are hundreds of thousands
        // long.
        const std::string shown = c.text.left(40).toStdString();
        if (c.accepted) {
            // Whatever depth the parser accepts must also be writable, so both text forms are run
            // on the parsed value.
            const Json value = json::parse(c.text, json::limits::storedValue);
            EXPECT_FALSE(json::textForm(value).isEmpty()) << shown;
            EXPECT_FALSE(json::dump(value).isEmpty()) << shown;
        } else {
            try {
                json::parse(c.text, json::limits::storedValue);
                ADD_FAILURE() << "accepted: " << shown;
            } catch (const JsonTypeError &error) {
                // The wording shows that depth was the reason; the unclosed text would otherwise
                // pass this test with an ordinary syntax error.
                EXPECT_NE(std::string(error.what()).find("nested deeper"), std::string::npos)
                    << shown;
            }
        }
    }
}

TEST(JsonParse, RefusesTextLargerThanItsSourceAllows)
{
    // ["abcd"] is exactly 8 bytes long and passes, so the limit is inclusive; one more letter
    // makes 9.
    EXPECT_EQ(json::parse(QByteArray(R"(["abcd"])"), 8), Json::array({"abcd"}));
    EXPECT_THROW(json::parse(QByteArray(R"(["abcde"])"), 8), JsonTypeError);
    // The limit counts UTF-8 bytes: "ñ" takes two.
    EXPECT_EQ(json::parse(QStringLiteral(R"(["ññ"])"), 8), Json::array({"ññ"}));
    // Just 7 characters, but 10 bytes in UTF-8.
    EXPECT_THROW(json::parse(QStringLiteral(R"(["ñññ"])"), 8), JsonTypeError);
    // Leading blanks count towards the size, even though the value itself is a single digit.
    EXPECT_THROW(json::parse(QString(20, QLatin1Char(' ')) + QStringLiteral("1"), 8),
                 JsonTypeError);
}

// Every failure of the parser is the project's error, and its message never carries the text
// that was read (a token, a password).
TEST(JsonParse, FailuresAreOwnErrorsWithoutTheTextRead)
{
    // Besides syntax errors, the texts cover numbers out of the double range, a byte that is not
    // UTF-8 and a lone surrogate: failures that a JSON library may report with other error types.
    for (const char *text : {R"({"token": secreto-123})", R"(["secreto-123)", "1e400", "-1e400",
                             "\"\xff secreto-123\"", R"("\ud800")"}) {
        try {
            json::parse(QByteArray(text), json::limits::storedValue);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const JsonTypeError &error) {
            EXPECT_EQ(std::string(error.what()).find("secreto"), std::string::npos) << text;
        }
    }
}

// Values built in code can be deeper than any parsed one: the text forms refuse them rather
// than recurse without end.
TEST(JsonTextForm, RefusesValuesDeeperThanTheLimit)
{
    // The loop runs kMaxDepth + 1 times and wraps the value in one list each time, so deep is one
    // level too deep and deep[0] stands exactly at the limit.
    Json deep = 1;
    for (int i = 0; i <= json::kMaxDepth; ++i)
        deep = Json::array({std::move(deep)});
    EXPECT_THROW(json::textForm(deep), JsonTypeError);
    EXPECT_THROW(json::dump(deep), JsonTypeError);
    // kMaxDepth brackets on either side and the digit 1 between them.
    EXPECT_EQ(json::textForm(deep[0]).size(), 2 * json::kMaxDepth + 1);
    EXPECT_EQ(json::dump(deep[0]).size(), 2 * json::kMaxDepth + 1);
}

} // namespace

// Split reading gives what a whole parse gives: the listed elements one by one, in order, and
// the rest of the answer with that list empty; wherever the list stands and whatever it holds.
TEST(JsonParseSplitting, HandsOverTheListedElementsAndAnswersTheRest)
{
    // In the second text a nested "productos" comes before the real one and must stay in the rest.
    // The later texts hold null, an object or no top-level object, so nothing is handed over.
    const char *const texts[] = {
        R"({"productos":[{"uid":"a","p":[{"x":1},{"x":2.0}]},{"uid":"b"}],"sync_timestamp":"t"})",
        R"({"sync_timestamp":"t","otros":{"productos":[1]},"productos":[[1,[2]],"x",null,{}]})",
        R"({"productos":[],"n":-3,"u":18446744073709551615,"b":true})",
        R"({"productos":null,"k":{"a":[{"b":{}}]}})",
        R"({"productos":{"a":1}})",
        R"([{"productos":[1]}])",
        R"("solo")",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const Json whole = json::parse(QByteArray(text), 1 << 10);
        std::vector<Json> elements;
        const Json rest = json::parseSplitting(QByteArray(text), 1 << 10, "productos",
                                               [&](Json &&e) { elements.push_back(std::move(e)); });
        // Without a top-level list the expected rest is the whole document and no element is
        // expected.
        Json expectedRest = whole;
        Json expectedElements = Json::array();
        if (whole.is_object() && whole.contains("productos") && whole["productos"].is_array()) {
            expectedElements = whole["productos"];
            expectedRest["productos"] = Json::array();
        }
        EXPECT_EQ(json::dump(rest), json::dump(expectedRest));
        EXPECT_EQ(json::dump(Json(elements)), json::dump(expectedElements));
    }
}

// The checks of a whole parse hold, and what the receiver throws stops the reading there.
TEST(JsonParseSplitting, FailsAsAWholeParseAndStopsWhereTheReceiverThrows)
{
    // Reads with a limit of 64 bytes. The callback throws on "mal" before it counts, so seen holds
    // just the elements accepted; it may be null when the count does not matter.
    const auto read = [](const QByteArray &text, int *seen = nullptr) {
        return json::parseSplitting(text, 64, "l", [seen](Json &&e) {
            if (e == "mal")
                throw std::runtime_error("elemento");
            if (seen)
                ++*seen;
        });
    };
    EXPECT_THROW(read(R"({"l":[1,2)"), JsonTypeError);
    EXPECT_THROW(read(R"({"l":[1] "x")"), JsonTypeError);
    // One blank more than the 64 bytes allowed.
    EXPECT_THROW(read(QByteArray(65, ' ')), JsonTypeError);
    EXPECT_THROW(read(QByteArray(json::kMaxDepth + 1, '[')), JsonTypeError);
    EXPECT_THROW(read("{\"l\":[\"\xff\"]}"), JsonTypeError);
    int seen = 0;
    EXPECT_THROW(read(R"({"l":[1,2,"mal",3]})", &seen), std::runtime_error);
    // 1 and 2 were counted, "mal" threw, and 3 was never handed over.
    EXPECT_EQ(seen, 2);
}
