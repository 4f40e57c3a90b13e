/*
 * Collects a ticket's prescription in a sheet and writes it to the cart on submit.
 * showPrescriptionSheet copies the active doctors, asks the cart whether an action is needed and
 * builds the form inside the sheet. The form keeps its own draft of doctor id, name, folio and
 * action, so the cart is untouched until validation passes. Typing a name and choosing a
 * registered doctor both feed the same name field, and the id is kept only while the two agree.
 */
#include "app/widgets/pos/prescription_form.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"

using namespace Qt::StringLiterals;

std::vector<Doctor> activeDoctorsByName(const std::vector<Doctor> &doctors)
{
    std::vector<Doctor> active;
    for (const Doctor &doctor : doctors) {
        if (doctor.isActive)
            active.push_back(doctor);
    }
    // Names that differ only in case compare as equal, and the stable sort leaves those in the
    // order they came.
    std::stable_sort(active.begin(), active.end(), [](const Doctor &a, const Doctor &b) {
        return a.name.toLower() < b.name.toLower();
    });
    return active;
}

QCoro::Task<void> showPrescriptionSheet(QWidget *context)
{
    AppState *state = AppScope::of(context);
    if (!state)
        co_return;
    CartProvider &cart = state->cart();
    const std::vector<Doctor> doctors = activeDoctorsByName(state->enterprise().doctors());
    const bool requiereAccion = cart.requiereRecetaAccion(state->products().products());
    // The save action is set up before the form exists. Both closures share this holder, which the
    // content builder fills later; the QPointer inside turns null if the form is destroyed.
    auto form = std::make_shared<QPointer<PrescriptionForm>>();
    EntitySheetOptions options;
    options.description = u"Captura el nombre del médico y el folio de la receta. Si ya lo tienes "
                          u"registrado, puedes seleccionarlo para autocompletar."_s;
    options.primaryLabel = u"Guardar receta"_s;
    options.onPrimary = [form]() -> QCoro::Task<bool> {
        // The holder is passed as a parameter so that it lives in the coroutine's own frame. A
        // capture would live in the closure, which may be gone when the coroutine resumes.
        return [](std::shared_ptr<QPointer<PrescriptionForm>> shown) -> QCoro::Task<bool> {
            // Without a form there is nothing to save, so the answer is false.
            if (!*shown)
                co_return false;
            co_return co_await (*shown)->submit();
        }(form);
    };
    options.guardFields = true;
    QCoro::Task<QVariant> sheet = showEntitySheet(
        context, u"Receta médica"_s,
        [form, &cart, doctors, requiereAccion](AppOverlay &) -> QWidget * {
            auto *content = new PrescriptionForm(cart, doctors, requiereAccion);
            *form = content;
            return content;
        },
        options);
    // Waiting here makes the caller's task last until the sheet's task completes.
    co_await std::move(sheet);
}

