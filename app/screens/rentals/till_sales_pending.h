#pragma once

#include <functional>

#include <QCoro/QCoroTask>

class AppState;
struct Sale;

// Sales the till stored on this device that have not reached the server yet. Until one arrives,
// the server still counts what it paid (a contract's lines, a car park's exit) as owed: charging
// that again would charge the customer twice.
namespace tillsales {

// Whether such a sale, not cancelled, pays what `paga` picks. A synchronisation runs first when
// there is one, so that a sale that can go now has gone.
QCoro::Task<bool> pagoSinSubir(AppState &state, std::function<bool(const Sale &)> paga);

} // namespace tillsales
