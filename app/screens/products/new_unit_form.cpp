/*
 * Collects the name and symbol of a new unit and turns them into a record with a derived key. The
 * form checks the name against the list of units it was given at construction, so units added
 * elsewhere later are not noticed. Nothing is stored here: the caller receives the unit from
 * validar().
 */
#include "app/screens/products/new_unit_form.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include "app/widgets/ui/app_field.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;

NuevaUnidadForm::NuevaUnidadForm(std::vector<EnterpriseUnit> unidades, QWidget *parent)
    : QWidget(parent), m_unidades(std::move(unidades)), m_name(new QLineEdit),
      m_symbol(new QLineEdit)
{
    m_name->setPlaceholderText(u"Ej. Caja"_s);
    m_symbol->setPlaceholderText(u"Ej. caja, m"_s);
    m_nameField = new AppField(u"Nombre"_s, m_name);
    m_symbolField = new AppField(u"Símbolo"_s, m_symbol);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(m_nameField);
    column->addWidget(m_symbolField);
    // textEdited fires for typing but not for setText, so only the user's own edits clear a
    // message.
    connect(m_name, &QLineEdit::textEdited, this, [this] { m_nameField->setError({}); });
    connect(m_symbol, &QLineEdit::textEdited, this, [this] { m_symbolField->setError({}); });
    // Focus waits for the next pass of the event loop, when the form can already be on screen;
    // with the field as context, the call is dropped if it is destroyed first.
    QTimer::singleShot(0, m_name, [name = m_name] { name->setFocus(); });
}

QString NuevaUnidadForm::keyFor(const QString &name)
{
    QString key = name.trimmed().toLower();
    // Blanks must become "_" before the filter below, which would otherwise delete them and join
    // the words. Accented letters are dropped, not converted: " Cajón 12 " gives "cajón_12" and
    // then "cajn_12".
    key.replace(QRegularExpression(u"\\s+"_s), u"_"_s);
    key.remove(QRegularExpression(u"[^a-z0-9_]"_s));
    if (key.isEmpty())
        key = u"unit-"_s + QString::number(Clock::nowMicros() / 1000);
    return key;
}

std::optional<EnterpriseUnit> NuevaUnidadForm::validar()
{
    const QString name = m_name->text().trimmed();
    const QString symbol = m_symbol->text().trimmed();
    QString nameError;
    if (name.isEmpty()) {
        nameError = u"Escribe el nombre de la unidad"_s;
    } else {
        // Names are compared without regard to case, so "CAJA" is refused when "Caja" exists.
        const QString lower = name.toLower();
        for (const EnterpriseUnit &unit : m_unidades) {
            if (unit.name.toLower() == lower) {
                nameError = u"Ya existe con ese nombre"_s;
                break;
            }
        }
    }
    const QString symbolError = symbol.isEmpty() ? u"Escribe el símbolo (ej. kg, L)"_s : QString();
    // Both fields are set on each call, so two mistakes show together and an empty text removes an
    // old message.
    m_nameField->setError(nameError);
    m_symbolField->setError(symbolError);
    if (!nameError.isEmpty() || !symbolError.isEmpty())
        return std::nullopt;
    return EnterpriseUnit{keyFor(name), name, symbol};
}
