#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/providers/enterprise/enterprise_records.h"

class AppOverlay;
class AppSelect;
class AppState;
class QLineEdit;
class QPushButton;

// "Agregar artículo": registers a product with the least data in the middle of another task.
// Answers the new product's uid once it is stored, none when the sheet was closed without
// storing one.
QCoro::Task<std::optional<QString>> showQuickProductSheet(QWidget *context, QString name,
                                                          double cost);

// The sheet's form.
class QuickProductForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickProductForm)

public:
    QuickProductForm(AppState &state, AppOverlay &overlay, const QString &initialName,
                     double initialCost, QWidget *parent = nullptr);

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *costEdit() const { return m_cost; }
    QLineEdit *priceEdit() const { return m_price; }
    QLineEdit *barcodeEdit() const { return m_barcode; }
    AppSelect *taxSelect() const { return m_tax; }
    // Null for a user without the AI permission.
    QPushButton *aiButton() const { return m_ai; }
    QPushButton *saveButton() const { return m_save; }
    const std::optional<QString> &taxId() const { return m_taxId; }
    const std::optional<QString> &categoryId() const { return m_categoryId; }
    const std::optional<EnterpriseUnit> &unit() const { return m_unit; }

    QCoro::Task<void> save();
    QCoro::Task<void> fillWithAi();

    // The text read as a decimal number ("," counts as "."); none when it does not read.
    static std::optional<double> _num(const QString &text);

private:
    void setSaving(bool saving);
    void setFillingAi(bool filling);

    AppState &m_state;
    QPointer<AppOverlay> m_overlay;
    QLineEdit *m_name;
    QLineEdit *m_cost;
    QLineEdit *m_price;
    QLineEdit *m_barcode;
    AppSelect *m_tax;
    QPushButton *m_ai = nullptr;
    QWidget *m_aiSpinner = nullptr;
    QPushButton *m_save;
    std::optional<QString> m_taxId;
    std::optional<QString> m_categoryId;
    std::optional<QString> m_categoryName;
    std::optional<EnterpriseUnit> m_unit;
    bool m_fillingAi = false;
    bool m_saving = false;
};