RecetaAccionField::RecetaAccionField(const QString &initialValue,
                                     std::function<void(const QString &)> onChanged,
                                     QWidget *parent)
    : QWidget(parent), m_value(initialValue), m_onChanged(std::move(onChanged)),
      m_retained(kitButton(u"Retenida"_s, KitButtonVariant::outlined)),
      m_stamped(kitButton(u"Sellada"_s, KitButtonVariant::outlined))
{
    auto *segments = new QWidget;
    auto *row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (QPushButton *button : {m_retained, m_stamped}) {
        button->setCheckable(true);
        row->addWidget(button, 1);
    }
    // The initial value is set before any signal is connected, so it is not reported through
    // m_onChanged. A value other than the two known ones leaves both buttons unchecked.
    m_retained->setChecked(m_value == u"retenida"_s);
    m_stamped->setChecked(m_value == u"sellada"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_field = new AppField(u"Receta"_s, segments,
                           u"Antibióticos: la receta se retiene o se sella. Grupos I a III: se "
                           u"retiene."_s);
    column->addWidget(m_field);
    // Pressing the chosen segment again empties the value: with "retenida" stored, a click on that
    // button passes an empty string to choose().
    connect(m_retained, &QPushButton::clicked, this,
            [this] { choose(m_value == u"retenida"_s ? QString() : u"retenida"_s); });
    connect(m_stamped, &QPushButton::clicked, this,
            [this] { choose(m_value == u"sellada"_s ? QString() : u"sellada"_s); });
    // The chosen segment is drawn filled.
    const auto paint = [this] {
        for (QPushButton *button : {m_retained, m_stamped}) {
            // An invalid QVariant removes the dynamic property, which brings back the button's
            // filled look. The style must be unpolished and polished again, because a property
            // change alone does not make it reevaluate its rules.
            button->setProperty("variant", button->isChecked() ? QVariant() : u"outlined"_s);
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    };
    // The checks made above came before the connections, so the first look has to be painted by
    // hand.
    paint();
    // toggled also fires for setChecked, unlike clicked, so the button that choose() unchecks is
    // redrawn too.
    connect(m_retained, &QPushButton::toggled, this, paint);
    connect(m_stamped, &QPushButton::toggled, this, paint);
}

void RecetaAccionField::choose(const QString &value)
{
    m_value = value;
    // The buttons are in no exclusive group. Setting both from the one value keeps at most one
    // checked, and overrides the toggle that the click itself made.
    m_retained->setChecked(value == u"retenida"_s);
    m_stamped->setChecked(value == u"sellada"_s);
    if (m_onChanged)
        m_onChanged(value);
}

QString RecetaAccionField::validate()
{
    // An empty message clears the error left by an earlier attempt.
    m_field->setError(m_value.isEmpty() ? u"Indica si la receta se retiene o se sella."_s
                                        : QString());
    return m_field->error();
}

QString RecetaAccionField::error() const
{
    return m_field->error();
}

PrescriptionForm::PrescriptionForm(CartProvider &cart, std::vector<Doctor> doctors,
                                   const bool requiereAccion, QWidget *parent)
    : QWidget(parent), m_cart(&cart), m_doctors(std::move(doctors)),
      m_requiereAccion(requiereAccion), m_doctorId(cart.selectedDoctorId()),
      m_recetaAccion(cart.recetaAccion()), m_doctor(new QLineEdit), m_folio(new QLineEdit)
{
    setObjectName(u"PrescriptionForm"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    m_doctor->setText(cart.selectedDoctorName().value_or(QString()));
    m_doctor->setPlaceholderText(u"Ej. Dra. Ana Martínez"_s);
    // textEdited fires for the user's typing but not for setText, so filling in the name of a
    // selected doctor does not drop the id just chosen.
    connect(m_doctor, &QLineEdit::textEdited, this, [this] {
        // A name typed by hand is no longer the registered doctor's.
        if (m_doctorId)
            m_doctorId.reset();
        if (m_select)
            m_select->setValue(QVariant());
    });
    m_doctorField = new AppField(u"Nombre del médico"_s, m_doctor);
    column->addWidget(m_doctorField);

    if (!m_doctors.empty()) {
        QList<AppSelect::Option> options{
            {QVariant(), u"Selecciona uno si quieres autocompletar"_s}};
        // Tells whether the ticket's doctor is among the active ones. If not, the select starts on
        // its blank option, since it has no entry for that id.
        bool offered = false;
        for (const Doctor &doctor : m_doctors) {
            options.append({doctor.uid, doctor.name + u" · "_s + doctor.professionalId});
            offered = offered || (m_doctorId && doctor.uid == *m_doctorId);
        }
        m_select =
            new AppSelect(u"Usar médico registrado"_s, offered ? QVariant(*m_doctorId) : QVariant(),
                          options, [this](const QVariant &value) {
                              // Going back to the blank option drops the id but leaves the name in
                              // the field.
                              if (!value.isValid()) {
                                  m_doctorId.reset();
                                  return;
                              }
                              m_doctorId = value.toString();
                              for (const Doctor &doctor : m_doctors) {
                                  // A registered doctor without a name leaves the typed text as it
                                  // is.
                                  if (doctor.uid == *m_doctorId && !doctor.name.isEmpty())
                                      m_doctor->setText(doctor.name);
                              }
                          });
        column->addWidget(m_select);
    } else {
        m_note = new KitLabel(u"Puedes capturar la receta aunque el médico no esté registrado "
                              u"todavía."_s,
                              &AppTextTheme::bodySmall, &AppColors::mutedForeground, this);
        m_note->setWordWrap(true);
        column->addWidget(m_note);
    }

    m_folio->setText(cart.prescriptionNumber().value_or(QString()));
    m_folio->setPlaceholderText(u"Ej. 000123"_s);
    m_folioField = new AppField(u"Folio de receta"_s, m_folio);
    column->addWidget(m_folioField);

    if (m_requiereAccion) {
        // Each choice is mirrored into the draft, which already holds the ticket's action, so
        // submit() need not ask the field.
        m_accion = new RecetaAccionField(m_recetaAccion,
                                         [this](const QString &value) { m_recetaAccion = value; });
        column->addWidget(m_accion);
    }
}

QString PrescriptionForm::doctorError() const
{
    return m_doctorField->error();
}

QString PrescriptionForm::folioError() const
{
    return m_folioField->error();
}

bool PrescriptionForm::validate()
{
    // Trimming serves the check only: a name of blanks is refused, while submit() hands the text
    // over as typed.
    m_doctorField->setError(
        m_doctor->text().trimmed().isEmpty() ? u"Captura el nombre del médico."_s : QString());
    m_folioField->setError(m_folio->text().trimmed().isEmpty() ? u"Captura el folio de la receta."_s
                                                               : QString());
    // Evaluated before the return so that all the messages appear in one attempt; inside the
    // chained && it could be skipped. A form without the action field passes.
    const bool accionOk = !m_accion || m_accion->validate().isEmpty();
    return m_doctorField->error().isEmpty() && m_folioField->error().isEmpty() && accionOk;
}

QCoro::Task<bool> PrescriptionForm::submit()
{
    // Validation comes first, so the messages show even when the cart is gone. m_cart turns null
    // if the cart is destroyed while the form is open.
    if (!validate() || !m_cart)
        co_return false;
    // An empty id stands for a doctor typed by hand.
    m_cart->setPrescriptionData(m_doctorId.value_or(QString()), m_doctor->text(), m_folio->text());
    // When no action was asked for, the one on the ticket is not written from here.
    if (m_requiereAccion)
        m_cart->setRecetaAccion(m_recetaAccion);
    co_return true;
}
