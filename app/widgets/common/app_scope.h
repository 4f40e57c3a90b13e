#pragma once

class AppState;
class QWidget;

// Hands the state objects of the current company epoch to every view: a lookup from any
// widget up to the root that owns the state tree.
class AppScope final
{
public:
    AppScope() = delete;

    // `state` null detaches the root (before its tree is destroyed).
    static void install(QWidget *root, AppState *state);
    // The state tree of the root above `widget`; null outside a root.
    static AppState *of(const QWidget *widget);
};
