#pragma once

#include <QString>

// What the scanner view shows, in the application's Spanish. The camera and the detector report
// in English for the log; the user reads a sentence that says what to do.
namespace scanner_texts {

inline const QString kRetry = QStringLiteral("Reintentar");
inline const QString kDownloadNote =
    QStringLiteral("Primera vez: descargando el modelo para leer códigos");

// The start-up line for a status of the view or of the detector's start-up.
QString status(const QString &statusMessage);
// The camera could not be opened; `cause` is the camera layer's own message (empty when it
// ended without opening).
QString cameraFailure(const QString &cause);
// The detector could not be started (its model download, its library).
QString detectorFailure();

} // namespace scanner_texts
