#pragma once

namespace engine {
class Engine;
}

// Registers the eleven native plug-ins in their fixed order, the scanner plug-in last.
void RegisterAllPlugins(engine::Engine *engine);
