/*
 * Converts stock movement types to and from their names through one list, whose order must match
 * the enumerators.
 */
#include "app/models/movement_type.h"

using namespace Qt::StringLiterals;

QStringList movementTypeNames()
{
    static const QStringList names = {u"sale"_s, u"purchase"_s, u"transferIn"_s, u"transferOut"_s,
                                      u"adjustment"_s};
    return names;
}

QString name(const MovementType type)
{
    return movementTypeNames().at(static_cast<qsizetype>(type));
}

std::optional<MovementType> movementTypeFromName(const QString &name)
{
    // indexOf gives -1 for an unknown name, which must be caught before the cast.
    const qsizetype index = movementTypeNames().indexOf(name);
    if (index < 0)
        return std::nullopt;
    return static_cast<MovementType>(index);
}
