#pragma once

#include <QString>

// A quantity without needless decimals: 3.0 -> "3", 0.5 -> "0.5", 1.23456 -> "1.235",
// 2.0004 -> "2". At most three decimals, rounded half away from zero, no grouping.
QString formatQuantity(double quantity);
