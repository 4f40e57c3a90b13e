#pragma once

#include <stdexcept>

#include <QString>

// A refused or failed stock document operation; `message` is one Spanish sentence shown as is.
class InventoryOperationException : public std::runtime_error
{
public:
    explicit InventoryOperationException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
