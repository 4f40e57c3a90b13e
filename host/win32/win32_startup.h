#pragma once

// Windows-only start-up steps, free of Qt.

// Attaches to the parent's console; without one, opens a console only when a debugger is present.
void AttachParentOrDebugConsole();
// Opens a new console and points standard output and error at it; false when none opens.
bool AttachDebugConsole();

// The UI thread's single-threaded COM apartment (the answer is not checked, as before any
// other COM use the call cannot meaningfully fail).
void EnterSingleThreadedApartment();
void LeaveApartment();
