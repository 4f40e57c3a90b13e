#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/engine/encodable_value.h"

namespace engine {

// The standard message codec's binary layout: a type tag per value, sizes below 254 in one
// byte, then 254 + uint16 or 255 + uint32 (little endian), and numeric arrays and doubles
// aligned to their element size from the start of the message.
class StandardMessageCodec final
{
public:
    enum Tag : std::uint8_t {
        Null = 0,
        True = 1,
        False = 2,
        Int32 = 3,
        Int64 = 4,
        LargeInt = 5,
        Float64 = 6,
        String = 7,
        Uint8List = 8,
        Int32List = 9,
        Int64List = 10,
        Float64List = 11,
        List = 12,
        Map = 13,
        Float32List = 14,
    };

    static std::vector<std::uint8_t> encode(const EncodableValue &value);
    // Empty when the bytes are not exactly one well-formed value.
    static std::optional<EncodableValue> decode(const std::vector<std::uint8_t> &bytes);

    // Building blocks for the method codec, which concatenates several values.
    static void writeValue(std::vector<std::uint8_t> &out, const EncodableValue &value);
    // Reads one value at `pos` and advances it; empty on malformed input.
    static std::optional<EncodableValue> readValue(const std::vector<std::uint8_t> &bytes,
                                                   std::size_t &pos);
    static void writeSize(std::vector<std::uint8_t> &out, std::uint32_t size);
};

} // namespace engine
