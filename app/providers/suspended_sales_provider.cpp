#include "app/providers/suspended_sales_provider.h"

SuspendedSalesProvider::SuspendedSalesProvider(ConnectivityService &connectivity, QObject *parent)
    : QObject(parent), m_connectivity(connectivity)
{}
