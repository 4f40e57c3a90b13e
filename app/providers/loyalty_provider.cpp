#include "app/providers/loyalty_provider.h"

LoyaltyProvider::LoyaltyProvider(Preferences &preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{}

void LoyaltyProvider::loadSettings()
{
    emit changed();
}
