#include "app/repositories/turn_lines.h"

#include <charconv>
#include <cstring>
#include <cstdint>
#include <string_view>

#include "platform/core/json.h"
#include "platform/store/local_store_error.h"

using namespace Qt::StringLiterals;

namespace {

// A value read as the store's JSON reader reads it; none for another kind.
struct Number
{
    bool present = false;
    double value = 0;
};

// Walks a stored list of objects once, converting only the members asked for. It knows the
// plain JSON the store writes; on anything else (an escape in a key, a value it cannot convert
// exactly as the JSON reader does, malformed text) it gives up and the caller reads the text
// whole instead, so the answer never differs from the reader's.
class LineScanner final
{
public:
    explicit LineScanner(const QByteArrayView text)
        : m_p(text.data()), m_end(text.data() + text.size())
    {}

    std::optional<std::vector<CartItem>> lines()
    {
        std::vector<CartItem> out;
        if (!take('['))
            return std::nullopt;
        if (!take(']')) {
            do {
                skipSpace();
                if (m_p < m_end && *m_p == '{') {
                    CartItem line;
                    if (!object(line))
                        return std::nullopt;
                    out.push_back(std::move(line));
                } else {
                    if (!skipValue(1))
                        return std::nullopt;
                    out.push_back(CartItem{});
                }
            } while (take(','));
            if (!take(']'))
                return std::nullopt;
        }
        skipSpace();
        if (m_p != m_end)
            return std::nullopt;
        return out;
    }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool take(const char c)
    {
        skipSpace();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    // At a quote: the text between it and its closing quote, which it passes.
    bool string(std::string_view &raw, bool &escaped)
    {
        if (m_p >= m_end || *m_p != '"')
            return false;
        const char *start = ++m_p;
        escaped = false;
        // Most of the text is names: jump to the next quote, then look back for an escape.
        while (m_p < m_end) {
            const auto *quote =
                static_cast<const char *>(std::memchr(m_p, '"', std::size_t(m_end - m_p)));
            if (!quote)
                return false;
            const auto *escape =
                static_cast<const char *>(std::memchr(m_p, '\\', std::size_t(quote - m_p)));
            if (!escape) {
                raw = std::string_view(start, std::size_t(quote - start));
                m_p = quote + 1;
                return true;
            }
            escaped = true;
            m_p = escape + 2; // the escaped character, a quote too, is passed
        }
        return false;
    }

    bool literal(const std::string_view word)
    {
        if (std::size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    // A number token as JSON writes it; `integral` when it has neither fraction nor exponent.
    bool numberToken(std::string_view &token, bool &integral)
    {
        const char *start = m_p;
        const auto digits = [this] {
            const char *from = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            return m_p > from;
        };
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else if (!digits())
            return false;
        integral = true;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            integral = false;
            if (!digits())
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            integral = false;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
        }
        token = std::string_view(start, std::size_t(m_p - start));
        return true;
    }

    // The value of a number token as the JSON reader stores it and reads it as a real: an
    // integer that fits 64 bits converted from that integer, any other from its decimal text,
    // both rounded to the nearest double.
    static bool numberValue(const std::string_view token, const bool integral, double &out)
    {
        const char *first = token.data();
        const char *last = first + token.size();
        if (integral) {
            std::int64_t signedValue = 0;
            if (const auto r = std::from_chars(first, last, signedValue);
                r.ec == std::errc() && r.ptr == last) {
                out = static_cast<double>(signedValue);
                return true;
            }
            std::uint64_t unsignedValue = 0;
            if (const auto r = std::from_chars(first, last, unsignedValue);
                r.ec == std::errc() && r.ptr == last) {
                out = static_cast<double>(unsignedValue);
                return true;
            }
        }
        const auto r = std::from_chars(first, last, out);
        return r.ec == std::errc() && r.ptr == last;
    }

    // Any value, passed without converting it.
    bool skipValue(const int depth)
    {
        if (depth > json::kMaxDepth)
            return false;
        skipSpace();
        if (m_p >= m_end)
            return false;
        switch (*m_p) {
        case '"': {
            std::string_view raw;
            bool escaped = false;
            return string(raw, escaped);
        }
        case '{':
            return members([this, depth](std::string_view, bool) { return skipValue(depth + 1); });
        case '[':
            ++m_p;
            if (take(']'))
                return true;
            do {
                if (!skipValue(depth + 1))
                    return false;
            } while (take(','));
            return take(']');
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default: {
            std::string_view token;
            bool integral = false;
            return numberToken(token, integral);
        }
        }
    }

    // A member's value read as a number: none for another kind, which is passed.
    bool numberMember(Number &out)
    {
        skipSpace();
        out = {};
        if (m_p < m_end && (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))) {
            std::string_view token;
            bool integral = false;
            if (!numberToken(token, integral) || !numberValue(token, integral, out.value))
                return false;
            out.present = true;
            return true;
        }
        return skipValue(2);
    }

    // An object's members, at its brace: `each(key, escaped)` reads or passes each value.
    template <class Each> bool members(const Each &each)
    {
        ++m_p;
        if (take('}'))
            return true;
        do {
            skipSpace();
            std::string_view key;
            bool escaped = false;
            if (!string(key, escaped) || !take(':') || !each(key, escaped))
                return false;
        } while (take(','));
        return take('}');
    }

    // A line object, at its brace. A key the scanner would have to decode is left to the reader.
    bool object(CartItem &line)
    {
        line.taxAmount = std::nullopt;
        return members([this, &line](const std::string_view key, const bool escaped) {
            return !escaped && member(key, line);
        });
    }

    bool member(const std::string_view key, CartItem &line)
    {
        if (key == "productId") {
            skipSpace();
            if (m_p < m_end && *m_p == '"') {
                std::string_view raw;
                bool escaped = false;
                if (!string(raw, escaped))
                    return false;
                if (escaped) {
                    // Rare: the JSON reader decodes the escapes.
                    try {
                        const Json decoded =
                            json::parse(QByteArrayView(raw.data() - 1, qsizetype(raw.size() + 2)),
                                        json::limits::storedValue);
                        line.productId =
                            QString::fromStdString(decoded.get_ref<const std::string &>());
                    } catch (const JsonTypeError &) {
                        return false;
                    }
                } else {
                    line.productId = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
                }
                return true;
            }
            line.productId = std::nullopt;
            return skipValue(2);
        }
        if (key == "productPrice" || key == "quantity" || key == "taxAmount") {
            Number number;
            if (!numberMember(number))
                return false;
            const std::optional<double> value =
                number.present ? std::optional<double>(number.value) : std::nullopt;
            if (key == "productPrice")
                line.productPrice = value;
            else if (key == "quantity")
                line.quantity = value.value_or(1);
            else
                line.taxAmount = value;
            return true;
        }
        if (key == "isDeposit") {
            skipSpace();
            if (literal("true")) {
                line.isDeposit = true;
                return true;
            }
            if (literal("false")) {
                line.isDeposit = false;
                return true;
            }
            Number number;
            if (!numberMember(number))
                return false;
            line.isDeposit = number.present && number.value == 1;
            return true;
        }
        return skipValue(2);
    }

    const char *m_p;
    const char *m_end;
};

std::optional<double> numberOf(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

// The same fields from the whole tree, for the text the scanner gives up on.
std::vector<CartItem> linesFromTree(const QByteArrayView items)
{
    Json list;
    try {
        list = json::parse(items, json::limits::storedValue);
    } catch (const JsonTypeError &) {
        throw LocalStoreError(u"Stored value of property items is not valid JSON"_s);
    }
    std::vector<CartItem> out;
    if (!list.is_array())
        return out;
    out.reserve(list.size());
    for (const Json &element : list) {
        CartItem line;
        if (element.is_object()) {
            const auto field = [&element](const char *name) -> const Json & {
                static const Json none;
                const auto found = element.find(name);
                return found == element.end() ? none : *found;
            };
            const Json &product = field("productId");
            line.productId = product.is_string() ? std::optional<QString>(QString::fromStdString(
                                                       product.get_ref<const std::string &>()))
                                                 : std::nullopt;
            line.productPrice = numberOf(field("productPrice"));
            line.quantity = numberOf(field("quantity")).value_or(1);
            line.taxAmount = numberOf(field("taxAmount"));
            const Json &deposit = field("isDeposit");
            line.isDeposit = deposit.is_boolean()
                                 ? deposit.get<bool>()
                                 : deposit.is_number() && deposit.get<double>() == 1;
        }
        out.push_back(std::move(line));
    }
    return out;
}

} // namespace

std::vector<CartItem> turnLinesOf(const QByteArrayView items)
{
    // The store writes its lists compact: anything else is no list of lines.
    if (items.isEmpty() || items.front() != '[')
        return {};
    if (std::optional<std::vector<CartItem>> scanned = LineScanner(items).lines())
        return std::move(*scanned);
    return linesFromTree(items);
}

std::optional<std::vector<std::optional<QString>>> turnPaymentKeysOf(const QByteArrayView parts)
{
    if (parts.isEmpty() || parts.front() != '[' || parts == "[]")
        return std::nullopt;
    Json list;
    try {
        list = json::parse(parts, json::limits::storedValue);
    } catch (const JsonTypeError &) {
        throw LocalStoreError(u"Stored value of property splitPayments is not valid JSON"_s);
    }
    if (!list.is_array() || list.empty())
        return std::nullopt;
    std::vector<std::optional<QString>> keys;
    keys.reserve(list.size());
    for (const Json &part : list) {
        std::optional<QString> key;
        if (part.is_object()) {
            const auto found = part.find("methodKey");
            if (found != part.end() && found->is_string())
                key = QString::fromStdString(found->get_ref<const std::string &>());
        }
        keys.push_back(std::move(key));
    }
    return keys;
}
