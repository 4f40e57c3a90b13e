#pragma once

#include <optional>

#include <QPushButton>

#include "app/widgets/common/app_icons.h"

// A small pill button: a filter chip (checkable, a check mark while selected) or an action chip
// with an icon. Drawn from the current look.
class CatalogChip final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CatalogChip)

public:
    enum class Kind { filter, action };

    CatalogChip(const QString &label, Kind kind, std::optional<AppIconName> icon = std::nullopt,
                QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    std::optional<AppIconName> m_icon;
};
