/*
 * Splits one big list out of a JSON text while it arrives, so that its elements are parsed one by
 * one. feed() gives each piece to feedRest(), which copies the text into m_rest and watches the
 * top object's keys, until the wanted list opens. From there feedList() takes over and passes each
 * element through deliver() to the callback, and the closing bracket gives control back. Both
 * scanners share the depth, string and escape state, so a piece may end at any byte. finish()
 * comes after the last feed() and parses what m_rest has gathered.
 */
#include "platform/core/json_splitter.h"

#include <utility>

namespace {

[[noreturn]] void throwMalformed(const char *what)
{
    throw JsonTypeError(std::string("syntax error while parsing value - ") + what);
}

// The four blanks that JSON allows; std::isspace would also accept form feeds and vertical tabs.
bool isJsonSpace(const char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

namespace json {

Splitter::Splitter(const qsizetype maxBytes, std::string listKey,
                   std::function<void(Json &&)> onElement)
    : m_maxBytes(maxBytes), m_listKey(std::move(listKey)), m_onElement(std::move(onElement))
{}

// The two scanners take turns on one piece: each answers how far it got, and the loop goes on from
// there in whichever mode m_inList now says.
void Splitter::feed(const QByteArrayView piece)
{
    // The total runs over all pieces and is checked before the new piece is scanned, so no element
    // of a piece that passes the limit is handed over.
    m_total += piece.size();
    if (m_total > m_maxBytes)
        detail::throwTooLarge(m_maxBytes);
    const char *text = piece.data();
    qsizetype size = piece.size();
    while (size > 0) {
        if (m_inList) {
            const qsizetype used = feedList(text, size);
            text += used;
            size -= used;
        } else {
            const qsizetype used = feedRest(text, size);
            text += used;
            size -= used;
        }
    }
}

// Outside the list: everything is kept for the rest, and the list's start is looked for.
// Answers how many bytes were read, up to and including the list's opening bracket.
qsizetype Splitter::feedRest(const char *text, const qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        // Brackets, commas and colons inside a string are plain text, so only the closing quote
        // and escapes matter here. m_escaped outlives the call because a piece may end right after
        // a backslash.
        if (m_inString) {
            m_rest += c;
            if (m_escaped) {
                m_escaped = false;
            } else if (c == '\\') {
                m_escaped = true;
            } else if (c == '"') {
                m_inString = false;
                if (m_inKey) {
                    m_inKey = false;
                    // Skips the append below, so m_key holds the key's raw text without its
                    // quotes.
                    continue;
                }
            }
            if (m_inKey)
                m_key += c;
            continue;
        }
        if (isJsonSpace(c)) {
            m_rest += c;
            continue;
        }
        // Only the first non-blank character after the colon may use the flag: in {"k": 5, "x":
        // [1]} with list key k, the 5 uses it up and the list of x stays in the rest.
        const bool listNext = std::exchange(m_listNext, false);
        // Taken before the switch changes m_depth, so it tells where this character stands, not
        // what it opens.
        const bool inTop = m_topObject && m_depth == 1;
        switch (c) {
        case '"':
            m_inString = true;
            m_topSeen = true;
            if (inTop && m_expectKey) {
                m_inKey = true;
                m_key.clear();
            }
            m_expectKey = false;
            break;
        case '[':
            if (inTop && listNext) {
                // The rest keeps an empty list in place of the real one, so it stays well formed.
                // The bracket itself is not appended, and open() raises the depth from 1 to 2, the
                // level feedList() counts from.
                m_rest += "[]";
                m_inList = true;
                m_elementOpen = false;
                m_listHadComma = false;
                open();
                return i + 1;
            }
            [[fallthrough]];
        case '{':
            if (m_depth == 0) {
                // A second bracket at depth 0, as in {}[], fails at once; a stray scalar there
                // goes into m_rest and fails in finish().
                if (m_topSeen)
                    throwMalformed("unexpected text after the value");
                m_topSeen = true;
                m_topObject = c == '{';
            }
            open();
            m_expectKey = c == '{' && m_topObject && m_depth == 1;
            break;
        case '}':
        case ']':
            if (m_depth == 0)
                throwMalformed("unexpected closing bracket");
            // The kind of bracket is not compared here: {] brings the depth back to 0 and is
            // refused by the parse in finish().
            --m_depth;
            break;
        case ',':
            m_expectKey = inTop;
            break;
        case ':':
            // The colon ends the key, so the name is compared here, and only for keys of the top
            // object.
            m_listNext = inTop && keyIsList();
            m_key.clear();
            break;
        default:
            if (m_depth == 0)
                m_topSeen = true;
            break;
        }
        m_rest += c;
    }
    return size;
}

// Inside the list: answers how many bytes were read, up to and including the list's closing
// bracket; elements are handed over at their separators.
qsizetype Splitter::feedList(const char *text, const qsizetype size)
{
    qsizetype start = 0; // the current element's first byte in this piece
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            continue;
        }
        // Depth 2 is the list itself and anything deeper belongs to an element: in
        // [1,{"a":2,"b":3}] the comma after 2 is at depth 3 and separates nothing.
        const bool atList = m_depth == 2;
        switch (c) {
        case '"':
            m_inString = true;
            m_elementOpen = true;
            break;
        case '{':
        case '[':
            m_elementOpen = true;
            open();
            break;
        case '}':
        case ']':
            if (!atList) {
                --m_depth;
                break;
            }
            if (c == '}')
                throwMalformed("unexpected closing brace in a list");
            // With no element open, [] is a valid empty list, while [1,] has had a comma and is
            // refused.
            if (m_elementOpen)
                deliver(text + start, i - start);
            else if (m_listHadComma)
                throwMalformed("a list ends after a comma");
            m_element.clear();
            m_inList = false;
            --m_depth;
            return i + 1;
        case ',':
            if (!atList)
                break;
            if (!m_elementOpen)
                throwMalformed("a list holds an empty element");
            deliver(text + start, i - start);
            m_listHadComma = true;
            start = i + 1;
            break;
        default:
            if (!isJsonSpace(c))
                m_elementOpen = true;
            break;
        }
    }
    // The piece ends inside an element, so its bytes are saved: for [12 followed by 3,4] the 12 is
    // kept and 123 is delivered at the comma. Blanks before an element are dropped.
    if (m_elementOpen)
        m_element.append(text + start, std::size_t(size - start));
    return size;
}

