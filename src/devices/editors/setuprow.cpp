/*
 * Builds and runs the settings page of one display row. The constructor lays out a row number, six
 * display modes, checkboxes, a live copy of the row, a queue list and two slider panels, then
 * connects their signals. LoadValues rebuilds the queue list from the setup tree before it ticks
 * lines by the stored masks, and ChangeAll then hides whatever the chosen mode does not use.
 * SaveValues checks the row number, writes every value in one batch with the sliders scaled to
 * stored units, and reloads the node from the key only when the batch succeeded.
 */
#include "devices/editors/setuprow.h"

#include "devices/deviceviews.h"
#include "devices/displaynode.h"
#include "engine/editors/uihelpers.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A vertical slider with its title above and the caption of its value below.
QWidget* SliderColumn(const QString& title, const QString& name, int minimum, int maximum,
                      int value, QSlider*& slider, QLabel*& caption, QWidget* parent) {
    // The caller gets the slider and its caption back through the reference parameters.
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title, column), 0, Qt::AlignHCenter);
    slider = new QSlider(Qt::Vertical, column);
    slider->setObjectName(name);
    slider->setRange(minimum, maximum);
    slider->setPageStep(1);
    // A vertical slider puts its maximum on top; inverted, the smallest value sits at the top.
    slider->setInvertedAppearance(true);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setMinimumHeight(70);
    // This value is set before any caption handler is connected, so the constructor fills the
    // captions itself afterwards.
    slider->setValue(value);
    layout->addWidget(slider, 1, Qt::AlignHCenter);
    caption = new QLabel(column);
    // Each caption is named after its slider, e.g. "Frequency" gives "FrequencyCaption".
    caption->setObjectName(name + u"Caption"_s);
    layout->addWidget(caption, 0, Qt::AlignHCenter);
    return column;
}

} // namespace

TSetupRow::TSetupRow(QWidget* parent) : TSetupName(parent) {
    // The body is split in two: the row's own settings go left, the queue list and sliders go
    // right.
    const auto [left, right] = BodyColumns();

    auto* form = new QFormLayout;
    // The allowed range is 0 to 4 and the start text is "0"; CheckValues rejects anything else
    // before saving.
    Row = new TNumberField(0, 4, u"0"_s, Body);
    Row->setObjectName(u"Row"_s);
    form->addRow(new QLabel(u"Řádek:"_s, Body), Row);
    left->addLayout(form);

    auto* show = new QGroupBox(u"Zobrazení"_s, Body);
    auto* showLayout = new QVBoxLayout(show);
    showLayout->setSpacing(2);
    // Button ids equal the mode numbers 0 to 5 that ShowText names and that are stored as "Show".
    Show = new QButtonGroup(this);
    for (int i = 0; i < 6; ++i) {
        auto* radio = new QRadioButton(ShowText(i), show);
        radio->setObjectName(u"Show%1"_s.arg(i));
        Show->addButton(radio, i);
        showLayout->addWidget(radio);
    }
    // Mode 0 is checked so ChangeAll has a mode from the start.
    Show->button(0)->setChecked(true);
    left->addWidget(show);
    Blink = new QCheckBox(u"Blikání"_s, Body);
    Blink->setObjectName(u"Blink"_s);
    left->addWidget(Blink);
    Stop = new QCheckBox(u"Zhasnout po vyzvání"_s, Body);
    Stop->setObjectName(u"Stop"_s);
    // Stop and Start start ticked, matching the defaults LoadValues uses when nothing is stored.
    Stop->setChecked(true);
    Start = new QCheckBox(u"Signalizovat zapnutí"_s, Body);
    Start->setObjectName(u"Start"_s);
    Start->setChecked(true);
    left->addWidget(Stop);
    left->addWidget(Start);
    Simulace = new QLabel(u"888"_s, Body);
    Simulace->setObjectName(u"Simulace"_s);
    QFont big = Simulace->font();
    big.setBold(true);
    big.setPixelSize(40);
    Simulace->setFont(big);
    Simulace->setStyleSheet(u"color: #e00000"_s);
    // The width is sized for "888" in the big bold font plus 8 pixels, so three digits fit when
    // the text changes.
    Simulace->setMinimumWidth(Simulace->fontMetrics().horizontalAdvance(u"888"_s) + 8);
    left->addWidget(Simulace);
    left->addStretch(1);

    Label3 = new QLabel(u"Fronty:"_s, Body);
    Label3->setObjectName(u"Label3"_s);
    right->addWidget(Label3);
    Queues = new QTreeWidget(Body);
    Queues->setObjectName(u"Queues"_s);
    Queues->setColumnCount(2);
    Queues->setHeaderLabels({u"Fronty"_s, u"Kabinky"_s});
    Queues->setRootIsDecorated(false);
    Queues->header()->setStretchLastSection(false);
    // The queue caption takes the spare width and the room letter column keeps only its content
    // width.
    Queues->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Queues->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Queues->setMinimumHeight(90);
    right->addWidget(Queues, 1);

    auto* sliders = new QHBoxLayout;
    PanelBlink = new QWidget(Body);
    PanelBlink->setObjectName(u"PanelBlink"_s);
    auto* blinkLayout = new QHBoxLayout(PanelBlink);
    blinkLayout->setContentsMargins(0, 0, 0, 0);
    // Frequency runs 2 to 8 from 4, Duration 1 to 7 from 3, and Changing 2 to 5 from 2.
    blinkLayout->addWidget(SliderColumn(u"Frekvence"_s, u"Frequency"_s, 2, 8, 4, Frequency,
                                        FrequencyCaption, PanelBlink));
    blinkLayout->addWidget(
        SliderColumn(u"Délka"_s, u"Duration"_s, 1, 7, 3, Duration, DurationCaption, PanelBlink));
    PanelChanging = new QWidget(Body);
    PanelChanging->setObjectName(u"PanelChanging"_s);
    auto* changingLayout = new QHBoxLayout(PanelChanging);
    changingLayout->setContentsMargins(0, 0, 0, 0);
    changingLayout->addWidget(SliderColumn(u"Střídání"_s, u"Changing"_s, 2, 5, 2, Changing,
                                           ChangingCaption, PanelChanging));
    // Only one of the two panels is shown at a time, in the same place.
    sliders->addWidget(PanelBlink);
    sliders->addWidget(PanelChanging);
    sliders->addStretch(1);
    right->addLayout(sliders);

    // For example, Frequency 4 shows "0,4 s", Duration 3 shows "15 s" (3 × 5) and Changing 3 shows
    // "3 s".
    auto frequencyChange = [this](int p) { FrequencyCaption->setText(u"0,%1 s"_s.arg(p)); };
    auto durationChange = [this](int p) { DurationCaption->setText(u"%1 s"_s.arg(p * 5)); };
    auto changingChange = [this](int p) { ChangingCaption->setText(u"%1 s"_s.arg(p)); };
    connect(Frequency, &QSlider::valueChanged, this, frequencyChange);
    connect(Duration, &QSlider::valueChanged, this, durationChange);
    connect(Changing, &QSlider::valueChanged, this, changingChange);
    // Captions are filled once by hand because the initial setValue ran before these connections.
    frequencyChange(Frequency->value());
    durationChange(Duration->value());
    changingChange(Changing->value());
    // Ticking a queue line also re-runs ChangeAll, since the number of ticked lines decides
    // whether the changing panel shows.
    connect(Show, &QButtonGroup::idClicked, this, &TSetupRow::ChangeAll);
    connect(Blink, &QCheckBox::clicked, this, &TSetupRow::ChangeAll);
    connect(Queues, &QTreeWidget::itemChanged, this, &TSetupRow::ChangeAll);
    // Updates for other rows and null rows are ignored, so only this page's row updates its copy.
    connect(&TDeviceViews::Instance(), &TDeviceViews::RowShown, this, [this](TRowNode* row) {
        if (row && row == RowNode())
            Simulace->setText(row->ScreenText());
    });
    // With mode 0 and Blink unticked, this leaves the blink panel and the changing panel hidden.
    ChangeAll();
}

