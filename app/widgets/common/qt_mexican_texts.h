#pragma once

#include <memory>

#include <QTranslator>

// Qt's own texts (file dialogs, the text fields' menus, standard buttons) in Mexican Spanish.
// Qt ships a Spanish of Spain ("fichero", "ordenador") that also misses some texts of its file
// dialog: the ones listed here are answered first, the rest come from that translation with
// Spain's words replaced.
class QtMexicanTexts final : public QTranslator
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtMexicanTexts)

public:
    explicit QtMexicanTexts(QObject *parent = nullptr);
    ~QtMexicanTexts() override;

    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }

private:
    std::unique_ptr<QTranslator> m_spanish;
};
