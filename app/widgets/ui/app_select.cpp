/*
 * Keeps the entries of a drop-down in the same order as `m_options`, so an index links the list on
 * screen to the typed values. A user's pick goes through that index to `m_onChanged`, while values
 * set from code are looked up with `indexOf` and don't call back. `validate()` judges whatever
 * `value()` reads from the combo at that moment.
 */
#include "app/widgets/ui/app_select.h"

#include <QComboBox>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/ui/app_field.h"

namespace {

// The drop-down of the kit: the platform's arrow gives way to the look's chevron, 20 wide in
// the muted colour, so it follows the look and the rounded box.
class KitComboBox final : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        // Leaves 12 px free at the right: in a 200 by 44 box the icon starts at x 168, y 12.
        const QRect box(width() - 12 - 20, (height() - 20) / 2, 20, 20);
        AppIcons::icon(AppIconName::chevronDown, &AppColors::mutedForeground)
            .paint(&painter, box, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
};

} // namespace

AppSelect::AppSelect(const QString &label, const QVariant &value, const QList<Option> &options,
                     std::function<void(const QVariant &)> onChanged, const QString &helperText,
                     std::function<QString(const QVariant &)> validator, QWidget *parent)
    : QWidget(parent), m_options(options), m_onChanged(std::move(onChanged)),
      m_validator(std::move(validator)), m_combo(new KitComboBox)
{
    for (const Option &option : options)
        m_combo->addItem(option.label);
    // Must follow the loop, since the first entry added to an empty combo becomes current. An
    // unknown value gives -1, which leaves nothing chosen.
    m_combo->setCurrentIndex(indexOf(value));
    m_combo->setAccessibleName(label);
    m_field = new AppField(label, m_combo, helperText, false, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    // `activated` answers only the user's choice, so `setValue` and `setOptions` can't loop back
    // into `m_onChanged`.
    connect(m_combo, &QComboBox::activated, this, [this](const int index) {
        if (index >= 0 && index < m_options.size() && m_onChanged)
            m_onChanged(m_options.at(index).value);
    });
}

int AppSelect::indexOf(const QVariant &value) const
{
    for (int i = 0; i < m_options.size(); ++i) {
        const QVariant &candidate = m_options.at(i).value;
        // An invalid value matches only an invalid entry; with repeated values the first one wins.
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

void AppSelect::setOptions(const QList<Option> &options)
{
    // Read before `m_options` is replaced, because `value()` maps the old index through the old
    // list.
    const QVariant current = value();
    const QSignalBlocker blocker(m_combo);
    m_options = options;
    m_combo->clear();
    for (const Option &option : options)
        m_combo->addItem(option.label);
    m_combo->setCurrentIndex(indexOf(current));
}

QString AppSelect::validate()
{
    const QString error = m_validator ? m_validator(value()) : QString();
    m_field->setError(error);
    return error;
}
