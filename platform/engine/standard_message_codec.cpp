/*
 * Turns an EncodableValue tree into tagged bytes and back. Writing appends to one vector owned by
 * the caller and recurses into lists and maps; padding is counted from the start of that vector,
 * so whatever already lies in it shifts the padding. Reading goes through a Reader that works on
 * the caller's bytes and position, so several values can be taken in turn from one message. A
 * failed read gives an empty optional, which passes up through the enclosing lists and maps and
 * discards what they had gathered.
 */
#include "platform/engine/standard_message_codec.h"

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace engine {

static_assert(std::endian::native == std::endian::little,
              "the codec writes numbers in the machine's order, which must be little endian");

namespace {

// Copies the object's bytes as they lie in memory, so T must be a plain number: the uint16 258
// comes out as 2, 1.
template <typename T> void writeRaw(std::vector<std::uint8_t> &out, const T &value)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void writeAlignment(std::vector<std::uint8_t> &out, std::size_t alignment)
{
    while (out.size() % alignment != 0)
        out.push_back(0);
}

// Two int32 items written to an empty buffer take 12 bytes: the tag at 0, the size at 1, padding
// at 2 and 3, and the items from 4.
template <typename T>
void writeArray(std::vector<std::uint8_t> &out, std::uint8_t tag, const std::vector<T> &items)
{
    out.push_back(tag);
    StandardMessageCodec::writeSize(out, static_cast<std::uint32_t>(items.size()));
    // Padding is written even for an empty list, because readArray aligns before it looks at the
    // count; without it the two sides would disagree on where the next value starts.
    if constexpr (sizeof(T) > 1)
        writeAlignment(out, sizeof(T));
    if (items.empty())
        return;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(items.data());
    out.insert(out.end(), bytes, bytes + items.size() * sizeof(T));
}

// Holds references, so the bytes and the position must outlive it. A failed read can leave the
// position in the middle of a value, so reading cannot resume from there.
class Reader
{
public:
    Reader(const std::vector<std::uint8_t> &bytes, std::size_t &pos) : m_bytes(bytes), m_pos(pos) {}

    bool has(std::size_t count) const
    {
        // The first test keeps the subtraction from wrapping below zero, and comparing with the
        // remainder avoids an overflow in m_pos + count.
        return m_pos <= m_bytes.size() && count <= m_bytes.size() - m_pos;
    }

    template <typename T> std::optional<T> read()
    {
        if (!has(sizeof(T)))
            return std::nullopt;
        T value;
        // The number may start at an address not aligned for T, such as an int32 right after its
        // tag, so it is copied rather than read through a cast pointer.
        std::memcpy(&value, m_bytes.data() + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return value;
    }

    bool align(std::size_t alignment)
    {
        // At position 5 with alignment 4 the padding is 3; at position 8 the inner part gives 4
        // and the outer modulo makes it 0. The skipped bytes are not compared with zero.
        const std::size_t padding = (alignment - m_pos % alignment) % alignment;
        if (!has(padding))
            return false;
        m_pos += padding;
        return true;
    }

    std::optional<std::uint32_t> readSize()
    {
        const auto first = read<std::uint8_t>();
        if (!first)
            return std::nullopt;
        // 254 and 255 announce a wider size, so one byte can hold at most 253. The bytes 254, 44,
        // 1 give 300.
        if (*first < 254)
            return *first;
        if (*first == 254) {
            const auto size = read<std::uint16_t>();
            return size ? std::optional<std::uint32_t>(*size) : std::nullopt;
        }
        return read<std::uint32_t>();
    }

    template <typename T> std::optional<std::vector<T>> readArray()
    {
        const auto count = readSize();
        if (!count || !align(sizeof(T)))
            return std::nullopt;
        // Checked before the vector is allocated, so a false count cannot claim memory the message
        // does not back. Dividing avoids an overflow in count times size: with 10 bytes left and
        // 4-byte items, a count of 3 is refused because 10 / 4 is 2.
        if (*count > (m_bytes.size() - m_pos) / sizeof(T))
            return std::nullopt;
        std::vector<T> items(*count);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (*count > 0)
            std::memcpy(items.data(), m_bytes.data() + m_pos, *count * sizeof(T));
        m_pos += *count * sizeof(T);
        return items;
    }

    // The outermost value has depth 0, so a value inside 256 containers is still read, while one
    // inside 257 makes the whole message fail.
    std::optional<EncodableValue> readValue(int depth)
    {
        // Nesting is bounded so that hostile input cannot exhaust the stack.
        if (depth > 256)
            return std::nullopt;
        const auto tag = read<std::uint8_t>();
        if (!tag)
            return std::nullopt;
        switch (*tag) {
        case StandardMessageCodec::Null:
            return EncodableValue();
        case StandardMessageCodec::True:
            return EncodableValue(true);
        case StandardMessageCodec::False:
            return EncodableValue(false);
        case StandardMessageCodec::Int32:
            return wrap(read<std::int32_t>());
        case StandardMessageCodec::Int64:
            return wrap(read<std::int64_t>());
        case StandardMessageCodec::Float64: {
            if (!align(8))
                return std::nullopt;
            return wrap(read<double>());
        }
        // The digits are kept as text, not converted to a number. writeValue has no branch for
        // this tag, so such a value is written back as a String.
        case StandardMessageCodec::LargeInt: // a hexadecimal text
        case StandardMessageCodec::String: {
            auto chars = readArray<std::uint8_t>();
            if (!chars)
                return std::nullopt;
            return EncodableValue(std::string(chars->begin(), chars->end()));
        }
        case StandardMessageCodec::Uint8List:
            return wrap(readArray<std::uint8_t>());
        case StandardMessageCodec::Int32List:
            return wrap(readArray<std::int32_t>());
        case StandardMessageCodec::Int64List:
            return wrap(readArray<std::int64_t>());
        case StandardMessageCodec::Float64List:
            return wrap(readArray<double>());
        case StandardMessageCodec::Float32List:
            return wrap(readArray<float>());
        case StandardMessageCodec::List: {
            const auto count = readSize();
            if (!count)
                return std::nullopt;
            EncodableList list;
            // The count is not used to reserve memory: the list grows only as items are really
            // read, and a count that is too high ends at the first missing item.
            for (std::uint32_t i = 0; i < *count; ++i) {
                auto item = readValue(depth + 1);
                if (!item)
                    return std::nullopt;
                list.push_back(std::move(*item));
            }
            return EncodableValue(std::move(list));
        }
        case StandardMessageCodec::Map: {
            const auto count = readSize();
            if (!count)
                return std::nullopt;
            EncodableMap map;
            for (std::uint32_t i = 0; i < *count; ++i) {
                auto key = readValue(depth + 1);
                if (!key)
                    return std::nullopt;
                auto value = readValue(depth + 1);
                if (!value)
                    return std::nullopt;
                // A repeated key keeps the last value, so the map can end up smaller than the
                // count.
                map.insert_or_assign(std::move(*key), std::move(*value));
            }
            return EncodableValue(std::move(map));
        }
        // An unknown tag says nothing about the length of its value, so it cannot be skipped and
        // reading has to stop.
        default:
            return std::nullopt;
        }
    }

private:
    template <typename T> static std::optional<EncodableValue> wrap(std::optional<T> value)
    {
        if (!value)
            return std::nullopt;
        return EncodableValue(std::move(*value));
    }

    const std::vector<std::uint8_t> &m_bytes;
    std::size_t &m_pos;
};

} // namespace

// 253 takes one byte, 254 becomes 254, 254, 0, and 65536 becomes 255, 0, 0, 1, 0. The form must
// match readSize.
void StandardMessageCodec::writeSize(std::vector<std::uint8_t> &out, std::uint32_t size)
{
    if (size < 254) {
        out.push_back(static_cast<std::uint8_t>(size));
    } else if (size <= std::numeric_limits<std::uint16_t>::max()) {
        out.push_back(254);
        writeRaw(out, static_cast<std::uint16_t>(size));
    } else {
        out.push_back(255);
        writeRaw(out, size);
    }
}

// The type held picks the tag, not the magnitude: an int64 of 5 is written as Int64 in nine bytes
// and comes back as an int64.
void StandardMessageCodec::writeValue(std::vector<std::uint8_t> &out, const EncodableValue &value)
{
    std::visit(
        [&out](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.push_back(Null);
            } else if constexpr (std::is_same_v<T, bool>) {
                out.push_back(v ? True : False);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                out.push_back(Int32);
                writeRaw(out, v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out.push_back(Int64);
                writeRaw(out, v);
            } else if constexpr (std::is_same_v<T, double>) {
                out.push_back(Float64);
                writeAlignment(out, 8);
                writeRaw(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                out.push_back(String);
                // The size counts bytes, not characters, and text gets no padding.
                writeSize(out, static_cast<std::uint32_t>(v.size()));
                out.insert(out.end(), v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                writeArray(out, Uint8List, v);
            } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
                writeArray(out, Int32List, v);
            } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
                writeArray(out, Int64List, v);
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                writeArray(out, Float64List, v);
            } else if constexpr (std::is_same_v<T, std::vector<float>>) {
                writeArray(out, Float32List, v);
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                out.push_back(List);
                writeSize(out, static_cast<std::uint32_t>(v.size()));
                for (const EncodableValue &item : v)
                    writeValue(out, item);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                out.push_back(Map);
                // The size counts pairs; each key is followed directly by its value, as readValue
                // expects.
                writeSize(out, static_cast<std::uint32_t>(v.size()));
                for (const auto &[key, item] : v) {
                    writeValue(out, key);
                    writeValue(out, item);
                }
            }
        },
        value.variant());
}

std::optional<EncodableValue>
StandardMessageCodec::readValue(const std::vector<std::uint8_t> &bytes, std::size_t &pos)
{
    Reader reader(bytes, pos);
    return reader.readValue(0);
}

std::vector<std::uint8_t> StandardMessageCodec::encode(const EncodableValue &value)
{
    std::vector<std::uint8_t> out;
    writeValue(out, value);
    return out;
}

std::optional<EncodableValue> StandardMessageCodec::decode(const std::vector<std::uint8_t> &bytes)
{
    std::size_t pos = 0;
    auto value = readValue(bytes, pos);
    // readValue stops after one value, so the position shows whether bytes are left over: a Null
    // tag followed by one more byte is refused.
    if (!value || pos != bytes.size())
        return std::nullopt;
    return value;
}

} // namespace engine
