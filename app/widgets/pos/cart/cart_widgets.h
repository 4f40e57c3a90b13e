#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>

#include "app/theme/app_tokens.h"
#include "app/widgets/common/app_icons.h"

class QHBoxLayout;
class QLabel;

// A link of the ticket (`_Enlace`): its text, medium weight and underlined, with an optional
// 14-pixel icon before it; in the main text colour, or muted and disabled without an action.
class CartLink final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartLink)

public:
    CartLink(const QString &text, std::optional<AppIconName> icon, std::function<void()> action,
             QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<AppIconName> m_icon;
};

// A rounded, bordered box that can be tapped as a whole (the customer and loyalty blocks); its
// children lie in `row()`.
class CartTapBox final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartTapBox)

public:
    explicit CartTapBox(QWidget *parent = nullptr);

    QHBoxLayout *row() const { return m_row; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row;
};

// Keeps `label` on one line, cut with an ellipsis at its width; the full text stays its tooltip.
void elideOneLine(QLabel *label, const QString &text);

// A one-pixel line in the border colour.
QWidget *cartDivider(QWidget *parent = nullptr);
