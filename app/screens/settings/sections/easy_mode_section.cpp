/*
 * Shows the easy-mode switch and the currency selector in one card, both following the enterprise
 * provider. A choice made by the user goes to the provider in a coroutine that nobody waits for.
 * Whenever the provider signals a change, refresh() reads both values back and puts them in the
 * controls, building a new switch if its subtitle has to differ.
 */
#include "app/screens/settings/sections/easy_mode_section.h"

#include <QVBoxLayout>

#include "app/providers/enterprise_provider.h"
#include "app/screens/settings/sections/settings_section_card.h"
#include "app/services/app_log.h"
#include "app/utils/app_currency.h"
#include "app/utils/app_format.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_switch_field.h"

namespace {

// Started without waiting; a failure only reaches the log.
QCoro::Task<void> easyModeRun(QCoro::Task<void> task)
{
    try {
        // The callers drop the returned task. A QCoro task starts at once and runs on without it,
        // so an exception would have no awaiter to reach and has to be caught here.
        co_await std::move(task);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
}

} // namespace

EasyModeSection::EasyModeSection(EnterpriseProvider &enterprise, QWidget *parent)
    : QWidget(parent), m_enterprise(enterprise)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A lasting place for the switch inside the card, so that refresh() can replace the switch
    // without touching the card.
    auto *switchSlot = new QWidget;
    m_switchSlot = new QVBoxLayout(switchSlot);
    m_switchSlot->setContentsMargins(0, 0, 0, 0);

    QList<AppSelect::Option> options;
    for (const AppCurrency &currency : AppCurrency::all())
        options.append({currency.code, AppFormat::currencyLabel(currency.code)});
    m_currency = new AppSelect(
        QStringLiteral("Moneda"), m_enterprise.moneda(), options,
        [this](const QVariant &value) { easyModeRun(m_enterprise.setMoneda(value.toString())); },
        QStringLiteral("Es el símbolo que verás en precios, tickets y reportes. No convierte "
                       "montos."));

    layout->addWidget(new SettingsSectionCard(
        QStringLiteral("Modo fácil"),
        QStringLiteral("Controla una vista simplificada para mostrar solo módulos clave."),
        QStringLiteral("auto_awesome"), {switchSlot, m_currency}, this));
    connect(&m_enterprise, &EnterpriseProvider::changed, this, &EasyModeSection::refresh);
    // The first call creates the switch, which is still null. It also writes to m_currency, so the
    // selector has to exist by now.
    refresh();
}

void EasyModeSection::refresh()
{
    const bool on = m_enterprise.easyModeEnabled();
    const QString subtitle = on ? QStringLiteral("Muestra solo módulos clave para vender.")
                                : QStringLiteral("Muestra todos los módulos disponibles.");
    // The subtitle is given to the switch when it is built, so another subtitle means another
    // switch. Turning the mode on swaps it, while a change of currency alone keeps the one in
    // place.
    if (!m_switch || subtitle != m_subtitle) {
        // The switch that was pressed may still be handling its press: it leaves later.
        if (m_switch) {
            m_switch->hide();
            m_switch->deleteLater();
        }
        m_subtitle = subtitle;
        m_switch = new AppSwitchField(
            QStringLiteral("Activar modo fácil"), subtitle, on,
            [this](const bool value) { easyModeRun(m_enterprise.setEasyModeEnabled(value)); });
        m_switchSlot->addWidget(m_switch);
    }
    m_switch->setValue(on);
    m_currency->setValue(m_enterprise.moneda());
}
