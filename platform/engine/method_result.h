#pragma once

#include <functional>
#include <string>

#include "platform/engine/encodable_value.h"

namespace engine {

// The answer to one method call; exactly one of the three operations is meant to be called.
class MethodResult
{
public:
    MethodResult() = default;
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;
    virtual ~MethodResult();

    void success(const EncodableValue &result = EncodableValue());
    void error(const std::string &code, const std::string &message = std::string(),
               const EncodableValue &details = EncodableValue());
    void notImplemented();

protected:
    virtual void successInternal(const EncodableValue &result) = 0;
    virtual void errorInternal(const std::string &code, const std::string &message,
                               const EncodableValue &details) = 0;
    virtual void notImplementedInternal() = 0;
};

// A result that hands the answer to callbacks (any of them may be null).
class MethodResultFunctions final : public MethodResult
{
public:
    using SuccessHandler = std::function<void(const EncodableValue &)>;
    using ErrorHandler =
        std::function<void(const std::string &, const std::string &, const EncodableValue &)>;
    using NotImplementedHandler = std::function<void()>;

    MethodResultFunctions(SuccessHandler onSuccess, ErrorHandler onError,
                          NotImplementedHandler onNotImplemented);

protected:
    void successInternal(const EncodableValue &result) override;
    void errorInternal(const std::string &code, const std::string &message,
                       const EncodableValue &details) override;
    void notImplementedInternal() override;

private:
    SuccessHandler m_onSuccess;
    ErrorHandler m_onError;
    NotImplementedHandler m_onNotImplemented;
};

} // namespace engine
