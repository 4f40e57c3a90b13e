#pragma once

#include <functional>

#include <QIcon>
#include <QString>

// A page action: a header button on wide windows, a floating or top-bar button or a menu entry
// on compact ones. Without a callback it is shown disabled.
struct AppAction
{
    QString label;
    QIcon icon;
    std::function<void()> onPressed;
    bool destructive = false;
};
