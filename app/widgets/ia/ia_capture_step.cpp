/*
 * Builds the capture page of an assistant and paints the preview of the chosen file. A button
 * press only calls the host's function; the result comes back through setState(), which passes the
 * file to the preview box and replaces the alert above it. The preview sorts files into pictures
 * and documents by suffix, decodes a picture once when the path changes, and repaints from that
 * decoded copy.
 */
#include "app/widgets/ia/ia_capture_step.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/material_icons.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_scaffold.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxWidth = 600;

} // namespace

// Judges by the end of the path and never opens the file: "Ticket.JPG" is a picture,
// "nota.jpg.pdf" is not. A file accepted here can still fail to decode, which paintEvent() handles
// with its own icon.
bool esImagenIA(const std::optional<QString> &file)
{
    if (!file)
        return false;
    const QString path = file->toLower();
    for (const char *suffix : {".jpg", ".jpeg", ".png", ".webp", ".heic", ".gif", ".bmp"}) {
        if (path.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

// The width follows the column while the height stays at 240, so choosing or clearing a file does
// not move the buttons below.
IaPreviewBox::IaPreviewBox(const AppIconName placeholder, QWidget *parent)
    : QWidget(parent), m_placeholder(placeholder)
{
    setMinimumHeight(200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(240);
}

void IaPreviewBox::setFile(const std::optional<QString> &file)
{
    // Files are compared by path, so handing over the same path again neither decodes nor
    // repaints, even if its contents have changed.
    if (file == m_file)
        return;
    m_file = file;
    // Cleared first, so that a document or an absent file does not keep the previous picture in
    // memory.
    m_picture = QImage();
    if (esImagenIA(file)) {
        QImageReader reader(*file);
        // Must be set before read(): it applies the orientation stored in the file, without which
        // many phone photos would appear on their side.
        reader.setAutoTransform(true);
        m_picture = reader.read();
    }
    update();
}

// Decided by the path alone, so a picture that could not be decoded still answers "picture".
QString IaPreviewBox::shows() const
{
    if (!m_file)
        return u"empty"_s;
    return esImagenIA(m_file) ? u"picture"_s : u"document"_s;
}

QString IaPreviewBox::documentName() const
{
    return m_file && !esImagenIA(m_file) ? QFileInfo(*m_file).fileName() : QString();
}

void IaPreviewBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppColors &k = AppThemeContext::colors(this);
    // A pen one pixel wide is centred on its path; the half-pixel inset keeps the whole border
    // inside the widget and sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(box, 14, 14);
    painter.setPen(QPen(k.border, 1));
    painter.setBrush(m_file ? k.card : k.muted);
    painter.drawPath(frame);

    if (!m_file) {
        const double side = 64;
        MaterialIcons::paint(
            painter, AppIcons::glyphName(m_placeholder),
            QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
            k.mutedForeground);
        return;
    }
    if (esImagenIA(m_file)) {
        // The rounded frame also clips what is painted inside it, so nothing drawn here can cover
        // its corners.
        painter.setClipPath(frame);
        if (m_picture.isNull()) {
            MaterialIcons::paint(painter, u"broken_image"_s,
                                 QRectF(box.center().x() - 28, box.center().y() - 28, 56, 56),
                                 k.mutedForeground);
            return;
        }
        const QRectF inner = box.adjusted(8, 8, -8, -8);
        // At 560 by 240 the box is 559 by 239 and the inner area 543 by 223; a 4000 by 3000
        // picture is limited by height and becomes about 297 by 223. A picture smaller than the
        // area is enlarged in the same way.
        const QSizeF fitted = QSizeF(m_picture.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center().x() - fitted.width() / 2,
                            inner.center().y() - fitted.height() / 2, fitted.width(),
                            fitted.height());
        painter.drawImage(target, m_picture);
        return;
    }
    // A document: its icon and its name, cut when it does not fit.
    const QRectF icon(box.left() + 20, box.center().y() - 20, 40, 40);
    MaterialIcons::paint(painter, u"description"_s, icon, k.mutedForeground);
    QFont font = AppThemeContext::text(this).bodyLarge.font();
    painter.setFont(font);
    painter.setPen(k.foreground);
    // The icon ends 60 from the left edge and the text starts at 72. Subtracting 32 takes off that
    // gap of 12 and leaves 20 free on the right, the same margin the icon has on the left.
    const QRectF text(icon.right() + 12, box.top(), box.right() - icon.right() - 32, box.height());
    // Cut in the middle, so that the start of the name and its extension both stay readable.
    const QString name = painter.fontMetrics().elidedText(QFileInfo(*m_file).fileName(),
                                                          Qt::ElideMiddle, int(text.width()));
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, name);
}

// Reads from m_inputs throughout, because the parameter has already been moved from.
IaCaptureStep::IaCaptureStep(IaCaptureInputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(page);
    const int gutter = AppScaffold::gutter(this);
    centre->setContentsMargins(gutter, 24, gutter, 24);
    auto *body = new QWidget;
    body->setMaximumWidth(kMaxWidth);
    // Centred up to its widest; an alignment would shrink it to its hint.
    centre->addStretch(1);
    // With a stretch of 1000 against 1 and 1, the body takes nearly all the width until it reaches
    // kMaxWidth; the side stretches then share the rest. With 1000 available, the body gets 600
    // and each side 200.
    centre->addWidget(body, 1000, Qt::AlignTop);
    centre->addStretch(1);
    scroll->setWidget(page);

    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    auto *title = new KitLabel(m_inputs.title, &AppTextTheme::headlineSmall);
    title->setWordWrap(true);
    auto *help =
        new KitLabel(m_inputs.help, &AppTextTheme::bodyMedium, &AppColors::mutedForeground);
    help->setWordWrap(true);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(title);
    titles->addWidget(help);
    m_column->addLayout(titles);

    m_preview = new IaPreviewBox(m_inputs.icon);
    m_column->addWidget(m_preview);

    const auto button = [](const QString &text, const KitButtonVariant variant,
                           const QString &glyph, QColor AppColors::*ink,
                           const std::function<void()> &action) {
        QPushButton *b = kitButton(text, variant);
        b->setIcon(MaterialIcons::icon(glyph, ink));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The action is copied into the connection. An empty one leaves a button that is shown but
        // does nothing when pressed.
        QObject::connect(b, &QPushButton::clicked, b, [action] {
            if (action)
                action();
        });
        return b;
    };
    m_camera = button(u"Cámara"_s, KitButtonVariant::filled, u"photo_camera"_s,
                      &AppColors::primaryForeground, m_inputs.onCamera);
    m_gallery = button(u"Galería"_s, KitButtonVariant::outlined, u"photo_library"_s,
                       &AppColors::foreground, m_inputs.onGallery);
    m_fileButton = button(u"Archivo"_s, KitButtonVariant::outlined, u"attach_file"_s,
                          &AppColors::foreground, m_inputs.onFile);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (QPushButton *b : {m_camera, m_gallery, m_fileButton})
        row->addWidget(b, 1);
    m_column->addLayout(row);
    // Unlike the three sources, this button is not created at all without its action, and m_manual
    // stays null.
    if (m_inputs.onManual) {
        m_manual = button(u"Capturar a mano, sin IA"_s, KitButtonVariant::text, u"edit"_s,
                          &AppColors::foreground, m_inputs.onManual);
        m_manual->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_column->addWidget(m_manual, 0, Qt::AlignHCenter);
    }
    m_column->addStretch(1);
}

// Safe to call with unchanged values: the preview ignores an equal path, and the alert is rebuilt
// only when the error differs from the one shown.
void IaCaptureStep::setState(const std::optional<QString> &file,
                             const std::optional<QString> &error)
{
    m_file = file;
    m_preview->setFile(file);
    const QString shown = m_alert ? m_alert->title() : QString();
    // The text alone cannot tell an empty error from none, since both compare as "". The second
    // test can: an empty error with no alert on screen still creates one.
    if (error.value_or(QString()) == shown && bool(error) == bool(m_alert))
        return;
    delete m_alert;
    m_alert = nullptr;
    if (error) {
        // Above the preview, so the failure reads first.
        m_alert = new AppAlert(*error, QString(), AppBadgeVariant::destructive);
        // The index is looked up after the old alert has gone. The titles are item 0 and the
        // preview item 1, so the alert takes 1 and pushes the preview to 2.
        m_column->insertWidget(m_column->indexOf(m_preview), m_alert);
    }
}
