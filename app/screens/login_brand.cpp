/*
 * Two widgets make up the brand side of the login: a row with the logo tile and product name, and
 * a panel that embeds that row above the slogan. The panel fills itself with the primary colour,
 * so it hands `primaryForeground` to the row and the slogan to keep both legible.
 */
#include "app/screens/login_brand.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/app_logo_tile.h"

_Marca::_Marca(QColor AppColors::*nameColor, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new AppLogoTile(40, this));
    auto *name =
        new KitLabel(QStringLiteral("Velmora"), &AppTextTheme::titleLarge, nameColor, this);
    row->addWidget(name);
    row->addStretch();
}

_PanelMarca::_PanelMarca(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(48, 40, 48, 48);
    column->setSpacing(0);
    column->addWidget(new _Marca(&AppColors::primaryForeground, this));
    column->addStretch();
    auto *slogan =
        new KitLabel(kSlogan, &AppTextTheme::headlineMedium, &AppColors::primaryForeground, this);
    slogan->setWordWrap(true);
    slogan->setMaximumWidth(448);
    column->addWidget(slogan);
}

// Looks the colour up on each paint, so a repaint after a theme change uses the new one.
void _PanelMarca::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppThemeContext::colors(this).primary);
}
