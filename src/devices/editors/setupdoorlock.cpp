/*
 * Edits a door lock and lists all locks. The left column holds the hardware number, the current
 * state, the invite option, the door-contact choice and the reactions box, which is shown only for
 * an installed contact. The right column lists every queue of the tree as a checkable item
 * carrying that queue's mask. LoadValues rebuilds that list before applying the stored mask, so
 * the checks follow the tree's current queues. SaveValues ORs the checked masks into one integer,
 * writes everything in one batch and refreshes the state label from the reloaded node.
 */
#include "devices/editors/setupdoorlock.h"

#include "devices/doorlocknode.h"
#include "engine/editors/uihelpers.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TSetupDoorLock::TSetupDoorLock(QWidget* parent) : TSetupName(parent) {
    const auto [left, right] = BodyColumns();

    auto* form = new QFormLayout;
    // The lock's output and its contact input share this one number, 0 or 1.
    HWNumber = new TNumberField(0, 1, u"0"_s, Body);
    HWNumber->setObjectName(u"HWNumber"_s);
    form->addRow(new QLabel(u"HW č.:"_s, Body), HWNumber);
    State = new QLabel(Body);
    State->setObjectName(u"State"_s);
    form->addRow(new QLabel(u"Stav:"_s, Body), State);
    left->addLayout(form);
    InviteOpen = new QCheckBox(u"Zvaným otevírat"_s, Body);
    InviteOpen->setObjectName(u"InviteOpen"_s);
    InviteOpen->setChecked(true);
    left->addWidget(InviteOpen);

    auto* sensor = new QGroupBox(u"Dveřní kontakt"_s, Body);
    auto* sensorLayout = new QVBoxLayout(sensor);
    Sensor = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(SensorText(i), sensor);
        radio->setObjectName(u"Sensor%1"_s.arg(i));
        Sensor->addButton(radio, i);
        sensorLayout->addWidget(radio);
    }
    // "Není instalován" is the choice until a stored value says otherwise.
    Sensor->button(0)->setChecked(true);
    left->addWidget(sensor);

    Reactions = new QGroupBox(u"Po otevření dveří"_s, Body);
    Reactions->setObjectName(u"Reactions"_s);
    auto* reactionsLayout = new QVBoxLayout(Reactions);
    ChangeState = new QCheckBox(u"Změnit stav zvaného"_s, Reactions);
    ChangeState->setObjectName(u"ChangeState"_s);
    reactionsLayout->addWidget(ChangeState);
    Reactions->hide();
    left->addWidget(Reactions);
    left->addStretch(1);

    right->addWidget(new QLabel(u"Fronty:"_s, Body));
    Queues = new QListWidget(Body);
    Queues->setObjectName(u"Queues"_s);
    right->addWidget(Queues, 1);

    // Every toggle of a contact button decides again whether the reactions box is shown.
    connect(Sensor, &QButtonGroup::idToggled, this, &TSetupDoorLock::SensorClick);
}

QString TSetupDoorLock::SensorText(int kind) {
    static const QString kinds[3] = {u"Není instalován"_s, u"Je rozpínací"_s, u"Je spínací"_s};
    // Any kind outside 0..2 gives an empty string, which is also what the list page shows for a
    // stored value it does not know.
    return kind >= 0 && kind < 3 ? kinds[kind] : QString();
}

void TSetupDoorLock::SensorClick() {
    // checkedId is -1 with nothing checked and 0 for "Není instalován", so only the two installed
    // kinds show the reactions.
    Reactions->setVisible(Sensor->checkedId() > 0);
}

