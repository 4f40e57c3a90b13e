/*
 * Shows a spinner until the stored label settings are read, then lets the user edit the language,
 * gap and inversion. The first show starts the read, which fills the fields and swaps the spinner
 * for the form. Accepted edits go through one coroutine that merges the changed field into the
 * settings in memory and saves the whole result. Until the read has finished that coroutine does
 * nothing, so the fields' initial values can't replace stored ones.
 */
#include "app/screens/printing/label_format_section.h"

#include <limits>

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/services/app_log.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_spinner.h"
#include "app/widgets/ui/app_switch_field.h"
#include "app/widgets/ui/field_row.h"
#include "platform/core/double_text.h"

LabelFormatSection::LabelFormatSection(Preferences &preferences, QWidget *parent)
    : QWidget(parent), m_preferences(preferences)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_spinner = new AppSpinner(20, 2.5, this);
    column->addWidget(m_spinner, 0, Qt::AlignLeft);

    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    body->addWidget(new KitLabel(QStringLiteral("Formato de la impresora"),
                                 &AppTextTheme::titleSmall, nullptr, m_body));
    QList<AppSelect::Option> languages;
    for (const LabelLanguage language : allLabelLanguages())
        languages.append({QVariant::fromValue(static_cast<int>(language)), caption(language)});
    m_language = new AppSelect(QStringLiteral("Lenguaje"),
                               QVariant::fromValue(static_cast<int>(LabelLanguage::tspl)),
                               languages, [this](const QVariant &value) {
                                   if (!value.isValid())
                                       return;
                                   change({.language = static_cast<LabelLanguage>(value.toInt())});
                               });
    m_gap = new QLineEdit;
    m_gap->setPlaceholderText(QStringLiteral("2"));
    m_gap->setInputMethodHints(Qt::ImhDigitsOnly);
    // textEdited fires for the user's typing and not for setText, so filling the field after the
    // read doesn't save it again.
    connect(m_gap, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Only a whole number of 0 or more changes the stored gap; the text stays as typed.
        const std::optional<qint64> gap = parseInteger(text.trimmed());
        // The upper bound is checked on the 64-bit value, before the cast to int could change it.
        if (gap && *gap >= 0 && *gap <= std::numeric_limits<int>::max())
            change({.gapMm = static_cast<int>(*gap)});
    });
    body->addWidget(new FieldRow(
        {m_language, new AppField(QStringLiteral("Separación entre etiquetas (mm)"), m_gap)}));
    m_invert = new AppSwitchField(QStringLiteral("Invertir colores"),
                                  QStringLiteral("Actívalo si la prueba sale en negativo"), false,
                                  [this](bool on) { change({.invert = on}); });
    body->addWidget(m_invert);
    m_body->hide();
    column->addWidget(m_body);
}

void LabelFormatSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears; the flag keeps a later one from reading
    // again and overwriting edits.
    if (!m_loadStarted) {
        m_loadStarted = true;
        load();
    }
}

QCoro::Task<void> LabelFormatSection::load()
{
    // The widget can be destroyed while the read is suspended. The guarded pointer lives in the
    // coroutine frame and must be tested before any member is used.
    QPointer<LabelFormatSection> self(this);
    try {
        QCoro::Task<LabelSettings> reading = LabelSettings::load(m_preferences);
        const LabelSettings settings = co_await reading;
        if (!self)
            co_return;
        m_settings = settings;
        m_language->setValue(QVariant::fromValue(static_cast<int>(settings.language)));
        m_gap->setText(QString::number(settings.gapMm));
        m_invert->setValue(settings.invert);
        m_spinner->hide();
        m_body->show();
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
}

// Callers discard the task, which runs on detached, so exceptions are caught here or nobody would
// see them. The changes come by value because they must outlive the caller's temporary.
QCoro::Task<void> LabelFormatSection::change(LabelSettings::Changes changes)
{
    if (!m_settings)
        co_return;
    try {
        // Merging before the first suspension lets an edit made during a save build on this one.
        m_settings = m_settings->copyWith(changes);
        m_invert->setValue(m_settings->invert);
        // The save works on a copy in the coroutine frame, which stays unchanged if another edit
        // replaces m_settings meanwhile.
        const LabelSettings copy = *m_settings;
        QCoro::Task<void> saving = copy.save(m_preferences);
        co_await saving;
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
}
