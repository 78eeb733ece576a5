/*
 * Edits one queue's setup: the ticket number range, how many finished tickets are kept, and
 * repeats and return time for those who did not come. It also covers the action while closed, two
 * changing rooms, and the open or closed state. CheckValues validates every number field and both
 * rooms, with EMin bounded by EMax, and SaveValues writes everything in one batch only when that
 * check passes. After a kept batch, the queue gets its open state directly, since that state is
 * not stored, then reloads from the key and updates its ticket nodes. The page observes the
 * queue's tree, so a change to the queue's Active flag shows in the radio buttons.
 */
#include "engine/editors/setupqueue.h"

#include "engine/editors/framechangingroom.h"
#include "engine/editors/uihelpers.h"
#include "engine/queuenode.h"
#include "engine/userprompt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// "before [field] after" in one row of a grid.
TNumberField* AddNumberRow(QGridLayout* grid, int row, const QString& before, const QString& name,
                           int minimum, int maximum, const QString& text, const QString& after,
                           QWidget* parent) {
    auto* field = new TNumberField(minimum, maximum, text, parent);
    field->setObjectName(name);
    grid->addWidget(field->Level(new QLabel(before, parent)), row, 0, Qt::AlignTop);
    // The trailing label is optional, while the field always sits in column 1 so the rows line up.
    if (!after.isEmpty())
        grid->addWidget(field->Level(new QLabel(after, parent)), row, 2, Qt::AlignTop);
    grid->addWidget(field, row, 1, Qt::AlignTop);
    return field;
}

} // namespace

TSetupQueue::TSetupQueue(QWidget* parent) : TSetupName(parent) {
    const auto [left, right] = BodyColumns();

    auto* numbers = new QGridLayout;
    EMin = AddNumberRow(numbers, 0, u"Interval od:"_s, u"EMin"_s, 0, 999, u"100"_s, {}, Body);
    // The range's end is corrected when the field is left; the field refuses only letters.
    EMax = AddNumberRow(numbers, 1, u"do:"_s, u"EMax"_s, 1, 999, u"999"_s, {}, Body);
    CountOut = AddNumberRow(numbers, 2, u"Uchovávat"_s, u"CountOut"_s, 0, 999, u"10"_s,
                            u"vyřešených"_s, Body);
    // The empty fourth column takes the spare width, so the fields keep their size.
    numbers->setColumnStretch(3, 1);
    left->addLayout(numbers);

    auto* missed = new QGroupBox(u"Nepřišlé"_s, Body);
    auto* missedGrid = new QGridLayout(missed);
    RepeatTime = AddNumberRow(missedGrid, 0, u"Opakovat"_s, u"RepeatTime"_s, 0, 99, u"2"_s,
                              u"krát"_s, missed);
    ReturnTime = AddNumberRow(missedGrid, 1, u"Vracet na"_s, u"ReturnTime"_s, 0, 999, u"10"_s,
                              u"minut"_s, missed);
    missedGrid->setColumnStretch(3, 1);
    left->addWidget(missed);

    auto* state = new QGroupBox(u"Fronta je momentálně"_s, Body);
    auto* stateLayout = new QHBoxLayout(state);
    QueueEnabled = new QRadioButton(u"Otevřena"_s, state);
    QueueEnabled->setObjectName(u"QueueEnabled"_s);
    QueueDisabled = new QRadioButton(u"Zavřena"_s, state);
    QueueDisabled->setObjectName(u"QueueDisabled"_s);
    // Open is only the starting choice; LoadValues sets the real state from the node.
    QueueEnabled->setChecked(true);
    stateLayout->addWidget(QueueEnabled);
    stateLayout->addWidget(QueueDisabled);
    stateLayout->addStretch(1);
    left->addWidget(state);
    EmptyButton = new QPushButton(u"Vyprázdni frontu"_s, Body);
    EmptyButton->setObjectName(u"EmptyButton"_s);
    auto* emptyRow = new QHBoxLayout;
    emptyRow->addWidget(EmptyButton);
    emptyRow->addStretch(1);
    left->addLayout(emptyRow);
    left->addStretch(1);

    auto* closed = new QGroupBox(u"Při uzavření fronty"_s, Body);
    auto* closedLayout = new QVBoxLayout(closed);
    UnabledActions = new QButtonGroup(this);
    const QString actions[3] = {u"Jen přehrát nastavený zvuk"_s,
                                u"Vytisknout informativní lístek"_s,
                                u"Vytisknout pořadový lístek na zítřek"_s};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(actions[i], closed);
        radio->setObjectName(u"UnabledAction%1"_s.arg(i));
        UnabledActions->addButton(radio, i);
        closedLayout->addWidget(radio);
    }
    // Stays chosen when the key holds no usable Unabled Action.
    UnabledActions->button(0)->setChecked(true);
    right->addWidget(closed);

    auto* rooms = new QGroupBox(u"Převlékací kabinky"_s, Body);
    auto* roomsLayout = new QVBoxLayout(rooms);
    ChangingRoomA = new TFrameChangingRoom(u"ChangingRoomA"_s, u"Kabinka A"_s, rooms);
    ChangingRoomB = new TFrameChangingRoom(u"ChangingRoomB"_s, u"Kabinka B"_s, rooms);
    roomsLayout->addWidget(ChangingRoomA);
    roomsLayout->addWidget(ChangingRoomB);
    right->addWidget(rooms);
    right->addStretch(1);
    // Room B starts disabled. LoadValues and RoomAClick enable it only while room A is enabled.
    ChangingRoomB->setEnabled(false);

    connect(EMax->Edit, &QLineEdit::editingFinished, this, &TSetupQueue::EMaxExit);
    // A closed queue's button is drawn red with yellow text so the state stands out.
    connect(QueueDisabled, &QRadioButton::toggled, this, [this](bool closedNow) {
        QueueDisabled->setStyleSheet(closedNow ? u"QRadioButton { background: #d00000; color: "
                                                 "#ffff00; font-weight: bold }"_s
                                               : QString());
    });
    connect(ChangingRoomA->RoomEnabled, &QCheckBox::clicked, this, &TSetupQueue::RoomAClick);
    connect(EmptyButton, &QPushButton::clicked, this, &TSetupQueue::EmptyClick);
}

