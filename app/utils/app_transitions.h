#pragma once

// The motion of page transitions, apart from the widgets that draw it.
namespace AppTransitions {

constexpr int kModuleEntryMs = 150;
constexpr int kModuleExitMs = 200;
constexpr int kPushMs = 400;
constexpr double kOutgoingShift = 0.12; // of the page width, to the left
constexpr double kDimming = 0.18;       // black at full cover

// The kit's curve: cubic Bézier (0.16, 1.0), (0.3, 1.0).
double curve(double t);
// The same curve for a transition that runs backwards: 1 - curve(1 - t).
double flippedCurve(double t);

// Whether the platform asks for reduced animations; every transition then only fades or
// switches at once.
bool animationsDisabled();
void setAnimationsDisabled(bool disabled);

} // namespace AppTransitions
