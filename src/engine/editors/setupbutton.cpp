/*
 * Builds and drives the page of one reason button and the list page of all of them. TSetupButton
 * loads the name, type, place and queue from the registry key, writes them back in one batch and
 * reloads the node from that key; the queue lists are rebuilt from the tree's queues at every
 * load. The test presses the chosen place on the first print box: TestClick sets the count, and
 * CheckTest presses while the printer reports state 0, pausing while a queue is storing and
 * resuming from the printer-state watch or the store callback. TSetupButtons lists each child
 * button with its type, place and queue.
 */
#include "engine/editors/setupbutton.h"

#include "engine/buttonsnode.h"
#include "engine/engineports.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TSetupButton::TSetupButton(QWidget* parent) : TSetupName(parent) {
    auto* body = new QVBoxLayout(Body);
    body->setContentsMargins(0, 0, 0, 0);
    auto* columns = new QHBoxLayout;
    body->addLayout(columns);
    auto* left = new QVBoxLayout;
    columns->addLayout(left);

    auto* type = new QGroupBox(u"Typ"_s, Body);
    auto* typeLayout = new QVBoxLayout(type);
    Priority = new QButtonGroup(this);
    // Radio ids 0 to 3 match the stored "Priority" values and TypeText's indices.
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(TypeText(i), type);
        radio->setObjectName(u"Priority%1"_s.arg(i));
        Priority->addButton(radio, i);
        typeLayout->addWidget(radio);
    }
    Priority->button(0)->setChecked(true);
    left->addWidget(type);

    auto* place = new QGroupBox(u"Umístění na skříňce"_s, Body);
    auto* placeLayout = new QGridLayout(place);
    Positions = new QButtonGroup(this);
    placeLayout->addWidget(new QLabel(u"Horní (nebo jediná) řada"_s, place), 0, 0, 1, 4);
    placeLayout->addWidget(new QLabel(u"Dolní řada (je-li)"_s, place), 2, 0, 1, 4);
    for (int i = 0; i < 4; ++i) {
        Position1[i] = new QRadioButton(QString::number(i + 1), place);
        Position1[i]->setObjectName(u"Position1_%1"_s.arg(i));
        Position2[i] = new QRadioButton(QString::number(i + 1), place);
        Position2[i]->setObjectName(u"Position2_%1"_s.arg(i));
        // One group: choosing a place in one row clears the other.
        Positions->addButton(Position1[i], i);
        // The second button of the lower row (i = 1) gets id 5, the value stored under "Position".
        Positions->addButton(Position2[i], i + 4);
        placeLayout->addWidget(Position1[i], 1, i);
        placeLayout->addWidget(Position2[i], 3, i);
    }
    Position1[0]->setChecked(true);
    left->addWidget(place);
    left->addStretch(1);

    PanelSetup = new QWidget(Body);
    PanelSetup->setObjectName(u"PanelSetup"_s);
    auto* panel = new QVBoxLayout(PanelSetup);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(new QLabel(u"Fronta:"_s, PanelSetup));
    Queue = new QListWidget(PanelSetup);
    Queue->setObjectName(u"Queue"_s);
    panel->addWidget(Queue, 1);
    SecondQueue = new QListWidget(PanelSetup);
    SecondQueue->setObjectName(u"SecondQueue"_s);
    // It is filled by FillQueues and written by SaveValues like Queue, but is not added to the
    // panel's layout.
    SecondQueue->hide();
    columns->addWidget(PanelSetup, 1);

    auto* test = new QGroupBox(u"Test tlačítka"_s, Body);
    auto* testLayout = new QGridLayout(test);
    Tiskarna = new QLabel(test);
    Tiskarna->setObjectName(u"Tiskarna"_s);
    TestButton = new QPushButton(u"Otestuj tlačítko"_s, test);
    TestButton->setObjectName(u"TestButton"_s);
    TBVyberPoctu = new QSlider(Qt::Horizontal, test);
    TBVyberPoctu->setObjectName(u"TBVyberPoctu"_s);
    TBVyberPoctu->setRange(1, 50);
    TBVyberPoctu->setMinimumWidth(120);
    LPocet = new QLabel(test);
    LPocet->setObjectName(u"LPocet"_s);
    // Wide enough for the two-digit maximum, so the count does not shift the row while it changes.
    LPocet->setMinimumWidth(LPocet->fontMetrics().horizontalAdvance(u"50"_s) + 8);
    testLayout->addWidget(Tiskarna, 0, 0, 1, 4);
    testLayout->addWidget(TestButton, 1, 0);
    testLayout->addWidget(TBVyberPoctu, 1, 1);
    testLayout->addWidget(LPocet, 1, 2);
    testLayout->setColumnStretch(3, 1);
    body->addWidget(test);

    connect(Priority, &QButtonGroup::idToggled, this,
            [this] { PanelSetup->setVisible(Priority->checkedId() != 0); });
    PanelSetup->setVisible(false);
    for (QListWidget* list : {Queue, SecondQueue})
        connect(list, &QListWidget::itemChanged, this,
                [this, list](QListWidgetItem* item) { QueueItemChanged(list, item); });
    // While a test runs, LPocet shows the presses made so far, so the slider updates it only when
    // no presses remain.
    connect(TBVyberPoctu, &QSlider::valueChanged, this, [this](int n) {
        if (Remaining == 0)
            LPocet->setText(QString::number(n));
    });
    connect(TestButton, &QPushButton::clicked, this, &TSetupButton::TestClick);
    TBVyberPoctu->setValue(1);
    // setRange already moved the slider to its minimum 1, so setValue(1) emits no valueChanged and
    // the label is set here directly.
    LPocet->setText(u"1"_s);
}

