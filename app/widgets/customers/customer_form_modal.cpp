/*
 * Builds the customer form, checks its input and hands the values to a save callback from inside
 * an entity sheet. showCustomerForm() opens the sheet, whose builder creates the form and stores
 * it in a shared pointer; the primary action later reaches the fields through that pointer. The
 * action validates, reads the fields and then awaits the save. Enter in a field clicks the same
 * primary button, so both ways pass through validate().
 */
#include "app/widgets/customers/customer_form_modal.h"

#include <cmath>
#include <memory>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/bounded_text_edit.h"
#include "app/widgets/ui/field_row.h"
#include "app/widgets/ui/money_input.h"
#include "platform/core/fixed_decimal.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// A number typed with a point or a comma; 0 when it is not one.
double customerFormAmount(const QString &text)
{
    QString normalized = text.trimmed();
    normalized.replace(u',', u'.');
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QLineEdit *customerFormMoneyField(const std::optional<double> value)
{
    auto *edit = new QLineEdit;
    moneyInputFormatters(edit);
    moneyInputDecoration(edit);
    // A stored 150.5 shows as "150.50". Without a value the field stays empty, which
    // customerFormAmount() reads as 0.
    if (value)
        edit->setText(toStringAsFixed(*value, 2));
    return edit;
}

// Each word typed into `edit` starts with a capital, as the user types or pastes it. Only the
// text just entered changes (a name loaded for editing stays as stored), through the field's
// own editing, so the caret stays where it was and undo still works.
void capitaliseWords(QLineEdit *edit)
{
    // The text before the change and after it, whichever of the two signals comes first.
    struct Texts
    {
        QString previous;
        QString current;
    };
    // Shared by both handlers and freed with their connections. It starts from the text present
    // now; later setText() calls reach it through textChanged.
    auto seen = std::make_shared<Texts>(Texts{QString(), edit->text()});
    // The field's own text, not the signal's: a signal of an edit already fixed up below
    // comes late with the text as it was typed.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, seen] {
        // setText() emits textChanged but not textEdited, so a loaded name only becomes the new
        // baseline. The comparison stops a second signal of the same edit from overwriting the
        // previous text.
        if (edit->text() != seen->current)
            *seen = Texts{seen->current, edit->text()};
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, seen](const QString &text) {
        // If textChanged ran first, current already holds the new text and the old one is in
        // previous; otherwise current is still the old text.
        const QString old = seen->current == text ? seen->previous : seen->current;
        *seen = Texts{old, text};
        // The span that differs from the text before the edit.
        qsizetype start = 0;
        // Skips the common start, then the common end. Pasting " lópez" after "ana" gives start 3
        // and end 9, so only the pasted part is examined and its "l" becomes "L".
        while (start < text.size() && start < old.size() && text[start] == old[start])
            ++start;
        qsizetype end = text.size();
        qsizetype oldEnd = old.size();
        // Stopping at start keeps the two matches from overlapping: a third "a" typed after "aa"
        // gives a span of one letter, not less.
        while (end > start && oldEnd > start && text[end - 1] == old[oldEnd - 1]) {
            --end;
            --oldEnd;
        }
        QString typed = text.mid(start, end - start);
        bool changed = false;
        for (qsizetype i = 0; i < typed.size(); ++i) {
            const qsizetype at = start + i;
            // Looks at the whole text, not just the new span, so a letter typed inside a word
            // stays small while one typed after an existing space is raised.
            const bool wordStart = at == 0 || text[at - 1].isSpace();
            if (wordStart && typed[i].isLower()) {
                // QChar maps one unit to one unit, so the length stays the same and the saved
                // caret position remains right.
                typed[i] = typed[i].toUpper();
                changed = true;
            }
        }
        if (!changed)
            return;
        const int caret = edit->cursorPosition();
        // insert() replaces the selection and leaves the caret behind the inserted text, which is
        // why the caret is put back afterwards.
        edit->setSelection(int(start), int(end - start));
        edit->insert(typed);
        edit->setCursorPosition(caret);
    });
}

} // namespace

