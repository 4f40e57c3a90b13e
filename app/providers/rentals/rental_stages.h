#pragma once

#include <vector>

#include <QString>

#include "app/models/rental.h"

// One stage of a contract's progress strip.
struct RentalStage
{
    int numero = 1;
    QString titulo;
    QString pista;
    bool hecha = false;
    bool actual = false;
    bool error = false;

    bool operator==(const RentalStage &) const = default;
};

// The stages of a contract that is not cancelled: reserved, delivered, returned and, with a
// deposit, deposit returned; which are done, which is current and whether the return is late.
std::vector<RentalStage> rentalStages(const Rental &renta);
