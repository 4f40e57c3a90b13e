#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "app/providers/enterprise/enterprise_records.h"

class AppField;
class QLineEdit;

// The content of "Nueva unidad": name and symbol of a unit to add to the catalog.
class NuevaUnidadForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NuevaUnidadForm)

public:
    explicit NuevaUnidadForm(std::vector<EnterpriseUnit> unidades, QWidget *parent = nullptr);

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *symbolEdit() const { return m_symbol; }
    AppField *nameField() const { return m_nameField; }
    AppField *symbolField() const { return m_symbolField; }

    // Shows the fields' messages; answers the unit to create when both are valid.
    std::optional<EnterpriseUnit> validar();
    // The key of a unit name: lower case, runs of blanks as "_", only a-z, 0-9 and "_" kept;
    // "unit-" and the time in milliseconds when nothing is left.
    static QString keyFor(const QString &name);

private:
    std::vector<EnterpriseUnit> m_unidades;
    QLineEdit *m_name;
    QLineEdit *m_symbol;
    AppField *m_nameField;
    AppField *m_symbolField;
};
