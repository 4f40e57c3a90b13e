#include "app/widgets/ui/app_select.h"

#include <QComboBox>
#include <QVBoxLayout>

#include "app/widgets/common/app_icons.h"
#include "app/widgets/ui/app_field.h"

AppSelect::AppSelect(const QString &label, const QVariant &value, const QList<Option> &options,
                     std::function<void(const QVariant &)> onChanged, const QString &helperText,
                     std::function<QString(const QVariant &)> validator, QWidget *parent)
    : QWidget(parent), m_options(options), m_onChanged(std::move(onChanged)),
      m_validator(std::move(validator)), m_combo(new QComboBox)
{
    for (const Option &option : options)
        m_combo->addItem(option.label);
    m_combo->setCurrentIndex(indexOf(value));
    m_combo->setAccessibleName(label);
    m_field = new AppField(label, m_combo, helperText, false, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    connect(m_combo, &QComboBox::activated, this, [this](const int index) {
        if (index >= 0 && index < m_options.size() && m_onChanged)
            m_onChanged(m_options.at(index).value);
    });
}

int AppSelect::indexOf(const QVariant &value) const
{
    for (int i = 0; i < m_options.size(); ++i) {
        const QVariant &candidate = m_options.at(i).value;
        if (candidate.isValid() == value.isValid() && (!value.isValid() || candidate == value))
            return i;
    }
    return -1;
}

QVariant AppSelect::value() const
{
    const int index = m_combo->currentIndex();
    return index >= 0 && index < m_options.size() ? m_options.at(index).value : QVariant();
}

void AppSelect::setValue(const QVariant &value)
{
    m_combo->setCurrentIndex(indexOf(value));
}

QString AppSelect::validate()
{
    const QString error = m_validator ? m_validator(value()) : QString();
    m_field->setError(error);
    return error;
}
