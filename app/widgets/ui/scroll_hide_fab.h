#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/widgets/ui/app_action.h"

class QAbstractScrollArea;
class QGraphicsOpacityEffect;
class QVariantAnimation;

// Whether the page's floating buttons are shown: scrolling toward the end hides them, toward
// the start or coming back to the top shows them.
class ScrollHideFabController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScrollHideFabController)

public:
    explicit ScrollHideFabController(QObject *parent = nullptr) : QObject(parent) {}

    bool value() const { return m_value; }
    void setValue(bool value);
    // Follows the vertical scrolling of every scroll area inside `child` (horizontal scrolling
    // never changes it); answers `child`.
    QWidget *escuchar(QWidget *child);
    // One vertical scroll step of an area: the position before and after, and its minimum.
    void scrolled(int before, int after, int minimum);

signals:
    void changed(bool value);

private:
    void follow(QAbstractScrollArea *area);

    bool m_value = true;
    QHash<QAbstractScrollArea *, int> m_positions;
};

// The main action and the secondary ones as a column of floating buttons.
class AppActionsFab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppActionsFab)

public:
    AppActionsFab(const AppAction &main, const QList<AppAction> &secondary,
                  QWidget *parent = nullptr);
};

// Shows or hides its floating buttons as its controller says.
class ScrollHideFab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScrollHideFab)

public:
    ScrollHideFab(ScrollHideFabController *controller, QWidget *fab, QWidget *parent = nullptr);

    bool shownNow() const { return m_shown; }

private:
    void follow(bool shown);

    QPointer<ScrollHideFabController> m_controller;
    QGraphicsOpacityEffect *m_opacity;
    QVariantAnimation *m_animation;
    bool m_shown = true;
};
