#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "app/theme/app_text_theme.h"
#include "app/theme/app_tokens.h"

class KitLabel;

// The Material Icons glyph of a payment method's icon key: banknotes for "efectivo", a card
// for "tarjeta", a phone with signal waves for "transferencia", a wallet, a QR code, a
// storefront; generic payments for any other key.
QString paymentMethodGlyph(const QString &iconKey);

// One payment method tile of the checkout's grid: the method's icon and its name on one line,
// drawn highlighted while it is the chosen method.
class PaymentMethodButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaymentMethodButton)

public:
    static constexpr int kHeight = 56;

    PaymentMethodButton(const QString &key, const QString &name, const QString &iconKey,
                        QWidget *parent = nullptr);

    const QString &key() const { return m_key; }
    QString glyph() const { return m_glyph; }
    void setHighlighted(bool highlighted);
    bool highlighted() const { return m_highlighted; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    QString m_glyph;
    bool m_highlighted = false;
};

// A quick cash amount under "Monto recibido": the amount in money with a payments icon.
class QuickAmountChip final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickAmountChip)

public:
    QuickAmountChip(double amount, QWidget *parent = nullptr);

    double amount() const { return m_amount; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_amount;
};

// A line of the checkout's summary: the label on the left, the value on the right.
class CheckoutSummaryRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckoutSummaryRow)

public:
    using Token = QColor AppColors::*;
    using Style = AppTextStyle AppTextTheme::*;

    CheckoutSummaryRow(QWidget *parent = nullptr);

    void set(const QString &label, const QString &value, Token valueColor = nullptr,
             Style valueStyle = &AppTextTheme::titleSmall);
    QString label() const;
    QString value() const;

private:
    KitLabel *m_label;
    KitLabel *m_value;
};

// Lays its children out left to right and wraps them onto new lines (the quick amounts).
class CheckoutFlow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckoutFlow)

public:
    explicit CheckoutFlow(int spacing, QWidget *parent = nullptr);

    // Replaces the items; the old ones are deleted.
    void setItems(const QList<QWidget *> &items);
    const QList<QWidget *> &items() const { return m_items; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;

    int m_spacing;
    QList<QWidget *> m_items;
};
