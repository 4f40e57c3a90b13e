/*
 * Keeps one handler per channel name and calls it directly from send(). The reply handed to a
 * handler holds its own copies of what it needs, so it may be kept and called after send() has
 * returned.
 */
#include "platform/engine/binary_messenger.h"

#include <cstdio>
#include <memory>

namespace engine {

void BinaryMessenger::send(const std::string &channel, const ByteBuffer &message,
                           const BinaryReply &reply) const
{
    const auto it = m_handlers.find(channel);
    if (it == m_handlers.end()) {
        if (reply)
            reply({});
        return;
    }
    // A copy, so that a handler may replace itself while it runs.
    const BinaryMessageHandler handler = it->second;
    // The flag is shared because a std::function can be copied: whichever copy replies first sets
    // it for all of them.
    auto answered = std::make_shared<bool>(false);
    handler(message, [reply, answered, channel](const ByteBuffer &bytes) {
        if (*answered) {
            std::fprintf(stderr, "[engine] second reply on channel %s ignored\n", channel.c_str());
            return;
        }
        *answered = true;
        if (reply)
            reply(bytes);
    });
}

void BinaryMessenger::setMessageHandler(const std::string &channel, BinaryMessageHandler handler)
{
    // Installing a handler on a channel that already has one replaces it.
    if (handler)
        m_handlers.insert_or_assign(channel, std::move(handler));
    else
        m_handlers.erase(channel);
}

bool BinaryMessenger::hasHandler(const std::string &channel) const
{
    return m_handlers.contains(channel);
}

} // namespace engine
