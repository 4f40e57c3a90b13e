#pragma once

#include <QTimer>
#include <QWidget>

// The brand tile: the logo on white in a bordered square. A long press opens the diagnostic
// log dialog; a tap does nothing.
class AppLogoTile final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppLogoTile)

public:
    static constexpr int kLongPressMs = 500;

    explicit AppLogoTile(int size, QWidget *parent = nullptr);

    // The diagnostic dialog: "Registro de diagnóstico" with its text, "Copiar" and "Cerrar".
    static void mostrarRegistro(QWidget *context);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_size;
    QTimer m_longPress;
};
