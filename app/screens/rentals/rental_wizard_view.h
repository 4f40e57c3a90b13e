#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class AppScaffold;
class KitLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class RentalFormScreen;
class RentalPart;
class RentalProgressBar;

// The wizard of a new contract: four steps (dates and customer, articles, delivery and
// deposit, confirmation) with a progress line, and a bottom bar to move between them and to
// save the contract reserved or charge it at once. It holds no state: it shows the screen's.
class RentalWizardView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalWizardView)

public:
    struct Paso
    {
        QString titulo;
        QString pregunta;
        QString ayuda;
    };
    static const QList<Paso> &pasos();

    explicit RentalWizardView(RentalFormScreen &screen, QWidget *parent = nullptr);

    void refresh();

    AppScaffold *scaffold() const { return m_scaffold; }
    QString progressText() const;
    RentalProgressBar *progressBar() const { return m_progressBar; }
    QString pregunta() const;
    // The content of the current step.
    QWidget *content() const { return m_content; }
    // The bar's buttons, left to right.
    QList<QPushButton *> buttons() const { return m_buttons; }
    QPushButton *button(const QString &text) const;
    // The summary line ("2 artículos · Total $100.00"); empty on step 0.
    QString summaryText() const;
    // The note shown on the last step while nobody can charge; empty otherwise.
    QString noteText() const;
    // The articles step's "Agrega al menos un artículo para continuar." while it shows.
    bool sinArticulosShown() const;
    // The "Editar" buttons of the confirmation blocks, in order.
    QList<QPushButton *> editarButtons() const { return m_editar; }
    // The availability picker on the articles step; null elsewhere.
    QWidget *picker() const { return m_picker; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildContent();
    void buildBar();
    QWidget *confirmacion();
    QWidget *bloqueResumen(const QString &titulo, int paso,
                           const QList<std::pair<QString, QString>> &rows, bool lineRows);

    RentalFormScreen &m_screen;
    AppScaffold *m_scaffold;
    KitLabel *m_progress;
    RentalProgressBar *m_progressBar;
    KitLabel *m_pregunta;
    KitLabel *m_ayuda;
    QVBoxLayout *m_pageColumn;
    QVBoxLayout *m_contentBox;
    QString m_pickerLines;
    QPointer<QWidget> m_content;
    QList<RentalPart *> m_parts;
    QPointer<QWidget> m_picker;
    QPointer<QWidget> m_sinArticulos;
    QPointer<QWidget> m_pickerHolder;
    QString m_pickerKey;
    QString m_confirmShape;
    QList<QPushButton *> m_editar;
    int m_paso = -1;

    QWidget *m_bar;
    QVBoxLayout *m_barColumn;
    KitLabel *m_summary;
    KitLabel *m_note;
    QList<QPushButton *> m_buttons;
    QString m_barShape;
};

// A thin rounded progress bar, filled to a share or, while busy, running.
class RentalProgressBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalProgressBar)

public:
    explicit RentalProgressBar(QWidget *parent = nullptr);
    void setValue(double share);
    void setBusy(bool busy);
    double value() const { return m_value; }
    bool busy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    double m_value = 0;
    bool m_busy = false;
    int m_timer = 0;
    double m_phase = 0;
};
