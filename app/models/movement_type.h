#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// The kind of a stock movement. Stored by name, so the order here is not part of the file format.
enum class MovementType { sale, purchase, transferIn, transferOut, adjustment };

QString name(MovementType type); // "sale", "purchase", "transferIn", "transferOut", "adjustment"
QStringList movementTypeNames(); // by index
// The value of that exact (case-sensitive) name; std::nullopt when none has it.
std::optional<MovementType> movementTypeFromName(const QString &name);
