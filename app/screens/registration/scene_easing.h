#pragma once

// The named curves of the creation scene, each from 0 at 0 to 1 at 1.
namespace SceneEasing {

double easeIn(double t);      // cubic (0.42, 0), (1, 1)
double easeOut(double t);     // cubic (0, 0), (0.58, 1)
double easeInOut(double t);   // cubic (0.42, 0), (0.58, 1)
double easeOutBack(double t); // overshoots a little past 1 before settling
double elasticOut(double t);  // period 0.4
// The kit's curve of the progress bar: cubic (0.16, 1.0), (0.3, 1.0).
double progress(double t);

// `elapsed` over `duration`, limited to 0 to 1.
double linear(double elapsed, double duration);

// The fractional part of sin(12.9898 k) × 43758.5453, the confetti's hash.
double hash(int k);

} // namespace SceneEasing
