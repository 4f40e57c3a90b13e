#pragma once

#include <QObject>

class Preferences;

// The loyalty programme of the active company. One per company epoch; it starts with the
// default settings, and the programme's settings and rules join it with the point of sale.
class LoyaltyProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoyaltyProvider)

public:
    explicit LoyaltyProvider(Preferences &preferences, QObject *parent = nullptr);

    // The programme's settings read again from the preferences (after the company settings
    // changed on the server); listeners are told.
    void loadSettings();

signals:
    void changed();

private:
    Preferences &m_preferences;
};
