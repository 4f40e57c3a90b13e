#pragma once

#include <QString>

// How the printer settings name the system's print queues: the Windows spooler on Windows, CUPS
// elsewhere (the receipt goes to a raw CUPS queue there).
struct SpoolerWords
{
    QString tab;
    // The empty list's hint: where to install the printer.
    QString installHint;
    // Before the name of a saved queue in the status card.
    QString savedPrefix;

    static SpoolerWords windows();
    static SpoolerWords cups();
    // The words of the platform the program runs on.
    static const SpoolerWords &current();
};