QString TSetupRow::ShowText(int mode) {
    static const QString modes[6] = {u"Vstoupí další"_s,  u"1. připraví se"_s, u"2. připraví se"_s,
                                     u"3. připraví se"_s, u"Trvale vypnuto"_s, u"Test"_s};
    // Any id outside 0 to 5, such as -1 when no button is checked, gives an empty string.
    return mode >= 0 && mode < 6 ? modes[mode] : QString();
}

TRowNode* TSetupRow::RowNode() const {
    // The result is null when the node is absent or is not a row.
    return dynamic_cast<TRowNode*>(Node);
}

void TSetupRow::FillQueues() {
    TSetupTree* tree = Node ? Node->Tree() : nullptr;
    // Without a tree or its queues node, the list is left as it was, not cleared.
    if (!tree || !tree->QueuesNode)
        return;
    // Signals are blocked so clearing and adding checkable lines does not fire itemChanged and
    // ChangeAll halfway through the rebuild.
    QSignalBlocker quiet(Queues);
    Queues->clear();
    // Each line carries its queue's mask and its room (0 none, 1 A, 2 B) in the item roles; room 1
    // shows "A", room 2 "B", room 0 nothing.
    auto add = [this](const TQueueNode* q, int room) {
        auto* item = new QTreeWidgetItem(Queues, {q->Caption, room == 1   ? u"A"_s
                                                              : room == 2 ? u"B"_s
                                                                          : QString()});
        item->setData(0, MaskRole, q->Mask());
        item->setData(0, RoomRole, room);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    };
    // The queue's own line always: a row shows the queue's calls whether or not it also
    // serves the queue's changing rooms.
    for (const TQueueNode* q : tree->QueuesNode->Queues()) {
        add(q, 0);
        // A queue whose room A is disabled gets no room lines, even when room B is enabled.
        if (!q->RoomA.Enabled)
            continue;
        add(q, 1);
        if (q->RoomB.Enabled)
            add(q, 2);
    }
}

