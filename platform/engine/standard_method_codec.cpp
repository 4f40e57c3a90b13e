/*
 * Frames calls and replies as StandardMessageCodec values laid end to end in one buffer, with a
 * status byte in front of a reply. Writers append to one vector and readers carry one position
 * from value to value, so the order of the calls is the format itself and must be the same on both
 * sides. A decoder answers with an empty optional when a part is malformed or has the wrong type,
 * or when bytes are left at the end.
 */
#include "platform/engine/standard_method_codec.h"

#include "platform/engine/standard_message_codec.h"

namespace engine {

std::vector<std::uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    std::vector<std::uint8_t> out;
    StandardMessageCodec::writeValue(out, EncodableValue(call.method));
    StandardMessageCodec::writeValue(out, call.arguments);
    return out;
}

std::optional<MethodCall>
StandardMethodCodec::decodeMethodCall(const std::vector<std::uint8_t> &bytes)
{
    std::size_t pos = 0;
    const auto name = StandardMessageCodec::readValue(bytes, pos);
    if (!name || !name->holds<std::string>())
        return std::nullopt;
    auto arguments = StandardMessageCodec::readValue(bytes, pos);
    if (!arguments || pos != bytes.size())
        return std::nullopt;
    return MethodCall{name->get<std::string>(), std::move(*arguments)};
}

std::vector<std::uint8_t> StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue &result)
{
    // The braces make one element of value 0, not an empty vector. The byte counts for alignment:
    // a double result has its tag at 1 and its number at 8.
    std::vector<std::uint8_t> out{0};
    StandardMessageCodec::writeValue(out, result);
    return out;
}

std::vector<std::uint8_t> StandardMethodCodec::encodeErrorEnvelope(const std::string &code,
                                                                   const std::string &message,
                                                                   const EncodableValue &details)
{
    std::vector<std::uint8_t> out{1};
    StandardMessageCodec::writeValue(out, EncodableValue(code));
    // An empty message travels as null, and decodeEnvelope turns null back into an empty string.
    StandardMessageCodec::writeValue(out,
                                     message.empty() ? EncodableValue() : EncodableValue(message));
    StandardMessageCodec::writeValue(out, details);
    return out;
}

std::optional<MethodReply>
StandardMethodCodec::decodeEnvelope(const std::vector<std::uint8_t> &bytes)
{
    if (bytes.empty())
        return std::nullopt;
    // Reading starts past the status byte but in the same vector, since cutting the byte off would
    // shift the padding.
    std::size_t pos = 1;
    MethodReply reply;
    if (bytes[0] == 0) {
        auto result = StandardMessageCodec::readValue(bytes, pos);
        if (!result || pos != bytes.size())
            return std::nullopt;
        reply.success = true;
        reply.result = std::move(*result);
        return reply;
    }
    if (bytes[0] != 1)
        return std::nullopt;
    const auto code = StandardMessageCodec::readValue(bytes, pos);
    if (!code || !code->holds<std::string>())
        return std::nullopt;
    const auto message = StandardMessageCodec::readValue(bytes, pos);
    if (!message || !(message->isNull() || message->holds<std::string>()))
        return std::nullopt;
    auto details = StandardMessageCodec::readValue(bytes, pos);
    if (!details || pos != bytes.size())
        return std::nullopt;
    reply.errorCode = code->get<std::string>();
    reply.errorMessage = message->isNull() ? std::string() : message->get<std::string>();
    reply.errorDetails = std::move(*details);
    return reply;
}

} // namespace engine