CustomerForm::CustomerForm(const std::optional<Customer> &customer, const QString &initialPhone,
                           QWidget *parent)
    : QWidget(parent), m_name(new QLineEdit), m_phone(new QLineEdit), m_email(new QLineEdit),
      m_creditLimit(
          customerFormMoneyField(customer ? std::optional(customer->creditLimit) : std::nullopt)),
      m_creditBalance(
          customerFormMoneyField(customer ? std::optional(customer->creditBalance) : std::nullopt))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_name->setPlaceholderText(u"Ej. María Fernanda López"_s);
    capitaliseWords(m_name);
    m_phone->setPlaceholderText(u"Ej. 5551234567"_s);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email->setPlaceholderText(u"Ej. cliente@correo.com"_s);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    if (customer) {
        m_name->setText(customer->name);
        m_phone->setText(customer->phone);
        m_email->setText(customer->email);
    } else {
        m_phone->setText(initialPhone);
        // Waits for the event loop because the form is not yet in its window during construction.
        // With m_name as context, the call is dropped if the field is gone by then.
        QTimer::singleShot(0, m_name, [name = m_name] { name->setFocus(); });
    }
    m_nameField = new AppField(u"Nombre"_s, m_name);
    m_phoneField = new AppField(u"Teléfono"_s, m_phone);
    m_emailField = new AppField(u"Correo"_s, m_email, QString(), true);
    // No more than the stores keep when they read a customer back (a quote made for them too).
    holdToLimit(m_name, kShownTextLimit, m_nameField, u"El nombre"_s);
    holdToLimit(m_phone, kShownTextLimit, m_phoneField, u"El teléfono"_s);
    holdToLimit(m_email, kShownTextLimit, m_emailField, u"El correo"_s);
    column->addWidget(m_nameField);
    column->addWidget(m_phoneField);
    column->addWidget(m_emailField);
    column->addWidget(new FieldRow(
        {new AppField(u"Límite de crédito"_s, m_creditLimit, u"0 si no le das crédito."_s),
         new AppField(u"Saldo pendiente"_s, m_creditBalance)}));
    // Enter in any field runs the sheet's primary action, once the form sits in its sheet.
    QTimer::singleShot(0, this, [this] {
        // The parents are known only after the constructor returns, hence the delayed walk. If no
        // EntitySheetBody is found above the form, Enter stays unconnected.
        for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
            auto *sheet = qobject_cast<EntitySheetBody *>(up);
            if (!sheet)
                continue;
            for (QLineEdit *edit : {m_name, m_phone, m_email, m_creditLimit, m_creditBalance})
                connect(edit, &QLineEdit::returnPressed, sheet, [sheet] {
                    // The button is looked up at each key press, so Enter does nothing while it is
                    // missing or disabled.
                    if (sheet->primaryButton() && sheet->primaryButton()->isEnabled())
                        sheet->primaryButton()->click();
                });
            return;
        }
    });
}

// Sets all three errors on each run, so every problem shows at once and corrected fields lose
// their message. The email may be empty; otherwise it needs an @ and a point, so "ana@correo" is
// refused.
bool CustomerForm::validate()
{
    const QString email = m_email->text().trimmed();
    m_nameField->setError(m_name->text().trimmed().isEmpty() ? u"Escribe el nombre del cliente"_s
                                                             : QString());
    m_phoneField->setError(
        m_phone->text().trimmed().isEmpty() ? u"Escribe el teléfono del cliente"_s : QString());
    m_emailField->setError(!email.isEmpty() && (!email.contains(u'@') || !email.contains(u'.'))
                               ? u"Revisa el correo, falta @ o el dominio"_s
                               : QString());
    return m_nameField->error().isEmpty() && m_phoneField->error().isEmpty() &&
           m_emailField->error().isEmpty();
}

QCoro::Task<bool> showCustomerForm(QWidget *context, CustomerFormSave onSave,
                                   std::optional<Customer> customer, QString initialPhone)
{
    const bool creating = !customer;
    // The form does not exist until the sheet calls the builder, so both lambdas share this slot.
    // The QPointer inside turns null when the form is destroyed.
    auto form = std::make_shared<QPointer<CustomerForm>>();
    EntitySheetOptions options;
    options.description = creating ? u"Registra sus datos de contacto y su crédito."_s : QString();
    options.primaryLabel = creating ? u"Crear cliente"_s : u"Guardar cambios"_s;
    options.onPrimary = [form, onSave]() -> QCoro::Task<bool> {
        // The coroutine takes its data as parameters, which are copied into its own frame.
        // Captures would live in the lambda object, which may be gone when the coroutine resumes
        // after the save.
        return [](std::shared_ptr<QPointer<CustomerForm>> shown,
                  CustomerFormSave save) -> QCoro::Task<bool> {
            CustomerForm *fields = *shown;
            if (!fields || !fields->validate())
                co_return false;
            // All values are read before the await, since the form may be destroyed while the save
            // runs.
            const QString name = fields->nameField()->text().trimmed();
            const QString email = fields->emailField()->text().trimmed();
            const QString phone = fields->phoneField()->text().trimmed();
            const double limit = customerFormAmount(fields->creditLimitField()->text());
            const double balance = customerFormAmount(fields->creditBalanceField()->text());
            // An exception from the save leaves here, so true is returned only after the save has
            // completed.
            co_await save(name, email, phone, limit, balance);
            co_return true;
        }(form, onSave);
    };
    options.guardFields = true;
    QCoro::Task<QVariant> shown = showEntitySheet(
        context, creating ? u"Nuevo cliente"_s : u"Editar cliente"_s,
        [form, customer, initialPhone](AppOverlay &) -> QWidget * {
            auto *fields = new CustomerForm(customer, initialPhone);
            *form = fields;
            return fields;
        },
        options);
    const QVariant answer = co_await std::move(shown);
    // An answer that is invalid or not true counts as not saved.
    co_return answer.isValid() && answer.toBool();
}
