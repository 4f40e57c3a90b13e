#pragma once

#include <QWidget>

#include "app/theme/app_tokens.h"

// The brand mark of the login: the logo tile and the product name beside it.
class _Marca final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_Marca)

public:
    // `nameColor`: the token of the name, so the mark reads on the brand panel too.
    explicit _Marca(QColor AppColors::*nameColor = &AppColors::foreground,
                    QWidget *parent = nullptr);
};

// The brand panel of the wide login: the mark at the top and the slogan at the bottom.
class _PanelMarca final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_PanelMarca)

public:
    static inline const QString kSlogan = QStringLiteral(
        "Vende, controla tu inventario y cuida tu caja desde un solo punto de venta.");

    explicit _PanelMarca(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
