#include "app/screens/products/product_labels.h"

bool productLabelsAvailable()
{
    return false;
}

void openProductLabels(QWidget *, const std::vector<Product> &) {}
