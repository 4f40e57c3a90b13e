#include "app/screens/pos/pos_sheets.h"

PosSheets PosSheets::installed()
{
    PosSheets sheets;
    // Each sheet sets its entry here when it is built.
    return sheets;
}
