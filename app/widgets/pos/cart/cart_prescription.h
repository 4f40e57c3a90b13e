#pragma once

class CartModal;
class QWidget;

// "Control de receta": how far the ticket's prescription is captured, with the buttons that
// open the form and clear it. Only for pharmacies with prescription lines.
QWidget *buildPrescriptionCard(CartModal &modal, QWidget *parent);