void TSetupDoorLock::FillQueues() {
    TSetupTree* tree = Node ? Node->Tree() : nullptr;
    // Without a tree or its queues node the list is left as it was, not cleared.
    if (!tree || !tree->QueuesNode)
        return;
    Queues->clear();
    for (const TQueueNode* q : tree->QueuesNode->Queues()) {
        auto* item = new QListWidgetItem(q->Caption, Queues);
        item->setData(Qt::UserRole, q->Mask());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

bool TSetupDoorLock::CheckValues() {
    return CheckNumberFields({HWNumber});
}

void TSetupDoorLock::LoadValues(TRegistry& key) {
    TSetupName::LoadValues(key);
    // An empty stored name falls back to the node's caption.
    if (Jmeno->text().isEmpty() && Node)
        Jmeno->setText(Node->Caption);
    FillQueues();
    if (key.ValueExists(u"HWNumber"_s))
        HWNumber->SetValue(key.ReadInteger(u"HWNumber"_s));
    ShowState();
    const int queues = key.ReadInteger(u"Queues"_s, 0);
    // An item is checked when its mask shares a bit with the stored value: a stored 5 checks the
    // queues with masks 1 and 4 and leaves 2 unchecked.
    for (int i = 0; i < Queues->count(); ++i)
        Queues->item(i)->setCheckState(
            queues & Queues->item(i)->data(Qt::UserRole).toInt() ? Qt::Checked : Qt::Unchecked);
    // A stored id with no button finds nothing, and the previous choice stays.
    if (QAbstractButton* b = Sensor->button(key.ReadInteger(u"Sensor"_s, 0)))
        b->setChecked(true);
    ChangeState->setChecked(key.ReadBool(u"ChangeState"_s, false));
    InviteOpen->setChecked(key.ReadBool(u"InviteOpen"_s, true));
    // Called directly because setChecked emits no toggle when the button was already checked,
    // which would leave the reactions box stale.
    SensorClick();
}

void TSetupDoorLock::SaveValues(TRegistry& key) {
    if (!CheckValues())
        return;
    int queues = 0;
    // Checked masks 1 and 4 give 1 | 4 = 5.
    for (int i = 0; i < Queues->count(); ++i)
        if (Queues->item(i)->checkState() == Qt::Checked)
            queues |= Queues->item(i)->data(Qt::UserRole).toInt();
    const bool saved = WriteInBatch(key, [&] {
        WriteName(key);
        key.WriteInteger(u"HWNumber"_s, *HWNumber->Value());
        key.WriteInteger(u"Queues"_s, queues);
        // With no button checked, 0 is stored instead of -1.
        key.WriteInteger(u"Sensor"_s, std::max(0, Sensor->checkedId()));
        key.WriteBool(u"ChangeState"_s, ChangeState->isChecked());
        key.WriteBool(u"InviteOpen"_s, InviteOpen->isChecked());
    });
    if (saved && Node)
        Node->Load(key);
    // Runs after Node->Load, so the label reflects the queues just saved.
    ShowState();
}

void TSetupDoorLock::ShowState() {
    const auto* lock = dynamic_cast<const TDoorLockNode*>(Node);
    // A missing node or a lock that serves no queue counts as not configured: red bold text and a
    // tooltip asking for queues.
    const bool configured = lock && lock->Queues != 0;
    State->setText(lock ? lock->StateText() : QString());
    State->setStyleSheet(configured ? QString() : u"color: #c00000; font-weight: bold"_s);
    State->setToolTip(configured
                          ? QString()
                          : u"Zaškrtněte fronty, jejichž vyzvaným pacientům má zámek otevírat."_s);
}

TSetupDoorLocks::TSetupDoorLocks(QWidget* parent)
    : TSetupList(u"Dveřní zámky otevírají dveře ordinace, když je vyzván pacient některé z "
                 u"jejich front, nebo když je otevře obsluha. Skříňka má dva výstupy pro zámky "
                 u"a dva vstupy pro dveřní kontakty (HW č. 0 a 1). Zámek, jehož kontakt se poprvé "
                 u"ozve, se sem přidá sám jako „nenastaven“: otevřete jej a zaškrtněte jeho "
                 u"fronty. Zámek nastavíte, když jej vyberete ve stromu nebo v seznamu "
                 u"dvojklikem."_s,
                 {u"Zámek"_s, u"HW č."_s, u"Fronty"_s, u"Dveřní kontakt"_s, u"Stav"_s}, parent) {}

QStringList TSetupDoorLocks::Facts(const TSetupNode* child) const {
    const auto* lock = dynamic_cast<const TDoorLockNode*>(child);
    if (!lock)
        return {};
    return {lock->Caption, QString::number(lock->HWNumber), QueueNames(lock->Queues),
            TSetupDoorLock::SensorText(lock->Sensor), lock->StateText()};
}
