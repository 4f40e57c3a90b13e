/*
 * Builds the sections of a label printing form: kind and size, content, copies per label, and a
 * preview. User actions don't change a section's stored state; they pass changed settings, a count
 * or an index to a callback. The owner answers by pushing the new state in through setSettings,
 * setLabels or setInputs, which refresh the widgets. The next edit starts from the state last
 * pushed, so an accepted change has to come back before another one is made, or the second edit
 * would drop it.
 */
#include "app/screens/printing/label_sections.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/screens/printing/label_chips.h"
#include "app/services/printing/labels/label_painter.h"
#include "app/theme/app_theme.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_switch_field.h"

namespace {

// Limits the plus button only; a larger count that arrives through setLabels is shown as it is.
constexpr int kMaxCopiesButtons = 999;
constexpr int kPreviewMaxWidth = 320;

// A flat button sized by the texts laid out inside it.
class LabelNameArea final : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // A push button's own hint is based on its text and icon, which are empty here, so the size
    // has to come from the layout.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override
    {
        // A minimum width of 0 lets the row shrink below the length of a long name, while the
        // height still fits both texts.
        return layout() ? QSize(0, layout()->minimumSize().height()) : QSize();
    }
};

// Gives the parent a column without margins and hands it back through the reference argument. The
// parent owns the layout.
QWidget *sectionColumn(QWidget *parent, QVBoxLayout *&column)
{
    column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    return parent;
}

} // namespace

LabelKindSizeSection::LabelKindSizeSection(LabelSettingsUpdate update, QWidget *parent)
    : QWidget(parent), m_update(std::move(update)), m_kinds(new ChipWrap), m_sizes(new ChipWrap)
{
    QVBoxLayout *column = nullptr;
    sectionColumn(this, column);
    for (const LabelKind kind : allLabelKinds()) {
        auto *chip = new LabelChip(caption(kind), LabelChip::Kind::choice);
        // clicked comes from a user's click and not from setChecked, so the refresh in setSettings
        // can't call the update again. The click has already flipped the chip by itself, even the
        // selected one, and setSettings is what brings the row back to a single checked chip.
        connect(chip, &QPushButton::clicked, this,
                [this, kind] { m_update(m_settings.withKind(kind)); });
        m_kinds->addChip(chip);
    }
    for (const LabelSize size : allLabelSizes()) {
        auto *chip = new LabelChip(caption(size), LabelChip::Kind::choice);
        connect(chip, &QPushButton::clicked, this,
                [this, size] { m_update(m_settings.copyWith({.size = size})); });
        m_sizes->addChip(chip);
    }
    column->addWidget(new AppField(QStringLiteral("Tipo"), m_kinds));
    column->addWidget(new AppField(QStringLiteral("Tamaño"), m_sizes));
}

// Chips are matched by their caption, so captions must differ within a row; two equal ones would
// both be checked.
void LabelKindSizeSection::setSettings(const LabelSettings &settings)
{
    m_settings = settings;
    for (LabelChip *chip : m_kinds->chips())
        chip->setChecked(chip->label() == caption(settings.kind));
    for (LabelChip *chip : m_sizes->chips())
        chip->setChecked(chip->label() == caption(settings.size));
}

