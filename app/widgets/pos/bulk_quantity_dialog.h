#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/models/product_presentation.h"
#include "app/widgets/common/kit_surface.h"

class AppOverlay;
class KitLabel;
class QLineEdit;
class QPushButton;

// Asks how much of a bulk presentation to add: the weight in its unit, or the money the customer
// wants, each filling the other at the presentation's price. Answers the weight (above 0), or
// nothing when cancelled or dismissed.
QCoro::Task<std::optional<double>>
showBulkQuantityDialog(QWidget *context, ProductPresentation presentation, QString productName);

// The dialog's content.
class BulkQuantityDialog final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BulkQuantityDialog)

public:
    BulkQuantityDialog(AppOverlay &overlay, const ProductPresentation &presentation,
                       const QString &productName);

    QLineEdit *weightField() const { return m_weight; }
    QLineEdit *amountField() const { return m_amount; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Null when the price line is not shown.
    KitLabel *priceLine() const { return m_priceLine; }
    QString errorText() const;

private:
    void _onWeightChanged();
    void _onAmountChanged();
    void _confirm();
    void setError(const QString &error);

    AppOverlay &m_overlay;
    double m_unitPrice = 0;
    bool m_writing = false;
    QLineEdit *m_weight = nullptr;
    QLineEdit *m_amount = nullptr;
    KitLabel *m_priceLine = nullptr;
    KitLabel *m_error = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_cancel = nullptr;
};
