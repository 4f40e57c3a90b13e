#pragma once

#include <stdexcept>

#include <QString>

// The store's one error type: one message text.
class LocalStoreError : public std::runtime_error
{
public:
    explicit LocalStoreError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