int TSetupRow::CountCheckedQueues() const {
    int n = 0;
    for (int i = 0; i < Queues->topLevelItemCount(); ++i)
        n += Queues->topLevelItem(i)->checkState(0) == Qt::Checked;
    return n;
}

// The masks are combined with OR: ticked room-0 lines with masks 1 and 4 give 5.
int TSetupRow::CheckedMasks(int room) const {
    int masks = 0;
    for (int i = 0; i < Queues->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = Queues->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked && item->data(0, RoomRole).toInt() == room)
            masks |= item->data(0, MaskRole).toInt();
    }
    return masks;
}

// Mode 0 shows the called number, modes 1 to 3 a waiting number, and any other id shows neither,
// which hides every optional control.
void TSetupRow::ChangeAll() {
    const int mode = Show->checkedId();
    const bool called = mode == 0;
    const bool waiting = mode >= 1 && mode <= 3;
    Blink->setVisible(called);
    PanelBlink->setVisible(called && Blink->isChecked());
    Queues->setVisible(called || waiting);
    Label3->setVisible(called || waiting);
    // The changing panel needs more than one ticked line, counting room lines; one queue with its
    // own line and its room A line ticked already counts 2.
    PanelChanging->setVisible(waiting && CountCheckedQueues() > 1);
    Stop->setVisible(called);
    Start->setVisible(called || waiting);
}

bool TSetupRow::CheckValues() {
    return CheckNumberFields({Row});
}

void TSetupRow::LoadValues(TRegistry& key) {
    // The copy of the row is refreshed from the running node before the stored values are applied.
    TSetupName::LoadValues(key);
    if (TRowNode* row = RowNode())
        Simulace->setText(row->ScreenText());
    // The list must be rebuilt before the masks below are matched against its lines.
    FillQueues();
    if (key.ValueExists(u"Row"_s))
        Row->SetValue(key.ReadInteger(u"Row"_s));
    // The masks are indexed by room: 0 from "Queues", 1 from "ChangingRoomsA", 2 from
    // "ChangingRoomsB"; the clamp keeps each line's room inside 0 to 2.
    const int masks[3] = {key.ReadInteger(u"Queues"_s, 0), key.ReadInteger(u"ChangingRoomsA"_s, 0),
                          key.ReadInteger(u"ChangingRoomsB"_s, 0)};
    {
        QSignalBlocker quiet(Queues);
        for (int i = 0; i < Queues->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = Queues->topLevelItem(i);
            const int room = std::clamp(item->data(0, RoomRole).toInt(), 0, 2);
            // A line is ticked when any bit of its queue mask is set in its room's stored mask.
            item->setCheckState(0, masks[room] & item->data(0, MaskRole).toInt() ? Qt::Checked
                                                                                 : Qt::Unchecked);
        }
    }
    // A stored id with no button gives null, and the previous choice stays.
    if (QAbstractButton* b = Show->button(key.ReadInteger(u"Show"_s, 0)))
        b->setChecked(true);
    Blink->setChecked(key.ReadBool(u"Blink"_s, false));
    if (key.ValueExists(u"Frequency"_s))
        Frequency->setValue(key.ReadInteger(u"Frequency"_s));
    // Duration is stored in units of 50 per step: a stored 150 gives step 3, shown as "15 s", and
    // a stored 175 gives 3 by integer division.
    if (key.ValueExists(u"Duration"_s))
        Duration->setValue(key.ReadInteger(u"Duration"_s) / 50);
    // Changing is stored ×10: a stored 30 gives step 3.
    if (key.ValueExists(u"Changing"_s))
        Changing->setValue(key.ReadInteger(u"Changing"_s) / 10);
    Stop->setChecked(key.ReadBool(u"Stop"_s, true));
    Start->setChecked(key.ReadBool(u"Start"_s, true));
    ChangeAll();
}

void TSetupRow::SaveValues(TRegistry& key) {
    // If the row number is invalid, nothing is written.
    if (!CheckValues())
        return;
    // The node is reloaded from the same key only when the whole batch was written, so the running
    // row takes the new settings.
    const bool saved = WriteInBatch(key, [&] {
        WriteName(key);
        key.WriteInteger(u"Row"_s, *Row->Value());
        key.WriteInteger(u"Queues"_s, CheckedMasks(0));
        key.WriteInteger(u"ChangingRoomsA"_s, CheckedMasks(1));
        key.WriteInteger(u"ChangingRoomsB"_s, CheckedMasks(2));
        // max keeps -1 (no mode checked) from being written; 0 is stored instead.
        key.WriteInteger(u"Show"_s, std::max(0, Show->checkedId()));
        key.WriteBool(u"Blink"_s, Blink->isChecked());
        key.WriteInteger(u"Frequency"_s, Frequency->value());
        key.WriteInteger(u"Duration"_s, Duration->value() * 50);
        key.WriteInteger(u"Changing"_s, Changing->value() * 10);
        key.WriteBool(u"Stop"_s, Stop->isChecked());
        key.WriteBool(u"Start"_s, Start->isChecked());
    });
    if (saved && Node)
        Node->Load(key);
}
