#pragma once

#include <optional>

#include <QString>

#include "app/models/product_presentation.h"

class PosCatalogue;
struct Product;

namespace store {
class Database;
}

// What a scanned code names: the first stored presentation with exactly that barcode whose
// product is in the loaded catalogue and which is on sale (product and presentation active).
struct ScanCodeLookup
{
    enum class Outcome {
        found,
        notRegistered, // no presentation has the code, or its product is not loaded
        inactive,      // the code is only on inactive products or presentations
    };

    Outcome outcome = Outcome::notRegistered;
    const Product *product = nullptr; // valid until the catalogue reloads
    std::optional<ProductPresentation> presentation;

    // Reads the store (case-sensitive, exact code) and the loaded catalogue.
    static ScanCodeLookup find(store::Database &db, const PosCatalogue &catalogue,
                               const QString &code);
};
