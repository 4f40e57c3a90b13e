/*
 * Spreads the first use of fonts and icons over turns of the event loop, once the root widget's
 * first paint event arrives. An event filter waits for that event, then builds a list of small
 * jobs and hands it to runFrom, which queues one job at a time. Two process-wide flags record that
 * the warm-up was claimed and that the list ran to its end.
 */
#include "app/widgets/common/text_warm_up.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/theme/app_text_theme.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_icons.h"

using namespace Qt::StringLiterals;

namespace {

bool s_started = false;
bool s_done = false;

// The letters and figures a screen shows first, accents included.
const QString kSample = u"Inventario y movimientos: 0123456789 $,. áéíóúñ ÁÉÍÓÚÑ ¿?"_s;

// Measuring shapes the sample; drawing it into a throwaway image also has glyphs rasterised.
void useFont(const QFont &font)
{
    QFontMetricsF(font).horizontalAdvance(kSample);
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(QPointF(0, 6), kSample);
}

std::vector<std::function<void()>> pieces()
{
    std::vector<std::function<void()>> out;
    out.emplace_back([] { QFontDatabase::families(); });
    const AppTextTheme &text = AppTheme::current().text();
    // The styles most screens show first come first; each font in a turn of its own.
    std::vector<QFont> fonts;
    // Styles can share a font; a repeated one would just cost a useless turn.
    const auto add = [&fonts](const QFont &font) {
        if (std::find(fonts.begin(), fonts.end(), font) == fonts.end())
            fonts.push_back(font);
    };
    for (const AppTextStyle *style :
         {&text.bodyMedium, &text.bodySmall, &text.labelLarge, &text.titleSmall, &text.titleLarge,
          &text.headlineSmall, &text.labelMedium, &text.labelSmall, &text.bodyLarge,
          &text.titleMedium, &text.headlineMedium, &text.headlineLarge, &text.displaySmall,
          &text.displayMedium, &text.displayLarge})
        add(style->font());
    for (const AppTextStyle *style : {&text.bodyMedium, &text.bodySmall, &text.labelLarge})
        add(style->mono().font());
    // The font is copied into the job, since `fonts` is gone by the time it runs.
    for (const QFont &font : fonts)
        out.emplace_back([font] { useFont(font); });
    out.emplace_back([] {
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        AppIcons::paint(painter, AppIconName::inventory, QRectF(0, 0, 24, 24), Qt::black);
    });
    return out;
}

// Each timer holds the shared list, so it lives until the last job has run; the next job is queued
// after the current one returns.
void runFrom(const std::shared_ptr<std::vector<std::function<void()>>> &all, const std::size_t at)
{
    if (at == all->size()) {
        s_done = true;
        return;
    }
    // A zero timer: the piece waits for what the loop already has to do.
    QTimer::singleShot(0, [all, at] {
        (*all)[at]();
        runFrom(all, at + 1);
    });
}

class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(QWidget *root) : QObject(root) { root->installEventFilter(this); }

protected:
    // The filter sees the paint before the widget does; returning false lets it go on, and the
    // jobs wait in timers until it is over. Deletion is deferred because this object is still
    // executing here.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            deleteLater();
            runFrom(std::make_shared<std::vector<std::function<void()>>>(pieces()), 0);
        }
        return false;
    }
};

} // namespace

void TextWarmUp::afterFirstPaint(QWidget *root)
{
    if (s_started || !root)
        return;
    s_started = true;
    new FirstPaint(root);
}

bool TextWarmUp::done()
{
    return s_done;
}
