#pragma once

#include <QPointer>
#include <QWidget>

#include "app/widgets/ui/app_switch_field.h"

class AppSelect;
class EnterpriseProvider;
class QVBoxLayout;

// "Modo fácil": the easy-mode switch and the currency shown in prices, tickets and reports,
// kept in step with the business settings.
class EasyModeSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EasyModeSection)

public:
    explicit EasyModeSection(EnterpriseProvider &enterprise, QWidget *parent = nullptr);

    AppSwitchField *easyModeSwitch() const { return m_switch; }
    AppSelect *currencySelect() const { return m_currency; }
    QString switchSubtitle() const { return m_subtitle; }

private:
    void refresh();

    EnterpriseProvider &m_enterprise;
    QVBoxLayout *m_switchSlot = nullptr;
    QPointer<AppSwitchField> m_switch;
    AppSelect *m_currency = nullptr;
    QString m_subtitle;
};
