/*
 * Damages a JSON document in stages, all fed by one random state. The tree stage parses the seed
 * and changes chosen nodes in place; the text stage writes the tree out and swaps markers for raw
 * text that a tree cannot hold; the byte stage, reached three times in ten, edits the result
 * without regard to JSON. One call in forty skips these stages for a ready-made form. Adding or
 * reordering a draw changes what a given seed yields.
 */
#include "tests/support/json_mutator.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/json.h"

namespace {

// Values of every kind that readers tend to mistake for one another or overflow on.
const std::vector<Json> &odditiesOfKind()
{
    static const std::vector<Json> values = [] {
        std::vector<Json> v = {
            nullptr,
            true,
            false,
            0,
            -1,
            1,
            std::int64_t(2147483648),
            std::numeric_limits<std::int64_t>::max(),
            std::numeric_limits<std::int64_t>::min(),
            std::numeric_limits<std::uint64_t>::max(),
            0.5,
            -0.0,
            1e308,
            -1e308,
            4.9e-324,
            1e15 + 0.3,
            "",
            " ",
            "0",
            "-1",
            "1.5",
            "1e400",
            "NaN",
            "Infinity",
            "-Infinity",
            "abc",
            "true",
            "null",
            "2025-13-45T99:99:99Z",
            "2025-06-10T10:00:00Z",
            "2025-06-10",
            "9999-12-31T23:59:59.999999Z",
            "-271821-04-20T00:00:00Z",
            "ñÁ漢😀",
            std::string("\0x", 2),
            std::string(5000, 'x'),
            // A name or note far longer than any screen shows, in one word and in many.
            std::string(200000, 'x'),
            [] {
                std::string words;
                for (int i = 0; i < 25000; ++i)
                    words += "palabra ";
                return words;
            }(),
            // A number written with far more characters than any number has.
            "1." + std::string(199998, '0'),
            Json::array(),
            Json::object(),
            Json::array({1, "a", nullptr}),
            Json::object({{"a", nullptr}}),
        };
        return v;
    }();
    return values;
}

// Texts that no JSON value can carry: numbers out of range, broken escapes and invalid UTF-8.
const std::vector<QByteArray> &rawOddities()
{
    static const std::vector<QByteArray> values = {
        "1e400",
        "-1e400",
        "1e-400",
        "123456789012345678901234567890",
        "-123456789012345678901234567890.5",
        "0.000000000000000000000000000001",
        "1E+2",
        "-0",
        R"("\ud800")",
        R"("\udc00x")",
        R"("\u0000")",
        QByteArray("\"\xff\xfe\""),
        QByteArray("\"\xc3\x28\""),
        QByteArray("\"\xc0\xaf\""),
        QByteArray("\"\xed\xa0\x80\""),
        QByteArray("\"\xf4\x90\x80\x80\""),
        "NaN",
        "01",
        "+1",
        "'x'",
        "tru",
    };
    return values;
}

const std::vector<QByteArray> &invalidUtf8()
{
    static const std::vector<QByteArray> values = {
        QByteArray("\xff"),
        QByteArray("\xc3"),
        QByteArray("\xc0\xaf"),
        QByteArray("\xed\xa0\x80"),
        QByteArray("\xf8\x88\x80\x80\x80"),
        QByteArray("\x80\x80"),
        QByteArray(1, '\0'),
    };
    return values;
}

// Points into the live tree and owns nothing, so it holds only until the tree changes. The parent
// is null for the root.
struct Node
{
    Json *value = nullptr;
    Json *parent = nullptr;
};

// Walks with its own stack, so depth costs no call stack. The root comes first, so the result is
// never empty, and later children come before earlier ones: {"a":[1,2]} gives the object, the
// array, 2, then 1.
std::vector<Node> nodesOf(Json &root)
{
    std::vector<Node> nodes;
    std::vector<Node> pending{{&root, nullptr}};
    while (!pending.empty()) {
        const Node node = pending.back();
        pending.pop_back();
        nodes.push_back(node);
        if (node.value->is_array() || node.value->is_object()) {
            for (auto it = node.value->begin(); it != node.value->end(); ++it)
                pending.push_back({&*it, node.value});
        }
    }
    return nodes;
}

// A raw text stands in the tree as a string marker until the tree is written out.
std::string markerOf(std::size_t index)
{
    return "\x01raw" + std::to_string(index) + "\x01";
}

// Dumping the marker gives it the same quotes and escapes it has in the written document, so
// replacing it takes the quotes away too and 1e400 lands as a bare number, not a string.
QByteArray writtenMarkerOf(std::size_t index)
{
    return QByteArray::fromStdString(Json(markerOf(index)).dump());
}

} // namespace

