/*
 * Edits one number display and lists all displays. The constructor adds a hardware-number field
 * and a brightness slider to the communication-status page. LoadValues fills them from the
 * display's registry key after the base class has loaded, and SaveValues writes them back in one
 * batch and then hands the key to the node. The list page builds each table row from the display
 * node itself, not from the page.
 */
#include "devices/editors/setupdisplay.h"

#include "devices/displaynode.h"
#include "devices/editors/setuprow.h"
#include "engine/editors/uihelpers.h"
#include "engine/setupnode.h"

#include <QFormLayout>
#include <QLabel>
#include <QSlider>

using namespace Qt::StringLiterals;

TSetupDisplay::TSetupDisplay(QWidget* parent) : TSetupCommunicationStatus(parent) {
    auto* form = new QFormLayout;
    // The field takes 1 to 255 and starts at 1; CheckValues rejects the page while it holds
    // anything else.
    HWNumber = new TNumberField(1, 255, u"1"_s, Body);
    HWNumber->setObjectName(u"HWNumber"_s);
    Brightness = new QSlider(Qt::Horizontal, Body);
    Brightness->setObjectName(u"Brightness"_s);
    // The slider holds the stored brightness divided by 50, so a page step of 1 moves one stored
    // step of 50.
    Brightness->setRange(2, 5);
    Brightness->setValue(3);
    Brightness->setPageStep(1);
    Brightness->setTickPosition(QSlider::TicksBelow);
    Brightness->setMinimumWidth(120);
    form->addRow(new QLabel(u"HW č.:"_s, Body), HWNumber);
    form->addRow(new QLabel(u"Jas:"_s, Body), Brightness);
    Controls->addLayout(form);
    Controls->addStretch(1);
}

bool TSetupDisplay::CheckValues() {
    return CheckNumberFields({HWNumber});
}

void TSetupDisplay::LoadValues(TRegistry& key) {
    TSetupCommunicationStatus::LoadValues(key);
    if (key.ValueExists(u"HWNumber"_s))
        HWNumber->SetValue(key.ReadInteger(u"HWNumber"_s));
    if (key.ValueExists(u"Brightness"_s))
        Brightness->setValue(key.ReadInteger(u"Brightness"_s) / 50);
}

void TSetupDisplay::SaveValues(TRegistry& key) {
    // Nothing at all is written while the hardware number is invalid.
    if (!CheckValues())
        return;
    const bool saved = WriteInBatch(key, [&] {
        WriteName(key);
        key.WriteInteger(u"HWNumber"_s, *HWNumber->Value());
        key.WriteInteger(u"Brightness"_s, Brightness->value() * 50);
    });
    // The node gets the key it was just written to only when the batch succeeded.
    if (saved && Node)
        Node->Load(key);
}

TSetupDisplays::TSetupDisplays(QWidget* parent)
    : TSetupList(u"Displeje ukazují čísla vyzvaných a čekajících pacientů. Visí na sběrnici "
                 u"skříňky, každý na své adrese (HW č.), a mají až pět řádků. Displej, který se "
                 u"ozve na nové adrese, se sem přidá sám a jeho řádky jsou vypnuté, dokud jim "
                 u"nenastavíte, co a pro které fronty mají ukazovat. Displej či řádek nastavíte, "
                 u"když je vyberete ve stromu nebo v seznamu dvojklikem."_s,
                 {u"Displej"_s, u"HW č."_s, u"Stav"_s, u"Řádky"_s}, parent) {}

QStringList TSetupDisplays::Facts(const TSetupNode* child) const {
    const auto* display = dynamic_cast<const TDisplayNode*>(child);
    if (!display)
        return {};
    QStringList rows;
    for (const TRowNode* row : display->Rows())
        rows << u"%1: %2"_s.arg(row->Row).arg(TSetupRow::ShowText(row->Show));
    return {display->Caption, QString::number(display->HWNumber),
            TLinkNode::ConnectStateText(display->ConnectState),
            rows.isEmpty() ? u"–"_s : rows.join(u", "_s)};
}