// The active lists and the two offer flags are fixed at construction: a switch that isn't offered
// is never created, and the price lists become either chips or a notice. The order of the calls
// below is the order on screen, which puts the lists right under their own switch.
LabelContentSection::LabelContentSection(LabelSettingsUpdate update,
                                         std::vector<PriceList> activeLists,
                                         const bool offerVariant, const bool offerLot,
                                         QWidget *parent)
    : QWidget(parent), m_update(std::move(update)), m_activeLists(std::move(activeLists))
{
    QVBoxLayout *column = nullptr;
    sectionColumn(this, column);
    column->addWidget(
        new KitLabel(QStringLiteral("Qué aparece"), &AppTextTheme::titleSmall, nullptr, this));
    // The pointer to member lets one lambda serve every content flag: it names the field to write
    // on a tap, and setSettings reads the same field through the stored entry. The content is
    // changed on a copy, so m_settings stays as last pushed.
    const auto addSwitch = [this, column](const QString &title, bool LabelContent::*flag) {
        auto *field = new AppSwitchField(title, QString(), false, [this, flag](bool on) {
            LabelContent content = m_settings.content;
            content.*flag = on;
            m_update(m_settings.copyWith({.content = content}));
        });
        field->setAccessibleName(title);
        m_switches.append({title, field, flag});
        column->addWidget(field);
    };
    addSwitch(QStringLiteral("Nombre"), &LabelContent::nombre);
    addSwitch(QStringLiteral("Precio"), &LabelContent::precio);
    addSwitch(QStringLiteral("Código de barras"), &LabelContent::codigo);
    addSwitch(QStringLiteral("Unidad"), &LabelContent::unidad);
    addSwitch(QStringLiteral("Listas de precio"), &LabelContent::listas);

    if (m_activeLists.empty()) {
        m_noLists = new KitLabel(QStringLiteral("No hay listas de precio activas."),
                                 &AppTextTheme::bodySmall, nullptr, this);
        column->addWidget(m_noLists);
    } else {
        m_lists = new ChipWrap(this);
        for (const PriceList &list : m_activeLists) {
            auto *chip = new LabelChip(list.name, LabelChip::Kind::filter);
            const QString uid = list.uid;
            // The bool is the chip's state after the click.
            connect(chip, &QPushButton::clicked, this, [this, uid](bool on) {
                QStringList ids = m_settings.priceListIds;
                // Removing the uid first prevents duplicates and serves as the whole job when the
                // chip is turned off. With A and B chosen, turning A off leaves B, and turning it
                // on again gives B, A.
                ids.removeAll(uid);
                // A new selection goes after the ones already chosen.
                if (on)
                    ids.append(uid);
                m_update(m_settings.copyWith({.priceListIds = ids}));
            });
            m_listChips.append({uid, chip});
            m_lists->addChip(chip);
        }
        column->addWidget(m_lists);
    }

    if (offerVariant)
        addSwitch(QStringLiteral("Talla y color"), &LabelContent::variante);
    if (offerLot)
        addSwitch(QStringLiteral("Lote y caducidad"), &LabelContent::lote);

    m_extra = new QLineEdit;
    m_extra->setPlaceholderText(QStringLiteral("Ej. Válido hasta el 30/12"));
    // textEdited ignores setText, so the refresh in setSettings doesn't come back as an edit.
    connect(m_extra, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_update(m_settings.copyWith({.extraText = text})); });
    column->addWidget(new AppField(QStringLiteral("Texto extra"), m_extra, {}, true));
}

// Finds a switch by its exact title; null when it wasn't offered, as for "Lote y caducidad"
// without offerLot.
AppSwitchField *LabelContentSection::switchFor(const QString &title) const
{
    for (const ContentSwitch &entry : m_switches) {
        if (entry.title == title)
            return entry.field;
    }
    return nullptr;
}

// Takes the settings as the base for the next edit and brings the widgets in line with them. Only
// one of m_lists and m_noLists exists, hence the null checks; whichever it is shows only while the
// price list switch is on.
void LabelContentSection::setSettings(const LabelSettings &settings)
{
    m_settings = settings;
    for (const ContentSwitch &entry : m_switches)
        entry.field->setValue(settings.content.*entry.flag);
    if (m_lists)
        m_lists->setVisible(settings.content.listas);
    for (const auto &[uid, chip] : m_listChips)
        chip->setChecked(settings.priceListIds.contains(uid));
    if (m_noLists)
        m_noLists->setVisible(settings.content.listas);
    // setText moves the cursor to the end, so it is skipped when the text already matches.
    // Otherwise typing in the middle of the text would lose its place as each key press comes back
    // through the update.
    if (m_extra->text() != settings.extraText)
        m_extra->setText(settings.extraText);
}

