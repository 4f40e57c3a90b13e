#pragma once

#include <QWidget>

// The page of a module whose screen is not part of this version yet: the page frame with an
// empty state that names the module.
class ModulePlaceholder final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModulePlaceholder)

public:
    // `framed` false shows the empty state alone (screens reached without a session).
    ModulePlaceholder(const QString &route, bool framed, QWidget *parent = nullptr);

    QString route() const { return m_route; }
    QString moduleName() const { return m_name; }

    // The name shown for a route: the navigation label, or the screen's own name.
    static QString nameFor(const QString &route);

private:
    QString m_route;
    QString m_name;
};