QString TSetupButton::TypeText(int priority) {
    static const QString types[4] = {u"Vypnuté"_s, u"Běžné"_s, u"Vyhrazené"_s, u"Naléhavé"_s};
    // A number outside 0 to 3, e.g. a stored 7, gives an empty string, shown as an empty "Typ"
    // cell on the list page.
    return priority >= 0 && priority < 4 ? types[priority] : QString();
}

TButtonNode* TSetupButton::Button() const {
    return dynamic_cast<TButtonNode*>(Node);
}

TSetupNode* TSetupButton::FirstPrintBox() const {
    TSetupTree* tree = Node ? Node->Tree() : nullptr;
    // Only the first child of the print-box node counts; without a node, a tree or a print-box
    // node there is none.
    return tree && tree->PrintBoxesNode ? tree->PrintBoxesNode->Child(0) : nullptr;
}

QString TSetupButton::PrinterText(int state) {
    switch (state) {
    case -1:
        return u"Tisková skříňka chybí"_s;
    case StationMessage::PrinterReady:
        return u"Tiskárna je připravena"_s;
    case StationMessage::PrinterPrinting:
        return u"Tiskárna tiskne"_s;
    case StationMessage::PrinterTestTicket:
        return u"Tiskárna se testuje"_s;
    case StationMessage::PrinterOverheated:
        return u"Tiskárna je přehřátá"_s;
    case StationMessage::PrinterCutterJammed:
        return u"Ořezávač papíru se zasekl"_s;
    case StationMessage::PrinterHeadUp:
        return u"Hlava tiskárny je zvednutá"_s;
    case StationMessage::PrinterBoxLost:
        return u"Skříňka nepřipojena"_s;
    default:
        return u"Tiskárna je nedostupná"_s;
    }
}

void TSetupButton::ShowPrinter() {
    TSetupNode* box = FirstPrintBox();
    // -1 stands for no print box and picks "Tisková skříňka chybí".
    const int state = box ? box->Tree()->Ports().Devices().PrinterState(box) : -1;
    Tiskarna->setText(PrinterText(state));
    // A test in progress presses only on a ready printer: the button says what it waits for.
    const bool waiting = Remaining > 0 && state != 0;
    TestButton->setText(waiting ? u"Čeká na tiskárnu…"_s : u"Otestuj tlačítko"_s);
    TestButton->setToolTip(waiting ? u"Zkouška stiskne tlačítko, až bude tiskárna připravena."_s
                                   : QString());
    // State 0 is green, 1 and 2 orange, and every other state, -1 included, red.
    const char* colour = state == 0 ? "#008c00" : state == 1 || state == 2 ? "#e07800" : "#c80000";
    Tiskarna->setStyleSheet(u"color: %1; font-weight: bold"_s.arg(QLatin1StringView(colour)));
    // While presses remain, TestClick's disabling stands; once Remaining is 0 the button is
    // enabled only when a print box exists.
    if (Remaining == 0)
        TestButton->setEnabled(box != nullptr);
}

