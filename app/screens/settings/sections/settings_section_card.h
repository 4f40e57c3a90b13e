#pragma once

#include <QList>
#include <QString>

#include "app/widgets/common/kit_surface.h"

class KitLabel;
class QVBoxLayout;

// One card of the settings page: the icon in the primary colour beside the title, the
// description in small text under the title, a thin divider, then the card's controls
// stretched to its width.
class SettingsSectionCard final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSectionCard)

public:
    SettingsSectionCard(const QString &title, const QString &description, const QString &icon,
                        const QList<QWidget *> &children, QWidget *parent = nullptr);

    QString title() const;
    QString description() const;
    // Adds a control under the others.
    void addChild(QWidget *child);
    QVBoxLayout *childrenLayout() const { return m_children; }

private:
    KitLabel *m_title;
    KitLabel *m_description;
    QVBoxLayout *m_children;
};
