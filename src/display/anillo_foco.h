#pragma once

#include <QPointer>
#include <QWidget>

/// A gold frame drawn just outside whichever control of its window has the keyboard focus,
/// so that the player who moves with Tab sees where Space and the arrows will act: the
/// platform style marks a focused pop-up or push button faintly or not at all on a dark sheet.
/// A child of that window, above its controls, that lets every pointer event through.
class AnilloFoco : public QWidget {
    Q_OBJECT

public:
    /// Room between the control and the frame, and the frame's width.
    static constexpr int margen = 3;
    static constexpr int grosor = 2;

    explicit AnilloFoco(QWidget* ventana);

    /// The control the frame is drawn around, if any.
    QWidget* rodeado() const { return rodeado_; }

protected:
    void paintEvent(QPaintEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void seguir(QWidget* control);

    QPointer<QWidget> rodeado_;
};
