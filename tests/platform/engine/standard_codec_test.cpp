/*
 * Fixes the exact bytes of the message codec and of the method codec built on it. codecCases pairs
 * values with their encoding and is run in both directions, while stringMessage builds the long
 * strings that test the size forms. Method calls and envelopes are sequences of the same encoded
 * values, and an envelope adds a leading byte for success or error. Malformed input is reported as
 * an empty optional.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/standard_message_codec.h"
#include "platform/engine/standard_method_codec.h"

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::StandardMessageCodec;
using engine::StandardMethodCodec;
using Bytes = std::vector<std::uint8_t>;

namespace {

// One value with its complete encoded message; the name only labels a failure.
struct CodecCase
{
    const char *name;
    EncodableValue value;
    Bytes bytes;
};

// A message opens with a tag byte, and multi-byte numbers have their lowest byte first, so -2
// becomes FE FF FF FF. Strings and lists put a size after the tag. Typed number lists are then
// padded with zeros up to a multiple of the element size: for the int32 list, tag and size take
// two bytes, so two zeros move the first element to offset 4.
std::vector<CodecCase> codecCases()
{
    // Padding counts from the start of the message, not of the element: in the nested double, 0C
    // 01 06 takes three bytes, so five zeros bring the number to offset 8. Single integers get no
    // padding; the int32 in the plain list sits at offset 3.
    return {
        {"null", EncodableValue(), {0x00}},
        {"true", EncodableValue(true), {0x01}},
        {"false", EncodableValue(false), {0x02}},
        {"int32", EncodableValue(std::int32_t{1}), {0x03, 0x01, 0x00, 0x00, 0x00}},
        {"negative int32", EncodableValue(std::int32_t{-2}), {0x03, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"int64",
         EncodableValue(std::int64_t{1} << 32),
         {0x04, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        // The double is aligned to 8 bytes from the start of the message.
        {"double",
         EncodableValue(1.0),
         {0x06, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
        {"string", EncodableValue("hi"), {0x07, 0x02, 0x68, 0x69}},
        {"string counts UTF-8 bytes", EncodableValue("ñ"), {0x07, 0x02, 0xC3, 0xB1}},
        {"empty string", EncodableValue(""), {0x07, 0x00}},
        {"uint8 list", EncodableValue(std::vector<std::uint8_t>{1, 2}), {0x08, 0x02, 0x01, 0x02}},
        {"int32 list",
         EncodableValue(std::vector<std::int32_t>{1}),
         {0x09, 0x01, 0, 0, 0x01, 0x00, 0x00, 0x00}},
        {"int64 list",
         EncodableValue(std::vector<std::int64_t>{-1}),
         {0x0A, 0x01, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"float64 list",
         EncodableValue(std::vector<double>{1.0}),
         {0x0B, 0x01, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
        {"float32 list",
         EncodableValue(std::vector<float>{1.0f}),
         {0x0E, 0x01, 0, 0, 0x00, 0x00, 0x80, 0x3F}},
        {"list",
         EncodableValue(EncodableList{EncodableValue(std::int32_t{1}), EncodableValue("a")}),
         {0x0C, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01, 0x61}},
        {"double inside a list keeps the message's alignment",
         EncodableValue(EncodableList{EncodableValue(1.5)}),
         {0x0C, 0x01, 0x06, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}},
        {"map",
         EncodableValue(EncodableMap{{EncodableValue("k"), EncodableValue(true)}}),
         {0x0D, 0x01, 0x07, 0x01, 0x6B, 0x01}},
    };
}

// The caller supplies the size bytes, so the expected message does not depend on the encoder under
// test.
Bytes stringMessage(std::size_t length, const Bytes &sizeBytes)
{
    Bytes bytes{0x07};
    bytes.insert(bytes.end(), sizeBytes.begin(), sizeBytes.end());
    bytes.insert(bytes.end(), length, 'x');
    return bytes;
}

} // namespace

TEST(StandardMessageCodec, EncodesEachKindToItsExactBytesAndBack)
{
    for (const CodecCase &c : codecCases()) {
        SCOPED_TRACE(c.name);
        // Both directions are compared with the table rather than with each other, so matching
        // mistakes in encode and decode cannot cancel out.
        EXPECT_EQ(StandardMessageCodec::encode(c.value), c.bytes);
        const auto decoded = StandardMessageCodec::decode(c.bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.value);
    }
}

TEST(StandardMessageCodec, SizesSwitchToTwoAndFourByteFormsAtTheirBoundaries)
{
    // A length up to 253 fits in the single size byte. From 254 on, the marker FE precedes two
    // bytes, and from 65536 on, FF precedes four: 65536 is 0x00010000, written 00 00 01 00.
    const struct
    {
        std::size_t length;
        Bytes sizeBytes;
    } cases[] = {
        {253, {0xFD}},
        {254, {0xFE, 0xFE, 0x00}},
        {65535, {0xFE, 0xFF, 0xFF}},
        {65536, {0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        const EncodableValue value(std::string(c.length, 'x'));
        const Bytes expected = stringMessage(c.length, c.sizeBytes);
        EXPECT_EQ(StandardMessageCodec::encode(value), expected);
        EXPECT_EQ(StandardMessageCodec::decode(expected), value);
    }
}

TEST(StandardMessageCodec, RejectsMalformedInputWithoutReadingPastIt)
{
    // A size has to be compared with the bytes that remain: 07 05 61 announces five and holds one.
    // The float64 list would need 16 bytes from offset 8 but has one there. The last case is a
    // valid null followed by a spare byte, refused because a message must be consumed whole.
    const Bytes cases[] = {
        {},                                   // nothing
        {0x03, 0x01, 0x00},                   // truncated int32
        {0x07, 0x05, 0x61},                   // shorter than its size
        {0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, // a size far past the end
        {0x0B, 0x02, 0, 0, 0, 0, 0, 0, 0x00}, // truncated float64 list
        {0x0C, 0x02, 0x00},                   // list missing an element
        {0x0D, 0x01, 0x00},                   // map key without a value
        {0x0F},                               // unknown tag
        {0x00, 0x00},                         // trailing bytes
    };
    for (const Bytes &bytes : cases)
        EXPECT_FALSE(StandardMessageCodec::decode(bytes).has_value());
}

TEST(StandardMethodCodec, EnvelopesAndCallsHaveTheStandardLayout)
{
    // The byte 00 marks success and the encoded value follows. The text has eight characters with
    // its trailing space, hence the size 08.
    EXPECT_EQ(StandardMethodCodec::encodeSuccessEnvelope(EncodableValue("Windows ")),
              (Bytes{0x00, 0x07, 0x08, 0x57, 0x69, 0x6E, 0x64, 0x6F, 0x77, 0x73, 0x20}));
    EXPECT_EQ(StandardMethodCodec::encodeSuccessEnvelope(EncodableValue(true)),
              (Bytes{0x00, 0x01}));
    // The byte 01 marks an error; code, message and details follow as three encoded values.
    EXPECT_EQ(StandardMethodCodec::encodeErrorEnvelope("e", "m", EncodableValue()),
              (Bytes{0x01, 0x07, 0x01, 'e', 0x07, 0x01, 'm', 0x00}));
    // An empty message travels as null.
    EXPECT_EQ(StandardMethodCodec::encodeErrorEnvelope("e", "", EncodableValue(std::int32_t{7})),
              (Bytes{0x01, 0x07, 0x01, 'e', 0x00, 0x03, 0x07, 0x00, 0x00, 0x00}));
    // A call has no leading marker: its name comes first, then the arguments, here null.
    EXPECT_EQ(StandardMethodCodec::encodeMethodCall({"go", EncodableValue()}),
              (Bytes{0x07, 0x02, 'g', 'o', 0x00}));
}

TEST(StandardMethodCodec, DecodesCallsAndEnvelopes)
{
    const auto call = StandardMethodCodec::decodeMethodCall(
        StandardMethodCodec::encodeMethodCall({"detectBarcode", EncodableValue(2.5)}));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->method, "detectBarcode");
    EXPECT_EQ(call->arguments, EncodableValue(2.5));
    // The method name must be a text.
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(Bytes{0x01, 0x00}).has_value());

    const auto error = StandardMethodCodec::decodeEnvelope(
        StandardMethodCodec::encodeErrorEnvelope("code", "message", EncodableValue(true)));
    ASSERT_TRUE(error.has_value());
    // Having a value only means that the envelope could be decoded; this flag tells an error from
    // a success.
    EXPECT_FALSE(error->success);
    EXPECT_EQ(error->errorCode, "code");
    EXPECT_EQ(error->errorMessage, "message");
    EXPECT_EQ(error->errorDetails, EncodableValue(true));

    // The first byte must be 00 or 01: an empty buffer has none, and 02 is neither.
    EXPECT_FALSE(StandardMethodCodec::decodeEnvelope(Bytes{}).has_value());
    EXPECT_FALSE(StandardMethodCodec::decodeEnvelope(Bytes{0x02, 0x00}).has_value());
}
