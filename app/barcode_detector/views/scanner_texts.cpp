/*
 * Turns the English messages of the camera and the detector into the Spanish sentences the scanner
 * view shows. The two functions that take a message compare it with the known ones and fall
 * through to a general sentence, so an unknown message still gives the user something readable.
 * Nothing is kept between calls except one compiled pattern.
 */
#include "app/barcode_detector/views/scanner_texts.h"

#include <QRegularExpression>

#include "app/barcode_detector/views/camera.h"

using namespace Qt::StringLiterals;

namespace scanner_texts {

QString status(const QString &statusMessage)
{
    // Static, so the pattern is compiled once. The captured part is passed on untranslated:
    // "Downloading: 45%" becomes "Descargando: 45%".
    static const QRegularExpression downloading(u"^Downloading: (.*)$"_s);
    if (const QRegularExpressionMatch match = downloading.match(statusMessage); match.hasMatch())
        return u"Descargando: "_s + match.captured(1);
    if (statusMessage == u"Initializing camera..."_s)
        return u"Abriendo la cámara..."_s;
    if (statusMessage == u"Camera ready, checking barcode model..."_s)
        return u"Cámara lista. Revisando el modelo de lectura..."_s;
    // Matched by its beginning because the rest varies; whatever follows is dropped from the
    // sentence.
    if (statusMessage.startsWith(u"Connecting to "_s))
        return u"Conectando para descargar el modelo de lectura..."_s;
    if (statusMessage == u"Starting download..."_s)
        return u"Iniciando la descarga..."_s;
    if (statusMessage == u"Saving model file..."_s)
        return u"Guardando el modelo de lectura..."_s;
    if (statusMessage == u"Model already loaded"_s ||
        statusMessage == u"Model already available"_s || statusMessage == u"Model ready!"_s)
        return u"Modelo de lectura listo"_s;
    // "Initializing...", "Initializing barcode SDK..." and anything the detector adds later.
    return u"Preparando la lectura de códigos..."_s;
}

QString cameraFailure(const QString &cause)
{
    if (cause == Camera::kNoCameras)
        return u"Este equipo no tiene una cámara conectada. Puedes leer los códigos con un "
               u"escáner USB o escribirlos."_s;
    if (cause == Camera::kOpenTimedOut)
        return u"La cámara no respondió. Revisa que esté conectada y que ningún otro programa "
               u"la esté usando."_s;
    // Any other cause, an empty one included, ends here; the cause's own text is not shown.
    return u"No se pudo abrir la cámara. Revisa que esté conectada y que ningún otro programa "
           u"la esté usando."_s;
}

QString detectorFailure()
{
    return u"No se pudo preparar la lectura de códigos. La primera vez se descarga un modelo: "
           u"revisa la conexión a internet y vuelve a intentarlo."_s;
}

} // namespace scanner_texts
