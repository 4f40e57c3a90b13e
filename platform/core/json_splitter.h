#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QByteArrayView>

#include "platform/core/json.h"

namespace json {

// Reads a JSON text handed over in pieces, as it arrives, with parse()'s checks: when the text is
// an object whose key `listKey` holds a list, each element of that list is built alone and
// handed to `onElement` as soon as its last byte has arrived; finish() answers the rest of the
// text, that list left empty. Nothing is kept of an element once it is handed over, so a big
// answer never becomes one tree nor one buffer.
class Splitter
{
public:
    Splitter(qsizetype maxBytes, std::string listKey, std::function<void(Json &&)> onElement);

    // JsonTypeError as soon as the text read so far cannot be JSON (or is too large or too
    // deep); whatever `onElement` throws reaches the caller. After a throw the reader is spent.
    void feed(QByteArrayView piece);
    // The rest of the text; JsonTypeError when it is malformed or ends early.
    Json finish();

private:
    qsizetype feedRest(const char *text, qsizetype size);
    qsizetype feedList(const char *text, qsizetype size);
    void deliver(const char *text, qsizetype size);
    void open();
    bool keyIsList() const;

    qsizetype m_maxBytes;
    qsizetype m_total = 0;
    std::string m_listKey;
    std::function<void(Json &&)> m_onElement;

    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_topSeen = false;
    bool m_topObject = false;
    // In the top object: a key may start, a key is being read, the value of the list's key comes.
    bool m_expectKey = false;
    bool m_inKey = false;
    bool m_listNext = false;
    std::string m_key;
    std::string m_rest;

    bool m_inList = false;
    bool m_elementOpen = false; // some of the current element has been read
    bool m_listHadComma = false;
    std::string m_element; // the current element's bytes from earlier pieces
};

} // namespace json
