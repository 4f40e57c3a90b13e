#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/encodable_value.h"

namespace engine {

struct MethodCall
{
    std::string method;
    EncodableValue arguments;
};

// What a reply envelope holds; a not-implemented answer is an empty reply, not an envelope.
struct MethodReply
{
    bool success = false;
    EncodableValue result;
    std::string errorCode;
    std::string errorMessage;
    EncodableValue errorDetails;
};

// The standard method codec: a call is the method name then the arguments; a success envelope
// is 0 then the result; an error envelope is 1, the code, the message (or null) and the details.
class StandardMethodCodec final
{
public:
    static std::vector<std::uint8_t> encodeMethodCall(const MethodCall &call);
    static std::optional<MethodCall> decodeMethodCall(const std::vector<std::uint8_t> &bytes);

    static std::vector<std::uint8_t> encodeSuccessEnvelope(const EncodableValue &result);
    static std::vector<std::uint8_t> encodeErrorEnvelope(const std::string &code,
                                                         const std::string &message,
                                                         const EncodableValue &details);
    // Empty when the bytes are not a well-formed envelope (an empty reply is not one).
    static std::optional<MethodReply> decodeEnvelope(const std::vector<std::uint8_t> &bytes);
};

} // namespace engine