// Builds one element from the bytes saved from earlier pieces plus `size` bytes at `text`. An
// element that lies whole in one piece is parsed in place, without a copy.
void Splitter::deliver(const char *text, const qsizetype size)
{
    Json element;
    try {
        if (m_element.empty()) {
            element = Json::parse(text, text + size);
        } else {
            m_element.append(text, std::size_t(size));
            element = Json::parse(m_element.begin(), m_element.end());
        }
    } catch (const Json::exception &error) {
        throw JsonTypeError(detail::parserMessage(error));
    }
    // The state is reset before the callback runs, and the callback stands outside the try, so its
    // own exceptions pass through unchanged.
    m_element.clear();
    m_elementOpen = false;
    m_onElement(std::move(element));
}

// Counts from the top of the whole text, so an element inside the list has two levels fewer to
// itself than kMaxDepth.
void Splitter::open()
{
    if (++m_depth > kMaxDepth)
        detail::throwTooDeep();
}

bool Splitter::keyIsList() const
{
    if (m_key.find('\\') == std::string::npos)
        return m_key == m_listKey;
    try {
        const Json key = Json::parse('"' + m_key + '"');
        return key.get_ref<const std::string &>() == m_listKey;
    } catch (const Json::exception &) {
        return false; // the rest's parse reports it
    }
}

Json Splitter::finish()
{
    // Each of these means that something is still open; a list cut short must be caught here,
    // since m_rest already holds its closed [] form.
    if (m_inList || m_inString || m_depth != 0)
        throwMalformed("the text ends early");
    try {
        return Json::parse(m_rest);
    } catch (const Json::exception &error) {
        throw JsonTypeError(detail::parserMessage(error));
    }
}

// Here the whole text is one piece, so elements are parsed straight from `utf8`. They are handed
// over during the scan, so the callback may have run several times before a later error throws.
Json parseSplitting(const QByteArrayView utf8, const qsizetype maxBytes,
                    const std::string_view listKey,
                    const std::function<void(Json &&element)> &onElement)
{
    if (utf8.size() > maxBytes)
        detail::throwTooLarge(maxBytes);
    Splitter splitter(maxBytes, std::string(listKey), onElement);
    splitter.feed(utf8);
    return splitter.finish();
}

} // namespace json
