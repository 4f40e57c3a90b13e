#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QList>
#include <QWidget>

#include "app/models/price_list.h"
#include "app/services/printing/labels/label_data.h"
#include "app/services/printing/labels/label_settings.h"

class AppSwitchField;
class ChipWrap;
class KitLabel;
class LabelChip;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

using LabelSettingsUpdate = std::function<void(const LabelSettings &)>;

// "Tipo" and "Tamaño": one choice chip per kind and per size.
class LabelKindSizeSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LabelKindSizeSection)

public:
    explicit LabelKindSizeSection(LabelSettingsUpdate update, QWidget *parent = nullptr);
    void setSettings(const LabelSettings &settings);

    ChipWrap *kinds() const { return m_kinds; }
    ChipWrap *sizes() const { return m_sizes; }

private:
    LabelSettingsUpdate m_update;
    LabelSettings m_settings;
    ChipWrap *m_kinds;
    ChipWrap *m_sizes;
};

// "Qué aparece": the content switches, the price lists, the variant and lot switches when the
// products have them, and the extra text.
class LabelContentSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LabelContentSection)

public:
    LabelContentSection(LabelSettingsUpdate update, std::vector<PriceList> activeLists,
                        bool offerVariant, bool offerLot, QWidget *parent = nullptr);
    void setSettings(const LabelSettings &settings);

    AppSwitchField *switchFor(const QString &title) const;
    ChipWrap *priceLists() const { return m_lists; }
    KitLabel *noListsText() const { return m_noLists; }
    QLineEdit *extraText() const { return m_extra; }

private:
    LabelSettingsUpdate m_update;
    LabelSettings m_settings;
    std::vector<PriceList> m_activeLists;
    // Title, switch and the flag it shows.
    struct ContentSwitch
    {
        QString title;
        AppSwitchField *field;
        bool LabelContent::*flag;
    };
    QList<ContentSwitch> m_switches;
    QList<std::pair<QString, LabelChip *>> m_listChips; // uid and chip
    ChipWrap *m_lists = nullptr;
    KitLabel *m_noLists = nullptr;
    QLineEdit *m_extra = nullptr;
};

// "Copias": the fill from stock, and one row per label with its copies.
class LabelCopiesSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LabelCopiesSection)

public:
    LabelCopiesSection(std::function<void(int, int)> setCopies, std::function<void()> fillFromStock,
                       std::function<void(int)> showPreview, QWidget *parent = nullptr);
    void setLabels(const std::vector<LabelData> &labels, int previewIndex);

    QPushButton *fillButton() const { return m_fill; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    QToolButton *lessButton(int row) const;
    QToolButton *moreButton(int row) const;
    QString copiesText(int row) const;
    QString nameText(int row) const;
    QString stockText(int row) const;
    QPushButton *nameButton(int row) const;

private:
    struct Row
    {
        QPushButton *name = nullptr;
        KitLabel *title = nullptr;
        KitLabel *stock = nullptr;
        QToolButton *less = nullptr;
        KitLabel *copies = nullptr;
        QToolButton *more = nullptr;
    };

    std::function<void(int, int)> m_setCopies;
    std::function<void()> m_fillFromStock;
    std::function<void(int)> m_showPreview;
    QPushButton *m_fill;
    QVBoxLayout *m_rowsLayout;
    std::vector<Row> m_rows;
    std::vector<int> m_copies;
};

// The label drawn by the label painter in a white box of the label's proportions, at most 320
// logical pixels wide.
class LabelPreviewView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LabelPreviewView)

public:
    explicit LabelPreviewView(QWidget *parent = nullptr);
    void setLabel(std::shared_ptr<const LabelData> data,
                  std::shared_ptr<const LabelSettings> settings);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The box the label is drawn in.
    QRect labelBox() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const LabelData> m_data;
    std::shared_ptr<const LabelSettings> m_settings;
};

// "Vista previa": the navigation between labels and the drawing of the one shown.
class LabelPreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LabelPreview)

public:
    explicit LabelPreview(std::function<void(int)> showPreview, QWidget *parent = nullptr);
    void setInputs(const std::vector<LabelData> &labels, int previewIndex,
                   const LabelSettings &settings);

    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    QWidget *navigation() const { return m_navigation; }
    QString positionText() const;
    KitLabel *emptyText() const { return m_empty; }
    LabelPreviewView *view() const { return m_view; }

private:
    std::function<void(int)> m_showPreview;
    int m_index = 0;
    QWidget *m_navigation;
    QPushButton *m_previous;
    QPushButton *m_next;
    KitLabel *m_position;
    KitLabel *m_empty;
    LabelPreviewView *m_view;
};
