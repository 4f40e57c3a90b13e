#pragma once

#include <functional>
#include <memory>

#include <QList>

#include "tools/render-kit/demo_sources.h"

class QWidget;

// One picture of the UI kit: a page and, optionally, what opens over it once it is shown.
struct KitScene
{
    const char *name;
    std::function<QWidget *()> content;
    std::function<void(QWidget *window)> overlay;
};

// Every element of the kit, page by page (the render tool draws them, the look tests compare
// them before and after a change of look).
QList<KitScene> kitScenes();

// The stand-ins the kit's views look up in their window.
struct KitStage
{
    DemoNavigator navigator;
    DemoSync sync;
    DemoAlerts alerts;
};

// The scene's window, not shown yet: the stand-ins installed and the content inside (the list
// page under the update card, whose source the window owns).
std::unique_ptr<QWidget> kitSceneWindow(const KitScene &scene, KitStage &stage);