TSetupQueue::~TSetupQueue() {
    // Watched is a QPointer and is null once the tree has gone, so removal happens only while the
    // tree exists.
    if (Watched)
        Watched->RemoveObserver(this);
}

TQueueNode* TSetupQueue::Queue() const {
    return dynamic_cast<TQueueNode*>(Node);
}

void TSetupQueue::EMaxExit() {
    // Text that does not parse is left for CheckValues to report.
    const std::optional<qint64> value = TNumberField::Parse(EMax->Text());
    if (!value)
        return;
    // For example, 0 becomes 1 and 1500 becomes 999, while 500 is kept.
    if (*value <= 0)
        EMax->SetText(u"1"_s);
    else if (*value >= 1000)
        EMax->SetText(u"999"_s);
    // Rechecks after the text may have changed, so the field's error state matches its new value.
    EMax->Check();
}

void TSetupQueue::RoomAClick() {
    // Room B is used only together with room A.
    const bool a = ChangingRoomA->RoomEnabled->isChecked();
    ChangingRoomB->RoomEnabled->setChecked(a);
    // setChecked emits no clicked signal, so RoomEnabledClick is called to let B's frame react as
    // it would to a click.
    ChangingRoomB->RoomEnabledClick();
    ChangingRoomB->setEnabled(a);
}

void TSetupQueue::ShowActive(bool open) {
    (open ? QueueEnabled : QueueDisabled)->setChecked(true);
}

void TSetupQueue::NodeChanged(TSetupNode* node) {
    // The tree reports changes to all its nodes; only this page's queue is acted on.
    if (node == Node && Queue())
        ShowActive(Queue()->Active);
}

