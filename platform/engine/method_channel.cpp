/*
 * Turns method calls into codec bytes and back on top of a messenger. On the receiving side the
 * message is decoded and the handler gets a ReplyResult that encodes its answer; on the calling
 * side invokeMethod() decodes that answer and routes it to the caller's result. An empty reply
 * means "not implemented" in both directions.
 */
#include "platform/engine/method_channel.h"

#include <cstdio>

#include "platform/engine/binary_messenger.h"

namespace engine {

namespace {

// Encodes the handler's answer and hands it to the messenger's reply.
class ReplyResult final : public MethodResult
{
public:
    explicit ReplyResult(BinaryReply reply) : m_reply(std::move(reply)) {}

protected:
    void successInternal(const EncodableValue &result) override
    {
        send(StandardMethodCodec::encodeSuccessEnvelope(result));
    }
    void errorInternal(const std::string &code, const std::string &message,
                       const EncodableValue &details) override
    {
        send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
    }
    // The empty buffer is what invokeMethod() recognises as "not implemented", so no envelope is
    // encoded.
    void notImplementedInternal() override { send({}); }

private:
    void send(const ByteBuffer &bytes)
    {
        if (m_reply)
            m_reply(bytes);
    }

    BinaryReply m_reply;
};

} // namespace

MethodChannel::MethodChannel(BinaryMessenger *messenger, std::string name)
    : m_messenger(messenger), m_name(std::move(name))
{}

// The channel must not outlive its messenger, which it holds as a plain pointer.
void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (!handler) {
        m_messenger->setMessageHandler(m_name, nullptr);
        return;
    }
    // The lambda owns the handler and a copy of the name, and does not capture `this`, so it keeps
    // working after the channel object is gone.
    m_messenger->setMessageHandler(m_name, [handler = std::move(handler), name = m_name](
                                               const ByteBuffer &message, BinaryReply reply) {
        auto call = StandardMethodCodec::decodeMethodCall(message);
        if (!call) {
            std::fprintf(stderr, "[engine] undecodable method call on channel %s\n", name.c_str());
            // The caller still gets an answer, the same empty one as for a missing handler.
            reply({});
            return;
        }
        handler(*call, std::make_unique<ReplyResult>(std::move(reply)));
    });
}

void MethodChannel::invokeMethod(const std::string &method, const EncodableValue &arguments,
                                 std::unique_ptr<MethodResult> result) const
{
    const ByteBuffer message = StandardMethodCodec::encodeMethodCall({method, arguments});
    // Without a result no reply function is passed, so the answer is dropped.
    if (!result) {
        m_messenger->send(m_name, message);
        return;
    }
    // std::function needs a copyable callable, which a captured unique_ptr would prevent; the
    // shared pointer also keeps the result alive until the reply comes.
    std::shared_ptr<MethodResult> shared(std::move(result));
    m_messenger->send(m_name, message, [shared](const ByteBuffer &reply) {
        // Tested before decoding, as an empty buffer is an answer in its own right and not a
        // broken envelope.
        if (reply.empty()) {
            shared->notImplemented();
            return;
        }
        const auto envelope = StandardMethodCodec::decodeEnvelope(reply);
        // A reply that cannot be decoded still reaches the result, as an error with the code
        // "decode-error".
        if (!envelope)
            shared->error("decode-error", "Unable to decode the reply");
        else if (envelope->success)
            shared->success(envelope->result);
        else
            shared->error(envelope->errorCode, envelope->errorMessage, envelope->errorDetails);
    });
}

} // namespace engine
