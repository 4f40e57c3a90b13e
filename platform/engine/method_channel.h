#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/encodable_value.h"
#include "platform/engine/method_result.h"
#include "platform/engine/standard_method_codec.h"

namespace engine {

class BinaryMessenger;

// A named channel on a messenger that speaks the standard method codec. The object itself is
// light: the handler it installs stays with the messenger after the object is gone.
class MethodChannel final
{
public:
    using MethodCallHandler =
        std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(BinaryMessenger *messenger, std::string name);

    const std::string &name() const { return m_name; }

    // A null handler removes the channel's handler from the messenger.
    void setMethodCallHandler(MethodCallHandler handler) const;
    // The result, when given, receives the decoded answer.
    void invokeMethod(const std::string &method, const EncodableValue &arguments = EncodableValue(),
                      std::unique_ptr<MethodResult> result = nullptr) const;

private:
    BinaryMessenger *m_messenger = nullptr;
    std::string m_name;
};

} // namespace engine
