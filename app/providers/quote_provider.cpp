#include "app/providers/quote_provider.h"

QuoteProvider::QuoteProvider(ConnectivityService &connectivity, QObject *parent)
    : QObject(parent), m_connectivity(connectivity)
{}
