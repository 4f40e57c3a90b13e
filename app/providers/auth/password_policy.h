#pragma once

#include <optional>

#include <QString>

// The rules a new administrator's password must meet.
class PasswordPolicy final
{
public:
    // The message of the first rule the password breaks, or none when it is acceptable.
    // Only ASCII letters count as capitals; an accented letter or a blank counts as a symbol.
    static std::optional<QString> validate(const QString &password);
};
