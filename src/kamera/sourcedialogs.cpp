/*
 * Builds two modal dialogs over a TFrameSource. The device dialog gives each device control an
 * editor (a check box, a menu combo box or a slider) and sends every change to the source at once
 * through SetControl, so it has only a Close button. The stream dialog shows the pixel format and
 * size lists and the frame rate. It applies the choices only after OK, comparing each with the
 * source's state so that unchanged values cause no Select or SetFrameRate.
 */
#include "kamera/sourcedialogs.h"

#include "kamera/framesource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A Current of -1 leaves no item selected, and an empty list gives a disabled box.
QComboBox* ListBox(const TFrameSource::TList& list, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->addItems(list.Items);
    box->setCurrentIndex(list.Current);
    box->setEnabled(!list.Items.isEmpty());
    return box;
}

} // namespace

void SourceDialogs::ExecDeviceDialog(TFrameSource& source, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(u"Zařízení"_s);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const QList<TFrameSource::TControl> controls = source.Controls();
    if (controls.isEmpty())
        form->addRow(new QLabel(u"Zařízení nemá nastavitelné vlastnosti."_s, &dialog));
    for (const TFrameSource::TControl& control : controls) {
        const quint32 id = control.Id;
        if (control.Boolean) {
            auto* box = new QCheckBox(&dialog);
            box->setChecked(control.Value != 0);
            // The lambdas hold a reference to source; they can fire only while exec runs, and the
            // &dialog context disconnects them when the dialog is destroyed.
            QObject::connect(box, &QCheckBox::toggled, &dialog,
                             [&source, id](bool on) { source.SetControl(id, on ? 1 : 0); });
            form->addRow(control.Name, box);
        } else if (!control.Menu.isEmpty()) {
            auto* box = new QComboBox(&dialog);
            box->addItems(control.Menu);
            // Menu items are indexed from Minimum: with Minimum 1 and Value 3 the third item is
            // shown, and choosing the first item sends 1.
            box->setCurrentIndex(control.Value - control.Minimum);
            const int minimum = control.Minimum;
            // activated fires only for the user's choices, not for the setCurrentIndex above.
            QObject::connect(box, &QComboBox::activated, &dialog,
                             [&source, id, minimum](int i) { source.SetControl(id, minimum + i); });
            form->addRow(control.Name, box);
        } else {
            auto* slider = new QSlider(Qt::Horizontal, &dialog);
            slider->setRange(control.Minimum, control.Maximum);
            slider->setSingleStep(control.Step);
            // The initial value is set before the connection below, so opening the dialog sends
            // nothing to the device.
            slider->setValue(control.Value);
            slider->setMinimumWidth(200);
            // valueChanged also fires while dragging, so the device follows the slider as it
            // moves.
            QObject::connect(slider, &QSlider::valueChanged, &dialog,
                             [&source, id](int value) { source.SetControl(id, value); });
            form->addRow(control.Name, slider);
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // exec blocks until Close or Escape, both of which reject.
    dialog.exec();
}

void SourceDialogs::ExecStreamDialog(TFrameSource& source, QWidget* parent) {
    using Kind = TFrameSource::TListKind;
    QDialog dialog(parent);
    dialog.setWindowTitle(u"Proud"_s);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    QComboBox* subtype = ListBox(source.List(Kind::Subtypes), &dialog);
    QComboBox* size = ListBox(source.List(Kind::Sizes), &dialog);
    auto* rate = new QDoubleSpinBox(&dialog);
    rate->setRange(1, 120);
    rate->setDecimals(2);
    // A source that reports no positive rate starts the box at 25.
    rate->setValue(source.FrameRate() > 0 ? source.FrameRate() : 25);
    rate->setEnabled(source.CanSetFrameRate());
    form->addRow(u"Subtyp:"_s, subtype);
    form->addRow(u"Velikost:"_s, size);
    form->addRow(u"Obr./sek."_s, rate);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Cancel leaves the source untouched, since nothing was applied before this point.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The pixel format first: it decides which sizes there are.
    if (subtype->currentIndex() != source.List(Kind::Subtypes).Current)
        source.Select(Kind::Subtypes, subtype->currentIndex());
    // The size is looked up by text in the list as it is after the pixel format change, because
    // the new format may offer other sizes at other indices. A size that no longer exists is
    // skipped.
    const int chosen = source.List(Kind::Sizes).Items.indexOf(size->currentText());
    if (chosen >= 0 && chosen != source.List(Kind::Sizes).Current)
        source.Select(Kind::Sizes, chosen);
    // The rate is sent only when it differs from the source's current one.
    if (source.CanSetFrameRate() && !qFuzzyCompare(rate->value(), source.FrameRate()))
        source.SetFrameRate(rate->value());
}
