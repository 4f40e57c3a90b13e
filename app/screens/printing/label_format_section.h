#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/services/printing/labels/label_settings.h"

class AppSelect;
class AppSpinner;
class AppSwitchField;
class Preferences;
class QLineEdit;

// The label printer's format: language, gap between labels and inversion, saved at each change
// on a copy of the label settings read when the section is first shown.
class LabelFormatSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LabelFormatSection)

public:
    explicit LabelFormatSection(Preferences &preferences, QWidget *parent = nullptr);

    const std::optional<LabelSettings> &settings() const { return m_settings; }
    AppSelect *languageSelect() const { return m_language; }
    QLineEdit *gapField() const { return m_gap; }
    AppSwitchField *invertSwitch() const { return m_invert; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> change(LabelSettings::Changes changes);

    Preferences &m_preferences;
    std::optional<LabelSettings> m_settings;
    bool m_loadStarted = false;
    AppSpinner *m_spinner = nullptr;
    QWidget *m_body = nullptr;
    AppSelect *m_language = nullptr;
    QLineEdit *m_gap = nullptr;
    AppSwitchField *m_invert = nullptr;
};