bool TSetupQueue::CheckValues() {
    // The range's start may not pass its end.
    const std::optional<int> max = EMax->Value();
    // With EMax at 500, EMin is limited to 0..500, so 600 fails. An unreadable EMax leaves the
    // bound at 999, and EMax's own check reports it.
    EMin->SetRange(0, max.value_or(999));
    // Each check runs before the results are combined, so every bad field shows its error, not
    // just the first.
    const bool numbers = CheckNumberFields({EMin, EMax, CountOut, RepeatTime, ReturnTime});
    const bool roomA = ChangingRoomA->CheckValues();
    const bool roomB = ChangingRoomB->CheckValues();
    return numbers && roomA && roomB;
}

void TSetupQueue::LoadValues(TRegistry& key) {
    TSetupName::LoadValues(key);
    auto load = [&](TNumberField* field, const QString& name) {
        // A missing value keeps the constructor's default.
        if (key.ValueExists(name))
            field->SetValue(key.ReadInteger(name));
    };
    load(EMin, u"Min"_s);
    load(EMax, u"Max"_s);
    load(CountOut, u"Count Out"_s);
    load(RepeatTime, u"Repeat Time"_s);
    load(ReturnTime, u"Return Time"_s);
    if (key.ValueExists(u"Unabled Action"_s))
        if (QAbstractButton* b = UnabledActions->button(key.ReadInteger(u"Unabled Action"_s)))
            b->setChecked(true);
    TRegistry rooms(key.Store());
    // The rooms live in a ChangingRooms subkey of the queue's key, read through a second TRegistry
    // on the same store.
    if (rooms.OpenKey(key.CurrentPath() + u"\\ChangingRooms"_s, true)) {
        ChangingRoomA->LoadRoom(rooms);
        ChangingRoomB->LoadRoom(rooms);
    }
    const bool a = ChangingRoomA->RoomEnabled->isChecked();
    // Stored data may have room B enabled without room A; B is switched off here to keep the rule
    // that B needs A.
    if (!a) {
        ChangingRoomB->RoomEnabled->setChecked(false);
        ChangingRoomB->RoomEnabledClick();
    }
    ChangingRoomB->setEnabled(a);
    if (TQueueNode* queue = Queue()) {
        ShowActive(queue->Active);
        // Registers once per page, on the first load whose queue has a tree.
        if (!Watched && queue->Tree()) {
            Watched = queue->Tree();
            Watched->AddObserver(this);
        }
    }
}

void TSetupQueue::SaveValues(TRegistry& key) {
    // The Value() dereferences below rely on this check having passed.
    if (!CheckValues())
        return;
    const bool saved = WriteInBatch(key, [&] {
        WriteName(key);
        key.WriteInteger(u"Min"_s, *EMin->Value());
        key.WriteInteger(u"Max"_s, *EMax->Value());
        key.WriteInteger(u"Count Out"_s, *CountOut->Value());
        key.WriteInteger(u"Repeat Time"_s, *RepeatTime->Value());
        key.WriteInteger(u"Return Time"_s, *ReturnTime->Value());
        // -1, meaning no button is checked, is stored as 0.
        key.WriteInteger(u"Unabled Action"_s, std::max(0, UnabledActions->checkedId()));
        TRegistry rooms(key.Store());
        if (rooms.OpenKey(key.CurrentPath() + u"\\ChangingRooms"_s, true)) {
            ChangingRoomA->SaveRoom(rooms);
            ChangingRoomB->SaveRoom(rooms);
        }
    });
    TQueueNode* queue = Queue();
    // On a refused batch, the queue keeps its old settings and state.
    if (!saved || !queue)
        return;
    // The open state is not in the key, so the node gets it directly before reloading.
    queue->SetActive(QueueEnabled->isChecked());
    queue->Load(key);
    // Runs after Load, so it works from the reloaded settings.
    queue->UpdateTicketNodes();
}

void TSetupQueue::EmptyClick() {
    TQueueNode* queue = Queue();
    // Nothing is emptied without a queue node or when the user declines.
    if (queue && Prompt().Confirm(u"Chcete vyprázdnit frontu "_s + queue->Caption + u"?"_s))
        queue->EmptyQueue();
}
