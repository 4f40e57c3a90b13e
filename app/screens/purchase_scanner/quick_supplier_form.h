#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppOverlay;
class AppState;
class QLineEdit;
class QPushButton;

// "Nuevo proveedor" from the purchase wizard: a name, and optionally a phone and an e-mail.
// Saving stores the supplier at once ("pendiente") and closes the sheet answering its uid.
class QuickSupplierForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickSupplierForm)

public:
    QuickSupplierForm(AppState &state, AppOverlay &overlay, const QString &initialName,
                      QWidget *parent = nullptr);

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *phoneEdit() const { return m_phone; }
    QLineEdit *emailEdit() const { return m_email; }
    QPushButton *saveButton() const { return m_save; }
    bool saving() const { return m_saving; }

    QCoro::Task<void> _save();

private:
    void setSaving(bool saving);

    AppState &m_state;
    QPointer<AppOverlay> m_overlay;
    QLineEdit *m_name;
    QLineEdit *m_phone;
    QLineEdit *m_email;
    QPushButton *m_save;
    bool m_saving = false;
};
