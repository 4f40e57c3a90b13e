#pragma once

#include <QString>

// Lower case without Spanish accents, for searches that ignore both: "Ñandú ÁRBOL" ->
// "nandu arbol". Other characters are kept as they are.
QString normalizar(const QString &text);
