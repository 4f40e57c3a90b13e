#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

using ByteBuffer = std::vector<std::uint8_t>;
// Called at most once with the reply; an empty buffer means "no handler" or "not implemented".
using BinaryReply = std::function<void(const ByteBuffer &reply)>;
using BinaryMessageHandler = std::function<void(const ByteBuffer &message, BinaryReply reply)>;

// Delivers messages between the application and the plug-ins by channel name, on the UI thread.
class BinaryMessenger final
{
public:
    BinaryMessenger() = default;
    BinaryMessenger(const BinaryMessenger &) = delete;
    BinaryMessenger &operator=(const BinaryMessenger &) = delete;

    // Runs the channel's handler at once; a channel without a handler replies empty.
    void send(const std::string &channel, const ByteBuffer &message,
              const BinaryReply &reply = nullptr) const;
    // A null handler removes the channel's handler.
    void setMessageHandler(const std::string &channel, BinaryMessageHandler handler);
    bool hasHandler(const std::string &channel) const;

private:
    std::map<std::string, BinaryMessageHandler> m_handlers;
};

} // namespace engine
