/*
 * Passes the answer to a method call from the public operations to the virtual ones that a
 * subclass supplies. MethodResultFunctions sends each kind of answer on to its own callback.
 * Nothing here counts the answers, so calling just one operation, once, is up to the caller.
 */
#include "platform/engine/method_result.h"

namespace engine {

// Defined out of line, which gives the abstract class one source file to hold its virtual table.
MethodResult::~MethodResult() = default;

void MethodResult::success(const EncodableValue &result)
{
    successInternal(result);
}

void MethodResult::error(const std::string &code, const std::string &message,
                         const EncodableValue &details)
{
    errorInternal(code, message, details);
}

void MethodResult::notImplemented()
{
    notImplementedInternal();
}

MethodResultFunctions::MethodResultFunctions(SuccessHandler onSuccess, ErrorHandler onError,
                                             NotImplementedHandler onNotImplemented)
    : m_onSuccess(std::move(onSuccess)), m_onError(std::move(onError)),
      m_onNotImplemented(std::move(onNotImplemented))
{}

void MethodResultFunctions::successInternal(const EncodableValue &result)
{
    // An empty std::function would throw when called, so an answer with no callback is silently
    // dropped.
    if (m_onSuccess)
        m_onSuccess(result);
}

void MethodResultFunctions::errorInternal(const std::string &code, const std::string &message,
                                          const EncodableValue &details)
{
    if (m_onError)
        m_onError(code, message, details);
}

void MethodResultFunctions::notImplementedInternal()
{
    if (m_onNotImplemented)
        m_onNotImplemented();
}

} // namespace engine
