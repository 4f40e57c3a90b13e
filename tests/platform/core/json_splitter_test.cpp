// Reading a text that arrives in pieces: wherever the pieces are cut, the same elements and rest
// as one whole parse; a text that is broken or ends early never reads as a whole one.

#include <gtest/gtest.h>

#include <vector>

#include <QByteArray>

#include "platform/core/json_splitter.h"

namespace {

// What one split reading delivers: the elements in the order the callback received them, and the
// remaining document from finish().
struct Read
{
    std::vector<Json> elements;
    Json rest;
};

// The text fed in the given pieces (cut at each offset of `cuts`).
Read readInPieces(const QByteArray &text, const std::vector<qsizetype> &cuts)
{
    // Declared before the splitter because the callback holds a reference to it and writes into it
    // during feed().
    Read read;
    json::Splitter splitter(1 << 12, "productos", [&read](Json &&element) {
        read.elements.push_back(std::move(element));
    });
    qsizetype from = 0;
    // Offsets must ascend and stay within the text, since each piece runs from the previous cut to
    // this one: cuts 3 and 5 in 8 bytes feed 3, 2 and 3 bytes.
    for (const qsizetype cut : cuts) {
        splitter.feed(QByteArrayView(text).sliced(from, cut - from));
        from = cut;
    }
    // Feeds what follows the last cut, or the whole text when there are no cuts. finish() may come
    // only after this, as it judges whether the text is complete.
    splitter.feed(QByteArrayView(text).sliced(from));
    read.rest = splitter.finish();
    return read;
}

// Starts at 1 and stops before the size so that no piece is empty. Multi-byte characters and
// escapes are thus split in the middle.
std::vector<qsizetype> everyByte(const QByteArray &text)
{
    std::vector<qsizetype> cuts;
    for (qsizetype i = 1; i < text.size(); ++i)
        cuts.push_back(i);
    return cuts;
}

TEST(JsonSplitter, AnyCutReadsAsTheWholeText)
{
    const char *const texts[] = {
        // Escapes, surrogate pairs and raw UTF-8, brackets and commas inside texts.
        R"({"productos":[{"uid":"a\"],[{","n":"Caf\u00e9 \ud83d\ude00 ñ","p":[{"x":1},{"x":2.0}]} ,)"
        R"( "x\\" , [1,[2,{}]] ,null,-0.5e3],"sync_timestamp":"t\\\""})",
        R"( { "otros" : {"productos":[1]}, "product\u006fs" : [ {"uid":"b"} ] , "n":1 } )",
        R"({"a":"productos","productos":[]})",
        R"({"productos":null,"k":{"a":[{"b":{}}]}})",
        R"({"productos":{"a":[1,2]}})",
        R"([{"productos":[1]}])",
        R"("solo")",
    };
    for (const char *raw : texts) {
        const QByteArray text(raw);
        SCOPED_TRACE(raw);
        // The ordinary parser supplies the expected result, so the splitter is held to it and not
        // to hand-written values.
        const Json whole = json::parse(text, 1 << 12);
        Json expectedRest = whole;
        Json expectedElements = Json::array();
        if (whole.is_object() && whole.contains("productos") && whole["productos"].is_array()) {
            expectedElements = whole["productos"];
            // The key stays in the rest with an empty list, which keeps its place among the other
            // keys.
            expectedRest["productos"] = Json::array();
        }
        // No cut, a cut at each byte, and then one list per single cut position: n + 1 ways to
        // read a text of n bytes.
        std::vector<std::vector<qsizetype>> cutsList{{}, everyByte(text)};
        for (qsizetype cut = 1; cut < text.size(); ++cut)
            cutsList.push_back({cut});
        for (const std::vector<qsizetype> &cuts : cutsList) {
            const Read read = readInPieces(text, cuts);
            // Comparing dumped text also catches a changed key order or a 2.0 that turned into 2,
            // which comparing values as numbers could miss.
            ASSERT_EQ(json::dump(Json(read.elements)), json::dump(expectedElements))
                << cuts.size() << " cuts, first at " << (cuts.empty() ? 0 : cuts.front());
            ASSERT_EQ(json::dump(read.rest), json::dump(expectedRest));
        }
    }
}

TEST(JsonSplitter, ABrokenOrShortTextFailsWhereverItIsCut)
{
    const QByteArray complete = R"({"productos":[{"uid":"a","s":"\ud83d\ude00"},[1]],"t":"x"})";
    // Takes each proper prefix, from the empty text to the one lacking just the final brace.
    std::vector<QByteArray> broken;
    for (qsizetype size = 0; size < complete.size(); ++size)
        broken.push_back(complete.left(size));
    for (const char *text : {
             R"({"productos":[1,,2]})",
             R"({"productos":[,1]})",
             R"({"productos":[1,]})",
             R"({"productos":[1}})",
             R"({"productos":[{"a":1]}]})",
             R"({"productos":[1 2]})",
             R"({"productos":[{"a":1}{"b":2}]})",
             R"({"productos":[1]} x)",
             R"({"productos":[1]}})",
             R"({"productos":[1]}{"productos":[2]})",
             R"({"productos":[1] "x"})",
             R"({"x":,"productos":[1]})",
             R"({"productos":["\ud83d"]})",
             "{\"productos\":[\"\xff\"]}",
         })
        broken.emplace_back(text);
    // The object and the list already use two levels, so kMaxDepth more brackets go past the
    // nesting limit.
    broken.push_back("{\"productos\":[" + QByteArray(json::kMaxDepth, '[') + "]}");
    for (const QByteArray &text : broken) {
        SCOPED_TRACE(text.toStdString());
        // The error may come from feed() or from finish(), depending on where the fault lies;
        // readInPieces covers both.
        EXPECT_THROW(readInPieces(text, {}), JsonTypeError);
        EXPECT_THROW(readInPieces(text, everyByte(text)), JsonTypeError);
    }
}

// Past the size limit the reading stops as the piece that crosses it arrives.
TEST(JsonSplitter, RefusesATextLargerThanItsLimitAsItArrives)
{
    int seen = 0;
    // The first piece has 10 bytes and the second 11, so the total of 21 crosses the limit of 16
    // within the second piece.
    json::Splitter splitter(16, "l", [&seen](Json &&) { ++seen; });
    splitter.feed(R"({"l":[1,2,)");
    EXPECT_EQ(seen, 2);
    EXPECT_THROW(splitter.feed("3,4,5,6,7]}"), JsonTypeError);
    // Nothing of the crossing piece is handed over, not even the 3 that lies within the first 16
    // bytes.
    EXPECT_EQ(seen, 2);
}

} // namespace
