#pragma once

#include <vector>

#include <QStringList>
#include <QWidget>

#include "app/services/report_api.h"

// The body of the "cajas", "clientes", "productos", "inventario", "compras", "produccion" and
// "rentas" tabs: cards of figures and tables read from the summary; any other key gives an
// empty column.
QWidget *reportBusinessTab(const QString &tab, const ReportSummary &summary);

namespace reportbusiness {
// "2 de 10" and the accuracy ("80.0%", "—" without turns) of the cash balancing.
QString turnosNoCuadraron(const Json &cuadre);
QString exactitud(const Json &cuadre);
// A shortage cell: "−" and the money when above 0, else the money of 0.
QString faltante(const Json *value);
// Over-stock and idle items together, the 10 of largest value first.
std::vector<Json> idleStock(const Json &inventario);
// The average purchase: total / count when there is at least one.
QString compraPromedio(const Json &compras);
// A date cell: local "d MMM yyyy", "—" when missing or unreadable.
QString dateCell(const Json *value);
} // namespace reportbusiness