// The state moves by a fixed step, wrapping at 64 bits, and only a copy is scrambled; the shifts
// bring high bits down to the low ones that below relies on.
std::uint64_t JsonMutator::next()
{
    // splitmix64: the same sequence on every platform and standard library.
    std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A bound of zero gives 0 without drawing, so it neither divides by zero nor moves the sequence
// on.
std::uint64_t JsonMutator::below(const std::uint64_t bound)
{
    return bound == 0 ? 0 : next() % bound;
}

// Builds text, not a tree, so a hundred thousand levels need no recursion. With mixed, odd levels
// take the other kind: three levels starting with objects around 1 give {"a":[{"a":1}]}.
QByteArray JsonMutator::nested(const int levels, const QByteArray &inner, const bool objects,
                               const bool mixed)
{
    const auto isObject = [objects, mixed](const int level) {
        return objects != (mixed && level % 2 == 1);
    };
    QByteArray out;
    out.reserve(qsizetype(levels) * 6 + inner.size());
    for (int i = 0; i < levels; ++i)
        out.append(isObject(i) ? R"({"a":)" : "[");
    out.append(inner);
    for (int i = levels - 1; i >= 0; --i)
        out.append(isObject(i) ? '}' : ']');
    return out;
}

QByteArray JsonMutator::mutate(const QByteArray &seedDocument)
{
    // Now and then the whole document is one a reader never expects.
    if (below(40) == 0) {
        switch (below(6)) {
        case 0:
            return nested(100000, "0", false);
        case 1:
            return nested(100000, "null", true);
        case 2:
            return nested(json::kMaxDepth + 1, "{}", true, true);
        case 3:
            return QByteArray();
        case 4:
            return "\xEF\xBB\xBF" + seedDocument;
        default:
            return "null";
        }
    }

    Json document = json::parse(seedDocument, std::numeric_limits<qsizetype>::max());
    std::vector<QByteArray> raws;
    const int changes = 1 + int(below(3));
    for (int change = 0; change < changes; ++change) {
        // Collected again for each change, because the change before may have freed or moved the
        // nodes.
        std::vector<Node> nodes = nodesOf(document);
        const Node node = nodes[below(nodes.size())];
        Json &value = *node.value;
        switch (below(14)) {
        case 0:
        case 1:
        case 2:
        case 3:
            value = odditiesOfKind()[below(odditiesOfKind().size())];
            break;
        case 4:
        case 5:
            // The size before the push is the index the new raw text gets, which ties marker and
            // text together.
            value = markerOf(raws.size());
            raws.push_back(rawOddities()[below(rawOddities().size())]);
            break;
        // The nested text adds its levels to those already around the node; the eight spared leave
        // room for that many.
        case 6: {
            // Just under the limit (what a reader must take) or past it (what it must refuse).
            static const int kLevels[] = {json::kMaxDepth - 8, json::kMaxDepth + 1, 1000, 100000};
            value = markerOf(raws.size());
            raws.push_back(
                nested(kLevels[below(4)], below(2) ? "1" : R"("x")", below(2) == 0, below(3) == 0));
            break;
        }
        case 7:
            value = nullptr;
            break;
        case 8: // a key or an element less
            if (value.is_object() && !value.empty()) {
                auto it = value.begin();
                std::advance(it, below(value.size()));
                value.erase(it);
            } else if (value.is_array() && !value.empty()) {
                value.erase(below(value.size()));
            } else {
                value = Json::array();
            }
            break;
        case 9: // a key or an element more
            // There are three extra names, so a repeat can overwrite one instead of adding. The
            // list branch pushes a copy, so growing the list cannot pull the source away.
            if (value.is_object())
                value["extra" + std::to_string(below(3))] =
                    odditiesOfKind()[below(odditiesOfKind().size())];
            else if (value.is_array())
                value.push_back(value.empty() ? Json(nullptr) : value[below(value.size())]);
            else
                value = Json::object({{"valor", value}});
            break;
        case 10: // a long list
            if (value.is_array() && !value.empty()) {
                // Copied out first, since push_back may move the list's elements. A draw of 0
                // still adds one copy, and 199 adds 200.
                const Json element = value[below(value.size())];
                for (int i = int(below(200)); i >= 0; --i)
                    value.push_back(element);
            } else {
                value = Json::array({value});
            }
            break;
        case 11: {
            // The source may lie inside the target or around it, so it is copied whole before the
            // assignment frees anything.
            Json copy = *nodes[below(nodes.size())].value;
            value = std::move(copy);
            break;
        }
        case 12: // a key spelt otherwise
            if (node.parent && node.parent->is_object()) {
                for (auto it = node.parent->begin(); it != node.parent->end(); ++it) {
                    // Found by address, because equal values can sit under several keys.
                    if (&it.value() == node.value) {
                        std::string key = it.key();
                        // The value must leave before the erase destroys it, and the break below
                        // is needed because the erase ends the iterator. The key uid becomes uid_
                        // or an empty key, replacing a value already there.
                        Json moved = std::move(it.value());
                        node.parent->erase(key);
                        key = below(2) ? key + "_" : std::string();
                        (*node.parent)[key] = std::move(moved);
                        break;
                    }
                }
            }
            break;
        default:
            value = below(2) ? Json::array({value}) : Json::object({{"a", value}});
            break;
        }
    }

    QByteArray text =
        QByteArray::fromStdString(document.dump(-1, ' ', false, Json::error_handler_t::replace));
    // A marker overwritten by a later change is not found and its text is dropped; one that was
    // copied is replaced at each place.
    for (std::size_t i = 0; i < raws.size(); ++i)
        text.replace(writtenMarkerOf(i), raws[i]);
    if (below(10) < 3)
        text = mutateBytes(std::move(text));
    return text;
}

// Takes any bytes, valid JSON or not. With an empty document, position and length come out 0, and
// the cases that overwrite a byte check for that.
QByteArray JsonMutator::mutateBytes(QByteArray document)
{
    const int changes = 1 + int(below(3));
    for (int change = 0; change < changes; ++change) {
        const auto size = std::uint64_t(document.size());
        const qsizetype at = qsizetype(below(size + 1));
        // At most 16 bytes and never past the end: at position 18 of 20 the draw is below(3), so 0
        // to 2.
        const qsizetype length = qsizetype(below(std::min<std::uint64_t>(size - at, 16) + 1));
        switch (below(7)) {
        case 0:
            document.truncate(at);
            break;
        case 1:
            if (at < document.size())
                document[at] = char(below(256));
            break;
        case 2:
            document.insert(at, invalidUtf8()[below(invalidUtf8().size())]);
            break;
        case 3:
            document.remove(at, length);
            break;
        case 4:
            document.insert(at, document.mid(at, length));
            break;
        case 5:
            // Seven characters, so the draw never reaches the literal's closing zero.
            document.insert(at, "{[\",:]}"[below(7)]);
            break;
        default:
            // A size or count field near its end of range.
            if (at < document.size())
                document[at] = below(2) ? char(0xff) : char(0xfe);
            break;
        }
    }
    return document;
}
