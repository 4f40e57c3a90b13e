#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/services/printing/labels/label_data.h"
#include "app/services/printing/labels/label_painter.h"
#include "app/services/printing/labels/label_settings.h"

class Preferences;

// Turns labels into one job for the label printer: each label with copies is rasterised and
// encoded in the settings' language (TSPL, ZPL or ESC/POS raster), and the whole job goes in
// one send. Nothing uses the printer's fonts or barcodes: every label is a bitmap.
class LabelPrintService final
{
public:
    // The most one send carries; a larger job is refused before anything is drawn.
    static constexpr qsizetype kMaxJobBytes = 32 * 1024 * 1024;
    static inline const QString kJobTooLarge = QStringLiteral(
        "Son demasiadas etiquetas para una sola impresión. Imprime menos copias a la vez.");

    LabelPrintService() = delete;

    // True when the job was handed to the printer; false when there was nothing to print, the
    // job is too large or the send failed.
    static QCoro::Task<bool> printLabels(const Preferences &preferences,
                                         std::vector<LabelData> labels, LabelSettings settings);
    // One test label drawn with the settings.
    static QCoro::Task<bool> printTest(const Preferences &preferences, LabelSettings settings);
    static LabelData testLabel();

    // The bytes the job will take, computed without drawing anything.
    static qsizetype jobSize(const std::vector<LabelData> &labels, const LabelSettings &settings);
    // kJobTooLarge when the job does not fit in one send; none otherwise.
    static std::optional<QString> jobProblem(const std::vector<LabelData> &labels,
                                             const LabelSettings &settings);

    // The encoders: one label with its copies.
    static QByteArray _tspl(const LabelBitmap &bitmap, const LabelSettings &settings, int copies);
    static QByteArray _zpl(const LabelBitmap &bitmap, int copies);
    static QByteArray _escPos(const LabelBitmap &bitmap, int copies);
    static QByteArray encode(const LabelBitmap &bitmap, const LabelSettings &settings, int copies);
};
