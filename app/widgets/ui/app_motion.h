#pragma once

#include <chrono>

// The staggered entrance of list items.
namespace AppMotion {

constexpr int kStaggerStepMs = 30;
constexpr int kStaggerMaxIndex = 6;
constexpr int kEnterMs = 200;

// 30 ms times the index, the index first limited to 0 to 6.
std::chrono::milliseconds staggerDelay(int index);

// The entrance value of item `index` `elapsedMs` after the entrance started: 0 during its
// delay, then the kit's curve over 200 ms. Always 1 with animations turned off.
double staggerValue(int index, double elapsedMs);

} // namespace AppMotion