// The callbacks receive a row index, and setCopies also the new count. The rows get a layout of
// their own, so setLabels can replace them without touching the fill button.
LabelCopiesSection::LabelCopiesSection(std::function<void(int, int)> setCopies,
                                       std::function<void()> fillFromStock,
                                       std::function<void(int)> showPreview, QWidget *parent)
    : QWidget(parent), m_setCopies(std::move(setCopies)), m_fillFromStock(std::move(fillFromStock)),
      m_showPreview(std::move(showPreview))
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_fill =
        kitButton(QStringLiteral("Una por pieza en existencia"), KitButtonVariant::outlined, inner);
    connect(m_fill, &QPushButton::clicked, this, [this] { m_fillFromStock(); });
    column->addWidget(m_fill, 0, Qt::AlignLeft);
    auto *rows = new QWidget(inner);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    column->addWidget(rows);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppField(QStringLiteral("Copias"), inner));
}

// Brings the rows in line with the labels, then refreshes their texts and buttons. Row i stands
// for labels[i], and the lambdas capture that index, so the callbacks' indexes refer to the list
// last passed here.
void LabelCopiesSection::setLabels(const std::vector<LabelData> &labels, const int previewIndex)
{
    m_fill->setEnabled(!labels.empty());
    // Rows are rebuilt only when their number changes. A plus or minus click that leads back here
    // with the same number of labels therefore doesn't delete the button whose signal is still
    // being handled.
    if (m_rows.size() != labels.size()) {
        // The name button's parent is the line widget; deleting it also deletes the row's other
        // widgets and takes the line out of the layout. The pointers in m_rows dangle until the
        // clear below.
        for (Row &row : m_rows)
            delete row.name->parentWidget();
        m_rows.clear();
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const int index = static_cast<int>(i);
            auto *line = new QWidget;
            auto *rowLayout = new QHBoxLayout(line);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(8);
            Row row;
            // The name area selects the label for the preview.
            row.name = new LabelNameArea(line);
            row.name->setFlat(true);
            row.name->setCursor(Qt::PointingHandCursor);
            row.name->setStyleSheet(
                QStringLiteral("QPushButton { background: transparent; border: none; padding: 0px;"
                               " min-height: 0px; text-align: left; }"));
            auto *texts = new QVBoxLayout(row.name);
            texts->setContentsMargins(0, 2, 0, 2);
            texts->setSpacing(0);
            row.title = new KitLabel(QString(), &AppTextTheme::bodyMedium, nullptr, row.name);
            // The texts cover the button, so mouse events have to pass through them for the click
            // to reach it.
            row.title->setAttribute(Qt::WA_TransparentForMouseEvents);
            row.stock = new KitLabel(QString(), &AppTextTheme::bodySmall, nullptr, row.name);
            row.stock->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(row.title);
            texts->addWidget(row.stock);
            connect(row.name, &QPushButton::clicked, this, [this, index] { m_showPreview(index); });
            rowLayout->addWidget(row.name, 1);
            row.less = new QToolButton(line);
            row.less->setText(QStringLiteral("−"));
            row.less->setToolTip(QStringLiteral("Menos"));
            row.less->setAccessibleName(QStringLiteral("Menos"));
            // The count is read from m_copies at click time, not captured, because the row
            // outlives many setLabels calls. The result never goes below 0.
            connect(row.less, &QToolButton::clicked, this, [this, index] {
                m_setCopies(index, std::max(0, m_copies[std::size_t(index)] - 1));
            });
            row.copies = new KitLabel(QString(), &AppTextTheme::bodyMedium, nullptr, line);
            row.copies->setTabular(true);
            row.copies->setMinimumWidth(40);
            row.copies->setAlignment(Qt::AlignCenter);
            row.more = new QToolButton(line);
            row.more->setText(QStringLiteral("+"));
            row.more->setToolTip(QStringLiteral("Más"));
            row.more->setAccessibleName(QStringLiteral("Más"));
            connect(row.more, &QToolButton::clicked, this, [this, index] {
                m_setCopies(index, std::min(kMaxCopiesButtons, m_copies[std::size_t(index)] + 1));
            });
            rowLayout->addWidget(row.less);
            rowLayout->addWidget(row.copies);
            rowLayout->addWidget(row.more);
            m_rowsLayout->addWidget(line);
            m_rows.push_back(row);
        }
    }
    m_copies.clear();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const LabelData &label = labels[i];
        Row &row = m_rows[i];
        m_copies.push_back(label.copies);
        // Shortens the name to the width the area has now, but not to less than 80 px, so that a
        // very narrow row still shows part of it.
        const int available = std::max(80, row.name->width());
        row.title->setText(
            row.title->fontMetrics().elidedText(label.name, Qt::ElideRight, available));
        // The tool tip keeps the full name, which nameText reads back because the visible text may
        // be shortened.
        row.title->setToolTip(label.name);
        // The heavier weight marks the label shown in the preview.
        row.title->setWeight(static_cast<int>(i) == previewIndex ? 600 : 400);
        row.stock->setText(QStringLiteral("Existencia ") + AppFormat::number(label.stock));
        row.copies->setText(QString::number(label.copies));
        // The buttons stop at the same limits as their handlers: minus is off at 0, plus is off
        // from 999 up.
        row.less->setEnabled(label.copies >= 1);
        row.more->setEnabled(label.copies <= 998);
    }
}

