#pragma once

#include <functional>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class CartProvider;
class QVariantAnimation;

// The ticket total as the cart buttons show it: the first value at once, every later one
// reached over 220 ms on the kit's curve.
class CartTotalMotion final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartTotalMotion)

public:
    static constexpr int kDurationMs = 220;

    explicit CartTotalMotion(QObject *parent = nullptr);

    double shown() const { return m_shown; }
    double target() const { return m_target; }
    void setTarget(double total);

signals:
    void moved();

private:
    QVariantAnimation *m_animation;
    bool m_started = false;
    double m_from = 0;
    double m_shown = 0;
    double m_target = 0;
};

// The compact window's cart button: a raised primary button with the cart, a count badge and
// the total under the icon. It grows in when the ticket gets its first item and shrinks away
// when it empties. The tap works only while the ticket has items and an action is given.
class CartFab final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartFab)

public:
    static constexpr int kAppearMs = 200;

    CartFab(CartProvider &cart, std::function<void()> onTap, QWidget *parent = nullptr);

    // The count badge's text ("" without items) and the total text.
    QString badgeText() const;
    QString totalText() const;
    double appearance() const { return m_appearance; }
    // The screen's say: a blocked screen or a wide window shows no button.
    void setAllowed(bool allowed);

    QSize sizeHint() const override;
    // Shown only while allowed and not shrunk away, whoever asks.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void showIf(bool shown);

    QPointer<CartProvider> m_cart;
    std::function<void()> m_onTap;
    CartTotalMotion *m_total;
    QVariantAnimation *m_appear;
    QVariantAnimation *m_press;
    double m_appearance = 0;
    double m_pressScale = 1;
    bool m_hasItems = false;
    bool m_allowed = true;
};

// The wide window's cart band: "Cobrar" over the count of articles, the total at the end,
// across the foot of the page. Hidden while the ticket is empty.
class CartFloatingButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CartFloatingButton)

public:
    CartFloatingButton(CartProvider &cart, std::function<void()> onTap, QWidget *parent = nullptr);

    QAbstractButton *button() const { return m_button; }
    // "1 artículo", "2.5 artículos"…
    QString countText() const;
    QString totalText() const;
    // Whether the band shows itself (the ticket has items); the screen may still hide it.
    bool wanted() const;
    // The screen's say: a blocked screen or a compact window shows no band.
    void setAllowed(bool allowed);

private:
    void follow();
    bool m_allowed = true;

    QPointer<CartProvider> m_cart;
    QAbstractButton *m_button;
    CartTotalMotion *m_total;
};