void TSetupButton::FillQueues() {
    TSetupTree* tree = Node ? Node->Tree() : nullptr;
    if (!tree || !tree->QueuesNode)
        return;
    for (QListWidget* list : {Queue, SecondQueue}) {
        // Keeps setCheckState on the new items from reaching QueueItemChanged.
        QSignalBlocker quiet(list);
        list->clear();
        for (TQueueNode* q : tree->QueuesNode->Queues()) {
            auto* item = new QListWidgetItem(q->Caption, list);
            item->setData(Qt::UserRole, q->Number());
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
}

void TSetupButton::QueueItemChanged(QListWidget* list, QListWidgetItem* item) {
    // Unchecking needs nothing; checking one item clears the others, so at most one stays checked.
    if (item->checkState() != Qt::Checked)
        return;
    // Blocked so the unchecks made here do not come back into this slot.
    QSignalBlocker quiet(list);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i) != item)
            list->item(i)->setCheckState(Qt::Unchecked);
}

void TSetupButton::LoadValues(TRegistry& key) {
    TSetupName::LoadValues(key);
    // The print boxes tell the shown page each change of a printer state.
    if (Node && Node->Tree())
        Node->Tree()->Ports().WatchPrinterStates(
            [page = QPointer<TSetupButton>(this)](TSetupNode*) {
                if (page)
                    page->CheckTest();
            });
    // The lists are refilled before "Queue" is read, so the stored number is matched against the
    // current queues.
    FillQueues();
    const int priority = key.ReadInteger(u"Priority"_s, 0);
    // For an unknown stored id button() returns null and the current check stays.
    if (QAbstractButton* b = Priority->button(priority))
        b->setChecked(true);
    // Set directly because a priority equal to the one already checked fires no idToggled.
    PanelSetup->setVisible(Priority->checkedId() != 0);
    const int position = key.ReadInteger(u"Position"_s, 0);
    if (QAbstractButton* b = Positions->button(position))
        b->setChecked(true);
    if (key.ValueExists(u"Queue"_s)) {
        // A number that matches no queue leaves all items unchecked, and the next save deletes the
        // value.
        const int number = key.ReadInteger(u"Queue"_s);
        for (int i = 0; i < Queue->count(); ++i)
            if (Queue->item(i)->data(Qt::UserRole).toInt() == number)
                Queue->item(i)->setCheckState(Qt::Checked);
    }
    ShowPrinter();
}

void TSetupButton::WriteQueue(TRegistry& key, const QString& name, const QListWidget* list) {
    // The first checked item wins; with none checked the value is deleted, so an old queue number
    // does not remain.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) {
            key.WriteInteger(name, list->item(i)->data(Qt::UserRole).toInt());
            return;
        }
    key.DeleteValue(name);
}

void TSetupButton::SaveValues(TRegistry& key) {
    // The node is reloaded from the key only when WriteInBatch reports success, so the tree
    // follows what was written.
    const bool saved = WriteInBatch(key, [&] {
        WriteName(key);
        // checkedId() is -1 with nothing checked; 0 is stored then.
        key.WriteInteger(u"Priority"_s, std::max(0, Priority->checkedId()));
        WriteQueue(key, u"Queue"_s, Queue);
        WriteQueue(key, u"SecondQueue"_s, SecondQueue);
        key.WriteInteger(u"Position"_s, std::max(0, Positions->checkedId()));
    });
    if (saved && Node)
        Node->Load(key);
}