QToolButton *LabelCopiesSection::lessButton(const int row) const
{
    return m_rows.at(std::size_t(row)).less;
}

QToolButton *LabelCopiesSection::moreButton(const int row) const
{
    return m_rows.at(std::size_t(row)).more;
}

QString LabelCopiesSection::copiesText(const int row) const
{
    return m_rows.at(std::size_t(row)).copies->text();
}

// Gives the full name from the tool tip, not the possibly shortened text on screen.
QString LabelCopiesSection::nameText(const int row) const
{
    return m_rows.at(std::size_t(row)).title->toolTip();
}

QString LabelCopiesSection::stockText(const int row) const
{
    return m_rows.at(std::size_t(row)).stock->text();
}

QPushButton *LabelCopiesSection::nameButton(const int row) const
{
    return m_rows.at(std::size_t(row)).name;
}

// The policy flag makes layouts ask heightForWidth, so the view's height follows its width.
LabelPreviewView::LabelPreviewView(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Replaces the label and its settings, asking for a new layout or a repaint only where needed.
// Either pointer may be null, and the view then paints nothing.
void LabelPreviewView::setLabel(std::shared_ptr<const LabelData> data,
                                std::shared_ptr<const LabelSettings> settings)
{
    // The height depends only on the label size, so other settings don't disturb the layout.
    const bool resized = !m_settings || !settings || m_settings->size != settings->size;
    // Default objects replace null pointers, so the painter used for the comparison has something
    // to read.
    const LabelPainter next(data ? data : std::make_shared<const LabelData>(),
                            settings ? settings : std::make_shared<const LabelSettings>());
    // Compares with the old label, so it must run before the members are replaced. The null checks
    // come first and keep the second painter from being built on missing data.
    const bool repaint =
        !m_data || !m_settings || next.shouldRepaint(LabelPainter(m_data, m_settings));
    m_data = std::move(data);
    m_settings = std::move(settings);
    if (resized)
        updateGeometry();
    if (repaint)
        update();
}

// The label's rectangle in widget coordinates: at most 320 px wide, centred, with the height taken
// from the proportions in millimetres. In a 400 px view, a label twice as wide as it is high gets
// x 40, width 320 and height 160.
QRect LabelPreviewView::labelBox() const
{
    if (!m_settings)
        return {};
    const int width = std::min(kPreviewMaxWidth, this->width());
    const int height =
        qRound(double(width) * heightMm(m_settings->size) / widthMm(m_settings->size));
    return {(this->width() - width) / 2, 0, width, height};
}

// Uses the same formula as labelBox, so the height asked of the layout is the height drawn; change
// the two together.
int LabelPreviewView::heightForWidth(const int width) const
{
    if (!m_settings)
        return 0;
    const int w = std::min(kPreviewMaxWidth, width);
    return qRound(double(w) * heightMm(m_settings->size) / widthMm(m_settings->size));
}

QSize LabelPreviewView::sizeHint() const
{
    return {kPreviewMaxWidth, heightForWidth(kPreviewMaxWidth)};
}

void LabelPreviewView::paintEvent(QPaintEvent *)
{
    if (!m_data || !m_settings)
        return;
    const QRect box = labelBox();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(outline, Qt::white);
    painter.save();
    // The clip keeps the label's content inside the rounded corners. It is set before the
    // translation because the outline is in widget coordinates.
    painter.setClipPath(outline);
    painter.translate(box.topLeft());
    LabelPainter(m_data, m_settings).paint(painter, QSizeF(box.size()));
    // Drops the clip and the translation, so the border is drawn whole, in the right place and on
    // top of the content.
    painter.restore();
    painter.setPen(QPen(AppThemeContext::colors(this).border, 1));
    painter.drawPath(outline);
}

LabelPreview::LabelPreview(std::function<void(int)> showPreview, QWidget *parent)
    : QWidget(parent), m_showPreview(std::move(showPreview))
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_empty =
        new KitLabel(QStringLiteral("Sin etiquetas."), &AppTextTheme::bodySmall, nullptr, inner);
    column->addWidget(m_empty);
    m_navigation = new QWidget(inner);
    auto *row = new QHBoxLayout(m_navigation);
    row->setContentsMargins(0, 0, 0, 0);
    m_previous = kitButton(QStringLiteral("Anterior"), KitButtonVariant::text, m_navigation);
    m_next = kitButton(QStringLiteral("Siguiente"), KitButtonVariant::text, m_navigation);
    m_position = new KitLabel(QString(), &AppTextTheme::bodySmall, nullptr, m_navigation);
    m_position->setAlignment(Qt::AlignCenter);
    m_position->setWordWrap(true);
    row->addWidget(m_previous);
    row->addWidget(m_position, 1);
    row->addWidget(m_next);
    // The buttons only ask for a neighbouring index; m_index moves when setInputs is called. No
    // range check is needed here because setInputs disables each button at its end of the list.
    connect(m_previous, &QPushButton::clicked, this, [this] { m_showPreview(m_index - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { m_showPreview(m_index + 1); });
    column->addWidget(m_navigation);
    m_view = new LabelPreviewView(inner);
    column->addWidget(m_view);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppField(QStringLiteral("Vista previa"), inner));
}

// Shows one label of the list: with none, the notice; with one, the view alone; with more, the
// navigation too.
void LabelPreview::setInputs(const std::vector<LabelData> &labels, const int previewIndex,
                             const LabelSettings &settings)
{
    const int count = static_cast<int>(labels.size());
    // With 3 labels, an index of 5 becomes 2. The inner max keeps the upper bound at 0 for an
    // empty list, since clamp requires it not to be below the lower one.
    m_index = std::clamp(previewIndex, 0, std::max(0, count - 1));
    m_empty->setVisible(count == 0);
    m_view->setVisible(count > 0);
    m_navigation->setVisible(count > 1);
    m_previous->setEnabled(m_index > 0);
    m_next->setEnabled(m_index < count - 1);
    // The lookup below needs at least one label.
    if (count == 0)
        return;
    const LabelData &label = labels[std::size_t(m_index)];
    // The name is inserted last, so a sequence such as %1 inside it isn't taken for a placeholder.
    // The position counts from 1.
    m_position->setText(
        QStringLiteral("%1 de %2 · %3").arg(m_index + 1).arg(count).arg(label.name));
    // The view gets its own copies, so it can repaint after the caller's list has changed or gone.
    m_view->setLabel(std::make_shared<const LabelData>(label),
                     std::make_shared<const LabelSettings>(settings));
}

// With an empty list this still gives the previous text, as setInputs returns before setting it.
QString LabelPreview::positionText() const
{
    return m_position->text();
}
