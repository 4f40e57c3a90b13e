#pragma once

#include <vector>

#include "app/models/product.h"

class QWidget;

// The shelf-label sheet of the printing module, opened for a set of products. Not part of this
// build yet: every "Etiquetas" action of the catalogue screens is shown disabled meanwhile.
bool productLabelsAvailable();
void openProductLabels(QWidget *context, const std::vector<Product> &products);
