#pragma once

#include <vector>

#include "app/models/product.h"

class QWidget;

// The shelf-label sheet of the printing module, opened for a set of products from the catalogue
// screens.
bool productLabelsAvailable();
void openProductLabels(QWidget *context, const std::vector<Product> &products);