void TSetupButton::TestClick() {
    if (!FirstPrintBox())
        return;
    // The place is fixed at the start, so changing the radio buttons during a test does not move
    // the presses.
    TestPosition = std::max(0, Positions->checkedId());
    // With the slider at 3, Remaining starts at 3; each press lowers it and shows Presses 1, 2, 3.
    Remaining = TBVyberPoctu->value();
    Presses = 0;
    TestButton->setEnabled(false);
    CheckTest();
}

void TSetupButton::CheckTest() {
    ShowPrinter();
    // A press that changes the printer state reports back here; the loop below goes on.
    if (Pressing || AwaitingStore || Remaining <= 0)
        return;
    TSetupNode* box = FirstPrintBox();
    TSetupTree* tree = Node ? Node->Tree() : nullptr;
    // Without a print box, a tree or a buttons node the test ends at once.
    if (!box || !tree || !tree->ButtonsNode) {
        Remaining = 0;
    } else {
        Pressing = true;
        bool storing = false;
        // The loop stops when the printer leaves state 0, when no presses remain, or when a press
        // left a store pending.
        while (!storing && Remaining > 0 && box->Tree()->Ports().Devices().PrinterState(box) == 0) {
            --Remaining;
            LPocet->setText(QString::number(++Presses));
            tree->ButtonsNode->PressButton(TestPosition, box);
            // The ticket goes out once its candidate is on disk: the next press waits for that,
            // when the printer has either taken the ticket or stayed ready.
            TQueueNode* queue =
                tree->ButtonsNode->ButtonQueue(tree->ButtonsNode->ButtonAt(TestPosition));
            if (queue && !queue->StoreAnswered()) {
                // storing ends this loop; AwaitingStore keeps later printer-state calls from
                // pressing until the callback clears it.
                storing = AwaitingStore = true;
                // The callback's result is ignored; the test goes on either way.
                queue->WhenStored([page = QPointer<TSetupButton>(this)](bool) {
                    if (!page)
                        return;
                    page->AwaitingStore = false;
                    page->CheckTest();
                });
            }
        }
        // Cleared only after the loop, so calls back into CheckTest made by the presses returned
        // early.
        Pressing = false;
    }
    // At the end the counter shows the chosen count again, and ShowPrinter re-enables the button
    // when a print box exists.
    if (Remaining == 0) {
        LPocet->setText(QString::number(TBVyberPoctu->value()));
        ShowPrinter();
    }
}

TSetupButtons::TSetupButtons(QWidget* parent)
    : TSetupList(u"Tlačítka s důvody jsou tlačítka na skříňce, jimiž si pacient volí důvod "
                 u"návštěvy. Každé má své místo na skříňce a frontu, do které pacienta zařadí "
                 u"a vydá mu lístek; vypnuté tlačítko lístky nevydává. Tlačítko nastavíte, když "
                 u"je vyberete ve stromu nebo v seznamu dvojklikem; nové přidáte z nabídky "
                 u"stromu."_s,
                 {u"Tlačítko"_s, u"Typ"_s, u"Umístění"_s, u"Fronta"_s}, parent) {}

QStringList TSetupButtons::Facts(const TSetupNode* child) const {
    const auto* button = dynamic_cast<const TButtonNode*>(child);
    // A child that is not a button gives an empty row.
    if (!button)
        return {};
    const int position = button->Position;
    // Position 2 gives "horní řada, 3", position 5 gives "dolní řada, 2" (5 − 3), and any number
    // outside 0 to 7 gives "–".
    const QString place = position >= 0 && position < 4   ? u"horní řada, %1"_s.arg(position + 1)
                          : position >= 4 && position < 8 ? u"dolní řada, %1"_s.arg(position - 3)
                                                          : u"–"_s;
    // Without a tree or a buttons node, or with no queue for the button, the queue column shows
    // "–".
    const TQueueNode* queue = Node && Node->Tree() && Node->Tree()->ButtonsNode
                                  ? Node->Tree()->ButtonsNode->ButtonQueue(button)
                                  : nullptr;
    return {button->Caption, TSetupButton::TypeText(button->Priority), place,
            queue ? queue->Caption : u"–"_s};
}
