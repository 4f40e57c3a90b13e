#pragma once

#include <functional>

#include <QString>

class QWidget;

// Runs `apply` now and again whenever `widget` is restyled (a change of look re-polishes every
// widget): for what a widget cannot draw from the tokens at paint time, such as its own style
// sheet or a rich text with a colour in it.
void followLook(QWidget *widget, std::function<void()> apply);

// The style sheet `sheet` makes for the current look, set on `widget` and renewed at every
// change of look.
void followLookSheet(QWidget *widget, std::function<QString()> sheet);
