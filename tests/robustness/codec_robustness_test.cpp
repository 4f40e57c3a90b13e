/*
 * Feeds bytes to the method codec in two ways. The first test encodes calls and envelopes, hands
 * them as seeds to the shared feeder, and tries each document it gets back as a call, as an
 * envelope and as a bare value. What decodes is encoded once more, and for calls the bytes must
 * stay stable. The second test builds by hand a call nested too deep to be made through the value
 * types and expects it to be refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/standard_message_codec.h"
#include "platform/engine/standard_method_codec.h"
#include "robustness_helpers.h"

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::StandardMessageCodec;
using engine::StandardMethodCodec;

namespace {

QByteArray bytesOf(const std::vector<std::uint8_t> &bytes)
{
    // The size is passed explicitly because encoded messages hold zero bytes, which would
    // otherwise end the text early.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

std::vector<std::uint8_t> vectorOf(const QByteArray &bytes)
{
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

EncodableValue nestedLists(const int levels)
{
    EncodableValue value(std::int32_t{7});
    // Each turn wraps the previous value in a list of one element: 0 levels give 7, 2 levels give
    // [[7]].
    for (int i = 0; i < levels; ++i)
        value = EncodableList{value};
    return value;
}

EncodableValue arguments()
{
    return EncodableMap{
        {EncodableValue("codigo"), EncodableValue("7501055363057")},
        {EncodableValue("formatos"), EncodableList{EncodableValue("ean13"), EncodableValue(3)}},
        {EncodableValue("ancho"), EncodableValue(std::int64_t{1} << 40)},
        {EncodableValue("escala"), EncodableValue(0.75)},
        {EncodableValue("imagen"), EncodableValue(std::vector<std::uint8_t>{0, 1, 254, 255})},
        {EncodableValue("puntos"), EncodableValue(std::vector<double>{1.5, -2.25})},
        {EncodableValue("marcos"), EncodableValue(std::vector<float>{0.5f})},
        {EncodableValue("ids"), EncodableValue(std::vector<std::int32_t>{1, -1})},
        {EncodableValue("tiempos"), EncodableValue(std::vector<std::int64_t>{-5})},
        {EncodableValue(std::int32_t{9}), EncodableValue()},
        {EncodableValue("activo"), EncodableValue(true)},
    };
}

// Whatever arrives on a channel is decoded into a call or an envelope, or refused; what is
// decoded is encoded again and compared, the copies and writers running over it.
TEST(CodecReaders, MethodCallsAndEnvelopesAreDecodedOrRefused)
{
    const std::vector<QByteArray> seeds = {
        bytesOf(StandardMethodCodec::encodeMethodCall({"escanear", arguments()})),
        bytesOf(StandardMethodCodec::encodeMethodCall({"profundo", nestedLists(250)})),
        bytesOf(StandardMethodCodec::encodeSuccessEnvelope(arguments())),
        bytesOf(
            StandardMethodCodec::encodeErrorEnvelope("sin_camara", "No hay cámara", arguments())),
    };
    // What is decoded encodes to the same bytes again (compared as bytes: a NaN read from the
    // channel is not equal to itself).
    const auto read = [](const QByteArray &bytes) {
        const std::vector<std::uint8_t> data = vectorOf(bytes);
        if (const auto call = StandardMethodCodec::decodeMethodCall(data)) {
            const auto again = StandardMethodCodec::encodeMethodCall(*call);
            // The reference is `again`, not `data`: the writer's own output has to survive another
            // round, while the incoming bytes need not be reproduced.
            EXPECT_EQ(StandardMethodCodec::encodeMethodCall(
                          StandardMethodCodec::decodeMethodCall(again).value()),
                      again);
        }
        if (const auto reply = StandardMethodCodec::decodeEnvelope(data))
            StandardMethodCodec::encodeSuccessEnvelope(reply->result);
        if (const auto value = StandardMessageCodec::decode(data))
            StandardMessageCodec::encode(*value);
    };
    const robustness::Reader reader{"method_codec", seeds, read, robustness::kDocuments * 2,
                                    /*binary=*/true};
    const robustness::Outcome outcome = robustness::feed(reader);
    for (const std::string &fault : outcome.faults)
        ADD_FAILURE() << fault;
}

TEST(CodecReaders, DeepValuesAreRefused)
{
    // Written by hand: building such a value would overflow the stack of the test itself.
    std::vector<std::uint8_t> deep = {StandardMessageCodec::String, 8};
    for (const char c : std::string("profundo"))
        deep.push_back(std::uint8_t(c));
    // Each pair of bytes opens a list of one element, so 100,000 levels take 200,000 bytes and the
    // whole message 200,011.
    for (int i = 0; i < 100000; ++i)
        deep.insert(deep.end(), {StandardMessageCodec::List, 1});
    // The innermost element closes the message properly, so a refusal comes from its depth and not
    // from bytes that end too soon.
    deep.push_back(StandardMessageCodec::Null);
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(deep));
}

} // namespace
