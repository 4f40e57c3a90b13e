#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "platform/core/date_time.h"
#include "platform/core/json.h"

// The records of the attendance kiosk, read from the server's answers. Each reader fails with
// JsonTypeError on a missing required value or a value of the wrong kind.

// The employee as the kiosk knows it.
struct EmpleadoChecador
{
    QString uid{};
    QString nombre{};
    std::optional<QString> puesto{};

    static EmpleadoChecador fromJson(const Json &json);

    bool operator==(const EmpleadoChecador &) const = default;
};

// The answer of an identification: who it is and which clock events may be recorded now.
struct Identificacion
{
    EmpleadoChecador empleado{};
    QString estado{};
    QStringList opciones{}; // in the server's order

    static Identificacion fromJson(const Json &json);
};

// The answer of a recorded clock event.
struct ChecadaRegistrada
{
    QString tipo{};
    DateTime fechaHora{}; // local time
    EmpleadoChecador empleado{};
    QString mensaje{}; // shown by the kiosk

    static ChecadaRegistrada fromJson(const Json &json);
};
