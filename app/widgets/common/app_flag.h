#pragma once

#include <QObject>

// A boolean the caller owns and changes while a dialog that follows it is open.
class AppFlag final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppFlag)

public:
    explicit AppFlag(bool value = false, QObject *parent = nullptr)
        : QObject(parent), m_value(value)
    {}

    bool value() const { return m_value; }
    void setValue(bool value)
    {
        if (m_value == value)
            return;
        m_value = value;
        emit changed(value);
    }

signals:
    void changed(bool value);

private:
    bool m_value;
};
