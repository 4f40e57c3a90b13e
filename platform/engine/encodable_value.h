#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

// The alternatives follow the standard message codec's value kinds; monostate is null.
using EncodableVariant =
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                 std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                 std::vector<double>, EncodableList, EncodableMap, std::vector<float>>;

// A value that travels over a method channel. It holds the variant rather than deriving from it,
// so that comparing nested lists and maps does not recurse through the variant's operator<=>.
class EncodableValue
{
public:
    EncodableValue() = default;
    template <typename T,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, EncodableValue> &&
                                          std::is_constructible_v<EncodableVariant, T &&>>>
    EncodableValue(T &&value) : m_value(std::forward<T>(value))
    {}
    // Without this a string literal could pick the bool alternative.
    EncodableValue(const char *text) : m_value(std::string(text)) {}

    const EncodableVariant &variant() const { return m_value; }
    std::size_t index() const { return m_value.index(); }
    bool isNull() const { return holds<std::monostate>(); }
    template <typename T> bool holds() const { return std::holds_alternative<T>(m_value); }
    template <typename T> const T &get() const { return std::get<T>(m_value); }

    friend bool operator==(const EncodableValue &lhs, const EncodableValue &rhs)
    {
        return lhs.m_value == rhs.m_value;
    }
    friend bool operator<(const EncodableValue &lhs, const EncodableValue &rhs)
    {
        return lhs.m_value < rhs.m_value;
    }

private:
    EncodableVariant m_value;
};

} // namespace engine
