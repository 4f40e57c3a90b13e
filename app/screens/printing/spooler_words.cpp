/*
 * Holds the Spanish wording for both print systems; the platform is chosen at compile time, yet
 * either set can be requested anywhere.
 */
#include "app/screens/printing/spooler_words.h"

using namespace Qt::StringLiterals;

SpoolerWords SpoolerWords::windows()
{
    return {u"USB / Windows"_s,
            u"Instala la impresora en Windows (driver del fabricante o \"Generic / Text Only\")."_s,
            u"Windows: "_s};
}

SpoolerWords SpoolerWords::cups()
{
    return {u"USB / CUPS"_s,
            u"Instala la impresora en CUPS (http://localhost:631) como cola \"Raw\" o con el "
            u"driver \"Generic / Text Only\"."_s,
            u"CUPS: "_s};
}

// Built on the first call and kept until exit, so the returned reference stays valid.
const SpoolerWords &SpoolerWords::current()
{
#ifdef Q_OS_WIN
    static const SpoolerWords words = windows();
#else
    static const SpoolerWords words = cups();
#endif
    return words;
}
