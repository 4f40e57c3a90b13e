/*
 * Turns a typed name, phone and e-mail into a stored Supplier and answers its uid through the
 * overlay. The button and Enter both lead to _save(), a coroutine that builds the record, hands it
 * to the enterprise provider and waits for the result. m_saving lets one save run at a time. The
 * form can be destroyed during the wait, so its members are touched afterwards only behind a
 * guarded pointer.
 */
#include "app/screens/purchase_scanner/quick_supplier_form.h"

#include <QDebug>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/supplier.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/ui/app_field.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;

QuickSupplierForm::QuickSupplierForm(AppState &state, AppOverlay &overlay,
                                     const QString &initialName, QWidget *parent)
    : QWidget(parent), m_state(state), m_overlay(&overlay), m_name(new QLineEdit(initialName)),
      m_phone(new QLineEdit), m_email(new QLineEdit), m_save(nullptr)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(new AppField(u"Nombre del proveedor"_s, m_name));
    column->addWidget(new AppField(u"Teléfono"_s, m_phone, {}, true));
    column->addWidget(new AppField(u"Correo electrónico"_s, m_email, {}, true));
    m_save = kitButton(u"Guardar proveedor"_s, KitButtonVariant::filled);
    connect(m_save, &QPushButton::clicked, this, [this] { _save(); });
    column->addWidget(m_save);
    // Enter in any field saves.
    for (QLineEdit *edit : {m_name, m_phone, m_email})
        connect(edit, &QLineEdit::returnPressed, this, [this] { _save(); });
    // Deferred to the event loop because the form is not on screen yet inside its constructor;
    // selecting the initial name lets typing replace it.
    QTimer::singleShot(0, this, [this] {
        m_name->setFocus();
        m_name->selectAll();
    });
}

void QuickSupplierForm::setSaving(const bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_save->setText(saving ? u"Guardando…"_s : u"Guardar proveedor"_s);
}

QCoro::Task<void> QuickSupplierForm::_save()
{
    const QString name = m_name->text().trimmed();
    // Enter still reaches this point while the button is disabled, so m_saving must be tested too.
    // A name of only spaces trims to empty and stops here.
    if (name.isEmpty() || m_saving)
        co_return;
    const QString phone = m_phone->text().trimmed();
    const QString email = m_email->text().trimmed();
    Supplier supplier;
    supplier.uid = u"supplier-"_s + QString::number(UniqueClockIds::nextMillis());
    supplier.name = name;
    // A blank optional field is stored as no value, not as an empty string.
    supplier.phone = phone.isEmpty() ? std::nullopt : std::optional<QString>(phone);
    supplier.email = email.isEmpty() ? std::nullopt : std::optional<QString>(email);
    supplier.syncStatus = u"pendiente"_s;
    // Becomes null if the form dies while the save is pending; the locals live in the coroutine
    // and stay usable.
    QPointer<QuickSupplierForm> self(this);
    setSaving(true);
    try {
        QCoro::Task<void> storing = m_state.enterprise().saveSupplier(supplier);
        co_await std::move(storing);
    } catch (const std::exception &e) {
        qDebug().noquote() << u"[Compras] No se guardó el proveedor: "_s +
                                  QString::fromUtf8(e.what());
        if (self) {
            setSaving(false);
            showAppSnack(this, u"No se pudo guardar el proveedor. Intenta de nuevo."_s,
                         AppSnackKind::error);
        }
        co_return;
    }
    if (!self)
        co_return;
    showAppSnack(this, name + u" agregado a tu catálogo"_s, AppSnackKind::success);
    setSaving(false);
    // Comes last because finishing may take this form down with the overlay, which may itself be
    // gone already.
    if (m_overlay)
        m_overlay->finish(supplier.uid);
}
