#pragma once

class QWidget;

// For timing the start from outside (the start benchmark): off unless the environment names a
// file in VELMORA_READY_FILE. Then the first time the sale screen is on screen with its catalogue
// loaded, that frame is painted and "ready" is written to the file, once per process.
namespace StartReadySignal {

void notice(QWidget *saleScreen, bool catalogueLoaded);

} // namespace StartReadySignal
