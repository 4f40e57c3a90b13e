#pragma once

#include <QCoro/QCoroTask>

class QWidget;

// The compact navigation drawer: an always expanded side navigation for the page's route.
// Choosing a module closes the drawer, then switches to it.
QCoro::Task<void> showAppNavDrawer(QWidget *page);
