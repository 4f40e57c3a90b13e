#pragma once

#include <functional>

#include <QList>
#include <QVariant>
#include <QWidget>

class AppField;
class QComboBox;

// A labelled drop-down over values of any type (an invalid QVariant is the "none" value of
// entries such as "Todas las cajas").
class AppSelect final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSelect)

public:
    struct Option
    {
        QVariant value;
        QString label;
    };

    AppSelect(const QString &label, const QVariant &value, const QList<Option> &options,
              std::function<void(const QVariant &)> onChanged, const QString &helperText = {},
              std::function<QString(const QVariant &)> validator = {}, QWidget *parent = nullptr);

    QVariant value() const;
    // The screen's new value: the drop-down shows it.
    void setValue(const QVariant &value);
    // New entries under the same widget (the focus and an open list stay); the value stays
    // when one of them holds it.
    void setOptions(const QList<Option> &options);
    // Runs the validator; shows and answers its message (empty when valid).
    QString validate();
    QComboBox *comboBox() const { return m_combo; }
    AppField *field() const { return m_field; }

private:
    int indexOf(const QVariant &value) const;

    QList<Option> m_options;
    std::function<void(const QVariant &)> m_onChanged;
    std::function<QString(const QVariant &)> m_validator;
    QComboBox *m_combo;
    AppField *m_field;
};
