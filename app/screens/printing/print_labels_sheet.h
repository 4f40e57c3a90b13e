#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/models/branch.h"
#include "app/models/price_list.h"
#include "app/models/product.h"
#include "app/services/printing/labels/label_data.h"
#include "app/services/printing/labels/label_settings.h"

class AppPageLoader;
class KitLabel;
class LabelContentSection;
class LabelCopiesSection;
class LabelKindSizeSection;
class LabelPreview;
class Preferences;
class QPushButton;
class QVBoxLayout;

// What the sheet reads once, when it opens.
struct PrintLabelsInputs
{
    std::vector<Product> products;
    PresentationsOf presentations;
    LabelPricing pricing;
    std::vector<PriceList> activePriceLists;
    std::optional<Branch> branch;
    Preferences *preferences = nullptr;
    // Opens the label printer's settings and completes once they are closed.
    std::function<QCoro::Task<void>()> configurePrinter;
};

// The content of the print-labels sheet: kind and size, what the labels show, the copies of
// each label and a preview; `print` sends the job.
class PrintLabelsBody final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrintLabelsBody)

public:
    explicit PrintLabelsBody(PrintLabelsInputs inputs, QWidget *parent = nullptr);

    const std::optional<LabelSettings> &settings() const { return m_settings; }
    const std::vector<LabelData> &labels() const { return m_labels; }
    bool printerConfigured() const { return m_printerConfigured; }
    int previewIndex() const { return m_previewIndex; }

    QCoro::Task<void> _load();
    void _update(const LabelSettings &settings);
    void _setCopies(int index, int copies);
    void _fillFromStock();
    void showPreview(int index);
    QCoro::Task<void> _configurePrinter();
    // True when the job was sent.
    QCoro::Task<bool> print();

    // The views, for tests and the render tool.
    AppPageLoader *loader() const { return m_loader; }
    QWidget *printerNotice() const { return m_notice; }
    QPushButton *configureButton() const { return m_configure; }
    LabelKindSizeSection *kindSize() const { return m_kindSize; }
    LabelContentSection *content() const { return m_content; }
    LabelCopiesSection *copies() const { return m_copies; }
    LabelPreview *preview() const { return m_preview; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void refresh();
    void rebuildLabels(const QStringList &priceListIds, bool keepCopies);

    PrintLabelsInputs m_inputs;
    std::optional<LabelSettings> m_settings;
    std::vector<LabelData> m_labels;
    bool m_printerConfigured = true;
    int m_previewIndex = 0;
    bool m_loadStarted = false;

    QVBoxLayout *m_column = nullptr;
    AppPageLoader *m_loader = nullptr;
    QWidget *m_notice = nullptr;
    QPushButton *m_configure = nullptr;
    LabelKindSizeSection *m_kindSize = nullptr;
    LabelContentSection *m_content = nullptr;
    LabelCopiesSection *m_copies = nullptr;
    LabelPreview *m_preview = nullptr;
};

// Opens "Imprimir etiquetas" over the window of `context` for the products, in order; its
// primary button "Imprimir" prints and closes the sheet once the job was sent.
QCoro::Task<void> showPrintLabelsSheet(QWidget *context, std::vector<Product> products);
// The same sheet with given inputs (tests, the render tool).
QCoro::Task<void> showPrintLabelsSheet(QWidget *context, PrintLabelsInputs inputs);
