#pragma once

// The one C entry that the application library (data/app.so) exports and the
// engine's view controller calls to build the root view.

class QWidget;

namespace engine {
class BinaryMessenger;
}

extern "C" {

struct VelmoraAppContext
{
    // Entrypoint arguments in UTF-8, without the program path.
    int argc = 0;
    const char *const *argv = nullptr;
    // Channel to the host's plug-ins; null when no host drives the application (tests).
    engine::BinaryMessenger *messenger = nullptr;
    // The project's "data" folder (assets), absolute.
    const char *dataPath = nullptr;
};

// Builds the application's root view. Returns null when the application cannot start;
// the caller owns the widget.
typedef QWidget *(*VelmoraAppEntryFn)(const VelmoraAppContext *context);
}

#define VELMORA_APP_ENTRY_SYMBOL "velmora_app_entry"
