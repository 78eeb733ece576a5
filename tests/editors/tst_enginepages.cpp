// The engine's setup pages, driven through their controls: each page loads what the store
// holds, saves what was typed in one batch, the node takes it at once, and number fields refuse
// what is not a number of their range.

#include "pagefixture.h"

#include "engine/connectnode.h"
#include "engine/editors/framechangingroom.h"
#include "engine/editors/setupbutton.h"
#include "engine/editors/setupqueue.h"
#include "engine/editors/setupqueues.h"
#include "engine/editors/setupstatistics.h"
#include "engine/editors/setuptimetable.h"
#include "engine/editors/uihelpers.h"
#include "engine/engineports.h"
#include "engine/operatorside.h"
#include "engine/statisticsnode.h"
#include "engine/timetablenode.h"
#include "operator/formmainlobrana.h"
#include "operator/framefronta.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Selecting all and pressing Delete empties the edit first, so the text replaces what was there;
// with an empty text the loop never runs and the field is left empty, which the "empty" row of
// numberFieldsRefuseBadInput relies on.
void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Letters beyond ASCII arrive as text, the way an input method hands them over.
    for (QChar c : text) {
        // Only a key press is sent for each character, with no matching release; the character
        // rides in the event's text, not in its key code.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

// Goes through the field's inner edit, so a number field gets the same key events as a plain edit
// and reacts to them as it does while the user types.
void Type(TNumberField* field, const QString& text) {
    Type(field->Edit, text);
}

// Leaves a field the way the keyboard does.
void Leave(TNumberField* field) {
    // rangeEndCorrectedWhenLeft relies on the field's reaction to Return to pull an out-of-range
    // end back into its range.
    QTest::keyClick(field->Edit, Qt::Key_Return);
}

// A drag with the left button held from one cell of the grid to another.
void Drag(QTableWidget* grid, int fromRow, int fromColumn, int toRow, int toColumn) {
    // Mouse events go to the viewport because the item view takes its mouse input there, and
    // visualRect gives cell rectangles in viewport coordinates; both cells must be on screen,
    // which is why timeTableDragMarks shows the window and scrolls first.
    QWidget* viewport = grid->viewport();
    const QPoint from = grid->visualRect(grid->model()->index(fromRow, fromColumn)).center();
    const QPoint to = grid->visualRect(grid->model()->index(toRow, toColumn)).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The move is built by hand so that its buttons state reports the left button as still held
    // between press and release, as in a real drag.
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

// Print boxes whose printer prints while the test says so: a ticket makes it busy, the test
// finishes it.
class TTestPrinters final : public IEngineDevices, public IEngineTickets {
public:
    // The one printer state reported for every box; RenderTicket sets it to 1 after each ticket,
    // and the tests set 0 to let the next ticket through.
    int State = 0;
    // Counts RenderTicket calls, so the tests can tell how many presses reached a printer.
    int Tickets = 0;
    // The box handed to the latest RenderTicket call.
    TSetupNode* LastBox = nullptr;
    // The other device and ticket hooks do nothing, and lock and door states always read 0.
    void SendStates() override {}
    void BeepOk(TSetupNode*) override {}
    bool PrintsTickets(TSetupNode*) override { return true; }
    void SetLastCandidate(TSetupNode*, TCandidate*) override {}
    void SendConfigurationNow(TSetupNode*) override {}
    void ForEachRow(const std::function<void(int, int)>&) override {}
    int LockState(int) override { return 0; }
    int DoorState(int) override { return 0; }
    int PrinterState(TSetupNode*) override { return State; }
    // Each ticket makes the printer report 1 through SetState, so the button page hears of the
    // change and waits until the test calls SetState with 0.
    void RenderTicket(TSetupNode* box, TCandidate*, bool) override {
        ++Tickets;
        LastBox = box;
        SetState(box, 1);
    }
    // The new state is stored before the ports are told, so PrinterState already returns it when
    // the change arrives; assigning State directly, as the end of buttonTestFollowsThePrinter
    // does, skips that notification.
    void SetState(TSetupNode* box, int state) {
        State = state;
        box->Tree()->Ports().PrinterStateChanged(box);
    }
};

// Listening on port 0 lets the system pick a free port; the probe closes when it goes out of
// scope, so the number is only likely to stay free, and serverPort gives 0 if listen failed.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// Each slot builds its own fixture or trees, so no slot sees what another saved.
class TstEnginePages : public QObject {
    Q_OBJECT
private slots:
    void queuePageSavesAndTakesEffect();
    void queuePageFollowsCommands();
    void emptyingAsksFirst();
    void numberFieldsRefuseBadInput_data();
    void numberFieldsRefuseBadInput();
    void rangeEndCorrectedWhenLeft_data();
    void rangeEndCorrectedWhenLeft();
    void failedWriteKeepsOldValues();
    void invitationTexts_data();
    void invitationTexts();
    void invitationSavedAndLoaded();
    void timeTableRoundTripsEveryQuarter();
    void timeTableDragMarks();
    void statisticsShowStoredValues();
    void buttonMovedToAnotherQueue();
    void buttonTestFollowsThePrinter();
    void buttonsListShowsEachButton();
    void renamedQueueReachesStation();
};

// Every field of queue 1's page is changed, then the test checks the store keys, the node's fields
// and a freshly loaded page in turn.
void TstEnginePages::queuePageSavesAndTakesEffect() {
    TPageFixture f;
    TQueueNode* queue = f.Queue(1);
    auto* page = f.Open<TSetupQueue>(queue);
    QVERIFY(page);
    // What the first-run defaults stored.
    QCOMPARE(page->Jmeno->text(), u"K lékaři"_s);
    QCOMPARE(page->EMin->Text(), u"100"_s);
    QCOMPARE(page->EMax->Text(), u"999"_s);
    QCOMPARE(page->CountOut->Text(), u"5"_s);
    QCOMPARE(page->RepeatTime->Text(), u"3"_s);
    QVERIFY(page->QueueEnabled->isChecked());
    QVERIFY(!page->ChangingRoomB->isEnabled());

    Type(page->Jmeno, u"Ortopedie"_s);
    Type(page->EMin, u"500"_s);
    Type(page->EMax, u"599"_s);
    Type(page->CountOut, u"7"_s);
    Type(page->RepeatTime, u"4"_s);
    Type(page->ReturnTime, u"15"_s);
    // Button 1 of this group is stored as "Unabled Action" 1, and the node then has a refusal
    // candidate.
    page->UnabledActions->button(1)->click();
    // Room B follows room A.
    page->ChangingRoomA->RoomEnabled->click();
    QVERIFY(page->ChangingRoomB->isEnabled());
    QVERIFY(page->ChangingRoomB->RoomEnabled->isChecked());
    // The hardware number stays disabled until a door sensor is chosen; index 2 enables it and is
    // stored as DoorSensor 2.
    QVERIFY(!page->ChangingRoomA->HWNumber->isEnabled());
    page->ChangingRoomA->DoorSensor->setCurrentIndex(2);
    QVERIFY(page->ChangingRoomA->HWNumber->isEnabled());
    Type(page->ChangingRoomA->HWNumber, u"12"_s);
    // Choosing the disabled radio button makes the node inactive on save.
    page->QueueDisabled->click();
    f.Save();

    TRegistry key;
    QVERIFY(queue->OpenKey(key));
    QCOMPARE(key.ReadString(u"Name"_s), u"Ortopedie"_s);
    QCOMPARE(key.ReadInteger(u"Min"_s), 500);
    QCOMPARE(key.ReadInteger(u"Max"_s), 599);
    QCOMPARE(key.ReadInteger(u"Count Out"_s), 7);
    QCOMPARE(key.ReadInteger(u"Repeat Time"_s), 4);
    QCOMPARE(key.ReadInteger(u"Return Time"_s), 15);
    QCOMPARE(key.ReadInteger(u"Unabled Action"_s), 1);
    // The node took it all at once.
    QCOMPARE(queue->Caption, u"Ortopedie"_s);
    QCOMPARE(queue->MinNumber, 500);
    QCOMPARE(queue->MaxNumber, 599);
    QCOMPARE(queue->CountOut, 7);
    QCOMPARE(queue->RepeatTime, 4);
    QCOMPARE(queue->ReturnTime, 15);
    QCOMPARE(queue->UnabledAction, quint8(1));
    QVERIFY(queue->RefusalCandidate);
    QVERIFY(!queue->Active);
    QVERIFY(queue->RoomA.Enabled);
    QCOMPARE(queue->RoomA.DoorSensor, quint8(2));
    QCOMPARE(queue->RoomA.HWNumber, 12);
    QVERIFY(queue->RoomB.Enabled);
    // The next number taken is 500, the new range start.
    QCOMPARE(queue->TakeNumber(), 500);
    // Saved twice, the refusal stays one.
    TCandidate* refusal = queue->RefusalCandidate;
    f.Save();
    QCOMPARE(queue->RefusalCandidate, refusal);

    // A new page shows what was stored.
    f.Form->SelectNode(f.Tree.QueuesNode);
    page = f.Open<TSetupQueue>(queue);
    QCOMPARE(page->Jmeno->text(), u"Ortopedie"_s);
    QCOMPARE(page->EMin->Text(), u"500"_s);
    QCOMPARE(page->UnabledActions->checkedId(), 1);
    QVERIFY(page->ChangingRoomA->RoomEnabled->isChecked());
    QCOMPARE(page->ChangingRoomA->DoorSensor->currentIndex(), 2);
    QCOMPARE(page->ChangingRoomA->HWNumber->Text(), u"12"_s);
    QVERIFY(page->QueueDisabled->isChecked());

    // Room A given up takes room B with it.
    page->ChangingRoomA->RoomEnabled->click();
    QVERIFY(!page->ChangingRoomB->RoomEnabled->isChecked());
    f.Save();
    QVERIFY(!queue->RoomA.Enabled);
    QVERIFY(!queue->RoomB.Enabled);
}

// The radio buttons follow SetActive calls made on the node itself, with no save or reload of the
// page.
void TstEnginePages::queuePageFollowsCommands() {
    TPageFixture f;
    TQueueNode* queue = f.Queue(2);
    auto* page = f.Open<TSetupQueue>(queue);
    QVERIFY(page->QueueEnabled->isChecked());
    queue->SetActive(false);
    QVERIFY(page->QueueDisabled->isChecked());
    queue->SetActive(true);
    QVERIFY(page->QueueEnabled->isChecked());
}

// Button 0 issues into queue 1, so two presses give two candidates to empty.
void TstEnginePages::emptyingAsksFirst() {
    TPageFixture f;
    TQueueNode* queue = f.Queue(1);
    f.Tree.ButtonsNode->PressButton(0, nullptr);
    f.Tree.ButtonsNode->PressButton(0, nullptr);
    QCOMPARE(queue->Candidates.size(), 2);
    auto* page = f.Open<TSetupQueue>(queue);
    // The scripted prompt answers the confirmation; with false the queue keeps its candidates.
    f.Prompt.Answer = false;
    page->EmptyButton->click();
    QCOMPARE(queue->Candidates.size(), 2);
    f.Prompt.Answer = true;
    page->EmptyButton->click();
    QCOMPARE(queue->Candidates.size(), 0);
    QVERIFY(f.Prompt.Asked.last().contains(u"K lékaři"_s));

    // Button 1 issues into queue 2; the queues page's empty button then clears it, with the prompt
    // still answering true.
    f.Tree.ButtonsNode->PressButton(1, nullptr);
    QCOMPARE(f.Queue(2)->Candidates.size(), 1);
    auto* all = f.Open<TSetupQueues>(f.Tree.QueuesNode);
    all->EmptyButton->click();
    QCOMPARE(f.Queue(2)->Candidates.size(), 0);
}

// "field" is the object name that findChild looks up; "message" is the text the field must show
// after a refused save; "fixed" is a valid value that must hide it and let the page save.
void TstEnginePages::numberFieldsRefuseBadInput_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("fixed");
    const QString from0 = u"Číslo od 0 do 999"_s;
    // The body sets EMax to 900 first, so EMin's range ends at 900; "1O" holds a letter O and is
    // refused, "10" passes.
    QTest::newRow("letter O for zero")
        << u"queue"_s << u"EMin"_s << u"1O"_s << u"Číslo od 0 do 900"_s << u"10"_s;
    // EMax's own range starts at 1, so "abc" shows 1 to 999 and 800 is valid.
    QTest::newRow("letters") << u"queue"_s << u"EMax"_s << u"abc"_s << u"Číslo od 1 do 999"_s
                             << u"800"_s;
    // An empty field is refused just like bad text, with the count's range of 0 to 999.
    QTest::newRow("empty") << u"queue"_s << u"CountOut"_s << QString() << from0 << u"8"_s;
    QTest::newRow("too many") << u"queue"_s << u"CountOut"_s << u"1000"_s << from0 << u"999"_s;
    QTest::newRow("negative") << u"queue"_s << u"ReturnTime"_s << u"-5"_s << from0 << u"0"_s;
    QTest::newRow("decimal") << u"queue"_s << u"RepeatTime"_s << u"2,5"_s << u"Číslo od 0 do 99"_s
                             << u"3"_s;
    // 998 is inside 0 to 999 but beyond the EMax of 900 typed by the body, so it is refused.
    QTest::newRow("start past end")
        << u"queue"_s << u"EMin"_s << u"998"_s << u"Číslo od 0 do 900"_s << u"900"_s;
    QTest::newRow("room hardware above 255")
        << u"queue"_s << u"HWNumber"_s << u"256"_s << u"Číslo od 0 do 255"_s << u"255"_s;
    // A value far beyond the int range still yields the range message and not a wrapped number.
    QTest::newRow("huge") << u"statistics"_s << u"EMinServeTime"_s << u"99999999999"_s
                          << u"Číslo od 0 do 15"_s << u"5"_s;
    QTest::newRow("serve time letter")
        << u"statistics"_s << u"EMaxServeTime"_s << u"l5"_s << from0 << u"15"_s;
}

// Each row opens either queue 1's page or its statistics page and puts one bad value into the
// named field.
void TstEnginePages::numberFieldsRefuseBadInput() {
    QFETCH(QString, page);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, fixed);
    TPageFixture f;
    TQueueNode* queue = f.Queue(1);
    TSetupFrame* frame = nullptr;
    if (page == u"queue"_s) {
        auto* q = f.Open<TSetupQueue>(queue);
        // Further changes are made so that a refused save can be shown to have dropped them too.
        Type(q->Jmeno, u"Jiné jméno"_s);
        Type(q->EMax, u"900"_s);
        q->ChangingRoomA->RoomEnabled->click();
        q->ChangingRoomA->DoorSensor->setCurrentIndex(1);
        frame = q;
    } else {
        frame = f.Open<TSetupStatistics>(queue->Statistics);
    }
    QVERIFY(frame);
    auto* numberField = frame->findChild<TNumberField*>(field);
    QVERIFY(numberField);
    Type(numberField, text);
    // The snapshot is taken after typing but before saving, so the refused save must leave the
    // store byte for byte the same.
    const QByteArray before = TPageFixture::Store();
    QVERIFY(!before.isEmpty());
    f.Save();

    // The message shows on the field that holds the bad value.
    QVERIFY(numberField->Message->isVisible());
    QCOMPARE(numberField->Message->text(), message);
    // Nothing of the page went to the store or the node, its name included.
    QCOMPARE(TPageFixture::Store(), before);
    QCOMPARE(queue->Caption, u"K lékaři"_s);
    QCOMPARE(queue->MaxNumber, 999);

    // Corrected, the page saves and the message goes.
    Type(numberField, fixed);
    QVERIFY(!numberField->Message->isVisible());
    f.Save();
    // The store now differs, so the whole batch went in once the field was corrected.
    QVERIFY(TPageFixture::Store() != before);
}

// EMax is kept within 1 to 999 on leaving: "1500" becomes "999", "0" and "-3" become "1", and
// "250" stays.
void TstEnginePages::rangeEndCorrectedWhenLeft_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("above") << u"1500"_s << u"999"_s;
    QTest::newRow("zero") << u"0"_s << u"1"_s;
    QTest::newRow("negative") << u"-3"_s << u"1"_s;
    QTest::newRow("inside") << u"250"_s << u"250"_s;
}

// After the correction no message shows, because the corrected end lies within its range.
void TstEnginePages::rangeEndCorrectedWhenLeft() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TPageFixture f;
    auto* page = f.Open<TSetupQueue>(f.Queue(1));
    Type(page->EMax, typed);
    Leave(page->EMax);
    QCOMPARE(page->EMax->Text(), shown);
    QVERIFY(!page->EMax->Message->isVisible());
    // The start is not corrected.
    Type(page->EMin, u"1500"_s);
    Leave(page->EMin);
    QCOMPARE(page->EMin->Text(), u"1500"_s);
    QVERIFY(page->EMin->Message->isVisible());
}

// Queue 2's page is changed, then the save has to fail against a store held by a second
// connection.
void TstEnginePages::failedWriteKeepsOldValues() {
    TPageFixture f;
    TQueueNode* queue = f.Queue(2);
    auto* page = f.Open<TSetupQueue>(queue);
    Type(page->Jmeno, u"Očkování"_s);
    Type(page->EMin, u"200"_s);
    Type(page->EMax, u"299"_s);
    page->ChangingRoomA->RoomEnabled->click();
    const QByteArray before = TPageFixture::Store();

    // Another program holds the store's write lock past the wait.
    TConfigStore& store = TConfigStore::Hive(THive::Machine);
    // A second handle on the same file, so its open transaction blocks this process's own store.
    TConfigStore other(store.FileName());
    QVERIFY(other.Begin());
    // The store's busy wait is cut to 50 ms so the save gives up quickly; it is set back to 10000
    // ms once the other transaction commits.
    sqlite3_busy_timeout(store.Handle(), 50);
    // Earlier prompts are dropped, so the comparison below sees only the save's failure message.
    f.Prompt.Asked.clear();
    f.Save();
    QVERIFY(other.Commit());
    sqlite3_busy_timeout(store.Handle(), 10000);

    QCOMPARE(f.Prompt.Asked, QStringList{u"Nastavení se nepodařilo uložit, zůstává původní."_s});
    QCOMPARE(TPageFixture::Store(), before);
    // Queue 2's first-run values stay in the node: name, range 10 to 99, room A off, active.
    QCOMPARE(queue->Caption, u"K sestře"_s);
    QCOMPARE(queue->MinNumber, 10);
    QCOMPARE(queue->MaxNumber, 99);
    QVERIFY(!queue->RoomA.Enabled);
    QVERIFY(queue->Active);

    // The store free again, the same page saves whole.
    f.Save();
    QCOMPARE(queue->Caption, u"Očkování"_s);
    QCOMPARE(queue->MinNumber, 200);
    QVERIFY(queue->RoomA.Enabled);
}

// Position 0 is 50 ticks and every other position p is p × 300 ticks, e.g. 2 → 600 ("1 min") and 8
// → 2400 ("4 min"); 300 ticks for half a minute makes one tick a tenth of a second, and 50 ticks
// the "5 s".
void TstEnginePages::invitationTexts_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ticks");
    const char* texts[9] = {"5 s",     "0,5 min", "1 min",   "1,5 min", "2 min",
                            "2,5 min", "3 min",   "3,5 min", "4 min"};
    for (int p = 0; p <= 8; ++p)
        QTest::addRow("%d", p) << p << QString::fromUtf8(texts[p]) << (p == 0 ? 50 : p * 300);
}

void TstEnginePages::invitationTexts() {
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(int, ticks);
    // All three mappings are checked, so text, ticks and position stay in step both ways.
    QCOMPARE(TSetupQueues::InvitationText(position), text);
    QCOMPARE(TSetupQueues::InvitationTicks(position), ticks);
    QCOMPARE(TSetupQueues::InvitationPosition(ticks), position);
}

// The queues page's slider starts at position 2; one Right key moves it to 3, which saves as 900
// ticks.
void TstEnginePages::invitationSavedAndLoaded() {
    TPageFixture f;
    auto* page = f.Open<TSetupQueues>(f.Tree.QueuesNode);
    QVERIFY(page);
    // The slider is given focus so the key press reaches it.
    QCOMPARE(page->Invitation->value(), 2); // the node's 600 ticks
    QCOMPARE(page->LInvitation->text(), u"1 min"_s);
    page->Invitation->setFocus();
    QTest::keyClick(page->Invitation, Qt::Key_Right);
    QCOMPARE(page->LInvitation->text(), u"1,5 min"_s);
    f.Save();
    QCOMPARE(f.Tree.QueuesNode->Invitation, 900);

    // A value set outside the page: 60 loads as the shortest and is saved back as 50.
    TRegistry key;
    QVERIFY(f.Tree.QueuesNode->OpenKey(key));
    // Written straight to the store, so the page meets a value no position gives.
    key.WriteInteger(u"Invitation"_s, 60);
    f.Form->SelectNode(f.Queue(1));
    page = f.Open<TSetupQueues>(f.Tree.QueuesNode);
    // InvitationPosition maps 60 ticks to position 0, so the page shows the shortest time.
    QCOMPARE(page->Invitation->value(), 0);
    QCOMPARE(page->LInvitation->text(), u"5 s"_s);
    f.Save();
    // Saving writes InvitationTicks(0), 50, over the 60.
    QCOMPARE(key.ReadInteger(u"Invitation"_s), 50);
    QCOMPARE(f.Tree.QueuesNode->Invitation, 50);

    // "Uchovat dní": 400 until stored; typed in, it is stored and the node keeps it.
    QCOMPARE(page->HistoryDays->value(), 400);
    // Selecting the spin box's text first makes the typed "90" replace the 400.
    page->HistoryDays->selectAll();
    QTest::keyClicks(page->HistoryDays, u"90"_s);
    f.Save();
    QCOMPARE(key.ReadInteger(u"HistoryDays"_s), 90);
    QCOMPARE(f.Tree.QueuesNode->HistoryDays, 90);
    // Selecting another node and coming back loads the page again, so 90 comes from the store.
    f.Form->SelectNode(f.Queue(1));
    page = f.Open<TSetupQueues>(f.Tree.QueuesNode);
    QCOMPARE(page->HistoryDays->value(), 90);
}

// Each cell is selected and then given its kind through the type buttons, so every one of the
// week's quarters passes through the page.
void TstEnginePages::timeTableRoundTripsEveryQuarter() {
    TPageFixture f;
    TTimeTableNode* node = f.Queue(1)->TimeTable;
    auto* page = f.Open<TSetupTimeTable>(node);
    QVERIFY(page);
    // Every quarter of the week gets a kind through the grid and the type buttons; runs of
    // every length, reaching 5:00 and 21:00.
    TWeekPlan expected;
    for (int d = 0; d < TWeekPlan::Days; ++d)
        for (int s = 1; s <= TWeekPlan::Slots; ++s) {
            // Integer division makes the kind change every d + 1 slots: on day 1 slots 1 and 2
            // give 2 and slots 3 and 4 give 0, so runs grow one slot longer each day.
            const quint8 kind = quint8(((s + d) / (d + 1) + d) % 3);
            expected.Set(d, s, kind);
            // Grid rows are days and columns are slot numbers, which run from 1, as the loop does.
            page->Seznam->setCurrentCell(d, s);
            page->TypPracovniDoby->button(kind)->click();
        }
    // Plan is read from the grid, LoadPlan from the store, so the page and the saved runs are
    // compared separately.
    QCOMPARE(page->Plan(), expected);
    f.Save();
    QCOMPARE(node->LoadPlan(), expected);

    f.Form->SelectNode(f.Queue(1));
    page = f.Open<TSetupTimeTable>(node);
    QCOMPARE(page->Plan(), expected);
    // Each cell is coloured with KindColour of its kind.
    for (int d = 0; d < TWeekPlan::Days; ++d)
        for (int s = 1; s <= TWeekPlan::Slots; ++s)
            QCOMPARE(page->Seznam->item(d, s)->background().color(),
                     TSetupTimeTable::KindColour(expected.At(d, s)));
    // A single cell shows its type.
    page->Seznam->setCurrentCell(3, 20);
    QCOMPARE(page->TypPracovniDoby->checkedId(), int(expected.At(3, 20)));

    // An empty week leaves no run behind.
    page->Seznam->selectAll();
    page->TypPracovniDoby->button(0)->click();
    f.Save();
    TRegistry key;
    QVERIFY(node->OpenKey(key));
    // Every cell set to kind 0 leaves no key under the node.
    QCOMPARE(key.GetKeyNames(), QStringList());
}

// The window is shown at a fixed size so the grid has real cell geometry for the drags.
void TstEnginePages::timeTableDragMarks() {
    TPageFixture f;
    TTimeTableNode* node = f.Queue(2)->TimeTable;
    auto* page = f.Open<TSetupTimeTable>(node);
    f.Form->resize(1300, 700);
    f.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.Form.get()));
    // Monday 7:00 to 12:00 (slots 9 to 28) dragged, then normal.
    page->Seznam->scrollToItem(page->Seznam->item(0, 9));
    // Slot s starts at 5:00 plus (s − 1) quarters: slot 9 starts at 7:00 and slot 28 ends at
    // 12:00.
    Drag(page->Seznam, 0, 9, 0, 28);
    QCOMPARE(page->TimeSelected->text(), u"Vybráno: Pondělí 7:00 - 12:00"_s);
    page->TypPracovniDoby->button(1)->click();
    // Monday to Tuesday 12:00 to 13:30, reserved.
    Drag(page->Seznam, 0, 29, 1, 34);
    QCOMPARE(page->TimeSelected->text(), u"Vybráno: Pondělí 12:00 - Úterý 13:30"_s);
    page->TypPracovniDoby->button(2)->click();
    f.Save();
    TRegistry key;
    QVERIFY(node->OpenKey(key));
    // Three runs are stored, as keys 000 to 002.
    QCOMPARE(key.GetKeyNames(), (QStringList{u"000"_s, u"001"_s, u"002"_s}));
    TRegistry run;
    QVERIFY(run.OpenKey(key.CurrentPath() + u"\\001"_s, false));
    QCOMPARE(run.ReadInteger(u"DayOfWeek"_s), 0);
    QCOMPARE(run.ReadInteger(u"TimeType"_s), 2);
    QCOMPARE(TWeekPlan::SlotOf(run.ReadDateTime(u"TimeFrom"_s)), 29);
    // The run ending after slot 34 (13:30) stores slot 35 as its end, one past the last slot
    // dragged.
    QCOMPARE(TWeekPlan::SlotOf(run.ReadDateTime(u"TimeTo"_s)), 35);
    // The hours scroll with the grid.
    QScrollBar* bar = page->Seznam->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    // The header's scroll bar follows the grid's, so hour labels stay over their columns.
    QCOMPARE(page->Hlavicky->horizontalScrollBar()->value(), bar->maximum());
    page->grab().save(ArtifactPath(u"page-timetable-marked"_s));
}

// Statistics are written to the node's file and serve times to its key before the page opens, so
// the page shows only stored values.
void TstEnginePages::statisticsShowStoredValues() {
    TPageFixture f;
    // A Wednesday.
    f.Env.SetNow(QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
    TStatisticsNode* node = f.Queue(1)->Statistics;
    // Read as count, sum and sum of squares, {4, 20, 116} give a mean of 5 and a deviation of 2,
    // which fit the "3-7" shown below and the "1-9" at two deviations.
    node->Block.Entries[0].Waiting = {4, 20, 116};
    node->Block.Entries[0].DayCount = 42;
    node->Block.Entries[1].DailyDone = {1, 3, 9};
    // The Monday of the week of the fixed now, shown below as "3.3.2025".
    node->Block.Entries[1].DayDate = DateTimeNumber::FromDate(QDate(2025, 3, 3));
    node->Block.Entries[1].DayCount = 2;
    QVERIFY(node->WriteFile());
    TRegistry key;
    QVERIFY(node->OpenKey(key));
    // Serve times written to the node's key show up in the page's number fields.
    key.WriteInteger(u"Min Serve Time"_s, 7);
    key.WriteInteger(u"Max Serve Time"_s, 12);

    auto* page = f.Open<TSetupStatistics>(node);
    QVERIFY(page);
    // Precision position 5 is the page's starting value, shown as 68%.
    QCOMPARE(page->tbPresnost->value(), 5);
    QCOMPARE(page->LPresnost->text(), u"68%"_s);
    QCOMPARE(page->Sums->item(0, 0)->text(), u"Denně"_s);
    QCOMPARE(page->Sums->item(0, 1)->text(), u"3-7"_s);
    QCOMPARE(page->Sums->item(0, 4)->text(), u"Celkem"_s);
    QCOMPARE(page->Sums->item(0, 5)->text(), u"42"_s);
    // {1, 3, 9} read the same way gives a mean of 3 with no spread, so a single "3" is shown.
    QCOMPARE(page->Sums->item(1, 2)->text(), u"3"_s);
    QCOMPARE(page->Sums->item(1, 4)->text(), u"3.3.2025"_s);
    QCOMPARE(page->Sums->item(1, 5)->text(), u"2"_s);
    QCOMPARE(page->Sums->item(2, 4)->text(), QString()); // no day counted
    QCOMPARE(page->Sums->item(0, 0)->background().color(), QColor(200, 255, 200));
    QCOMPARE(page->Sums->item(3, 1)->background().color(), QColor(255, 160, 160));
    QCOMPARE(page->Sums->item(1, 1)->background().color(), QColor(Qt::white));
    QCOMPARE(page->EMinServeTime->Text(), u"7"_s);
    QCOMPARE(page->EMaxServeTime->Text(), u"12"_s);
    // No estimate exists: its range is empty, never a sample "999".
    QCOMPARE(page->RangeMin->text(), QString());
    QCOMPARE(page->RangeMax->text(), QString());
    for (const QLabel* label : page->findChildren<QLabel*>())
        QVERIFY2(!label->isVisibleTo(page) || !label->text().contains(u"999"_s),
                 qPrintable(label->text()));

    // Precision 95 %: two deviations.
    page->tbPresnost->setValue(9);
    QCOMPARE(page->LPresnost->text(), u"95%"_s);
    // Moving to position 9 recomputes the sums row at once.
    QCOMPARE(page->Sums->item(0, 1)->text(), u"1-9"_s);
    page->grab().save(ArtifactPath(u"page-statistics-values"_s));

    // A new count shows at once.
    node->Block.Entries[0].DayCount = 43;
    // Clear zeroes the counts, and the open page shows 0 without being reopened.
    node->Clear();
    QCOMPARE(page->Sums->item(0, 5)->text(), u"0"_s);

    // The new-range panel shows only while an edited serve time is unsaved.
    QVERIFY(!page->PanelNewRange->isVisibleTo(page));
    Type(page->EMaxServeTime, u"20"_s);
    QVERIFY(page->PanelNewRange->isVisibleTo(page));
    f.Save();
    QVERIFY(!page->PanelNewRange->isVisibleTo(page));
    QCOMPARE(key.ReadInteger(u"Max Serve Time"_s), 20);

    // The clear button asks first; the scripted answer lets it go ahead.
    f.Prompt.Answer = true;
    node->Block.Entries[2].DayCount = 9;
    page->ClearButton->click();
    QCOMPARE(node->Block.Entries[2].DayCount, 0);
    // After clearing, the file keeps the block's full size.
    QCOMPARE(QFileInfo(node->FileName()).size(), TStatisticsBlock::Size);
}

// Button 0 moves to queue 2 with another priority and place; the test then checks the store, the
// node and a press at the new place.
void TstEnginePages::buttonMovedToAnotherQueue() {
    TPageFixture f;
    // Button 0 sits at position 0, the upper row's first place.
    TButtonNode* button = f.Tree.ButtonsNode->ButtonAt(0); // "Lékař" into queue 1
    auto* page = f.Open<TSetupButton>(button);
    QVERIFY(page);
    QCOMPARE(page->Jmeno->text(), u"Lékař"_s);
    QCOMPARE(page->Priority->checkedId(), 1);
    QVERIFY(page->Position1[0]->isChecked());
    // One checkable item per queue; the checked one is where the button issues.
    QCOMPARE(page->Queue->count(), 2);
    QCOMPARE(page->Queue->item(0)->checkState(), Qt::Checked);
    QVERIFY(page->PanelSetup->isVisibleTo(page));
    // The first-run print box has no port yet.
    QCOMPARE(page->Tiskarna->text(), u"Tiskárna je nedostupná"_s);

    // Into queue 2, urgent, the lower row's second place.
    page->Queue->item(1)->setCheckState(Qt::Checked);
    // Checking queue 2 unchecks queue 1, so at most one item is checked at a time.
    QCOMPARE(page->Queue->item(0)->checkState(), Qt::Unchecked);
    page->Priority->button(3)->click();
    page->Position2[1]->click();
    QVERIFY(!page->Position1[0]->isChecked());
    Type(page->Jmeno, u"Chirurgie"_s);
    f.Save();
    TRegistry key;
    QVERIFY(button->OpenKey(key));
    QCOMPARE(key.ReadInteger(u"Queue"_s), 2);
    QCOMPARE(key.ReadInteger(u"Priority"_s), 3);
    // The lower row starts at position 4, so its second place is 5; likewise 6 is its third place,
    // as the buttons list shows.
    QCOMPARE(key.ReadInteger(u"Position"_s), 5);
    QCOMPARE(button->Caption, u"Chirurgie"_s);
    QCOMPARE(button->Position, 5);

    // The next press issues into queue 2.
    const qsizetype before1 = f.Queue(1)->Candidates.size();
    // PressButton takes the position, so 5 now presses the moved button.
    f.Tree.ButtonsNode->PressButton(5, nullptr);
    QCOMPARE(f.Queue(1)->Candidates.size(), before1);
    QCOMPARE(f.Queue(2)->Candidates.size(), 1);
    // The candidate's kind is the priority chosen, 3, and its reason is the button's number.
    QCOMPARE(f.Queue(2)->Candidates.first()->Kind, quint8(3));
    QCOMPARE(f.Queue(2)->Candidates.first()->Reason, quint8(button->Number()));

    // Loaded again: the lower row's place.
    f.Form->SelectNode(f.Tree.QueuesNode);
    page = f.Open<TSetupButton>(button);
    QVERIFY(page->Position2[1]->isChecked());
    QCOMPARE(page->Queue->item(1)->checkState(), Qt::Checked);

    // No queue: the value goes and a press issues nothing; switched off hides the queues.
    page->Queue->item(1)->setCheckState(Qt::Unchecked);
    page->Priority->button(0)->click();
    // Priority 0 hides the queue setup.
    QVERIFY(!page->PanelSetup->isVisibleTo(page));
    f.Save();
    // With no queue checked, both queue values are removed from the key, not written as zero.
    QVERIFY(!key.ValueExists(u"Queue"_s));
    QVERIFY(!key.ValueExists(u"SecondQueue"_s));
    // Switched back on with no queue, a press at position 5 adds nothing to queue 2.
    page->Priority->button(1)->click();
    f.Save();
    f.Tree.ButtonsNode->PressButton(5, nullptr);
    QCOMPARE(f.Queue(2)->Candidates.size(), 1);
}

void TstEnginePages::buttonsListShowsEachButton() {
    TPageFixture f;
    // The window is shown so that isVisible on the save button reflects what a user would see.
    f.Form->show();
    TButtonNode* sister = f.Tree.ButtonsNode->ButtonAt(1);
    TRegistry key;
    QVERIFY(sister->OpenKey(key));
    key.WriteInteger(u"Priority"_s, 3);
    key.WriteInteger(u"Position"_s, 6);
    // Load takes the written priority and position into the node before the list is built from it.
    sister->Load(key);

    // The container explains the buttons and lists them with their main facts; nothing to save.
    f.Form->SelectNode(f.Tree.ButtonsNode);
    auto* list = qobject_cast<TSetupButtons*>(f.Form->Editor);
    QVERIFY(list);
    // The buttons container has its own header text and no save button, since its page holds
    // nothing to store.
    QCOMPARE(f.Form->Zahlavi->text(), u" Nastavení tlačítek s důvody"_s);
    QVERIFY(!f.Form->SaveBtn->isVisible());
    QVERIFY(!list->Explanation->text().isEmpty());
    QCOMPARE(list->List->topLevelItemCount(), f.Tree.ButtonsNode->Buttons().size());
    const auto line = [&](int i) {
        QStringList texts;
        for (int c = 0; c < list->List->columnCount(); ++c)
            texts << list->List->topLevelItem(i)->text(c);
        return texts;
    };
    // A line lists name, priority text, row and place, and queue caption; priority 3 reads as the
    // second line's second column and position 6 as the lower row's third place.
    QCOMPARE(line(0),
             QStringList({u"Lékař"_s, u"Běžné"_s, u"horní řada, 1"_s, f.Queue(1)->Caption}));
    QCOMPARE(line(1),
             QStringList({u"Sestra"_s, u"Naléhavé"_s, u"dolní řada, 3"_s, f.Queue(2)->Caption}));

    // A double click opens the button's own page, which saves again.
    const QPoint at = list->List->visualItemRect(list->List->topLevelItem(1)).center();
    QTest::mouseClick(list->List->viewport(), Qt::LeftButton, {}, at);
    // A plain click selects the line first; the double click then opens that button's page.
    QTest::mouseDClick(list->List->viewport(), Qt::LeftButton, {}, at);
    auto* page = qobject_cast<TSetupButton*>(f.Form->Editor);
    QVERIFY(page);
    QCOMPARE(page->Node, sister);
    QVERIFY(f.Form->SaveBtn->isVisible());
    // The buttons' container stays fixed.
    QVERIFY(!f.Tree.ButtonsNode->CanDelete());
}

// The fixture's prepare hook swaps the print boxes class before the tree is built, so AddNode
// below creates a test box.
void TstEnginePages::buttonTestFollowsThePrinter() {
    TPageFixture f([](TSetupTree& tree) {
        // Replacing the top class here, and not after construction, makes the print boxes node
        // itself of the test class.
        tree.SetTopClass(TSetupTree::SlotPrintBoxes, TSetupNode::ClassOf<TTestBoxesNode>());
    });
    // The fakes replace the subsystems' own print boxes and tickets.
    TTestPrinters printers;
    f.Tree.Ports().SetDevices(&printers);
    f.Tree.Ports().SetTickets(&printers);
    // One box is enough, since the fake reports one state for all boxes.
    TSetupNode* box = f.Tree.PrintBoxesNode->AddNode();
    QVERIFY(box);
    TButtonNode* button = f.Tree.ButtonsNode->ButtonAt(1); // "Sestra" into queue 2
    auto* page = f.Open<TSetupButton>(button);
    QCOMPARE(page->Tiskarna->text(), u"Tiskárna je připravena"_s);
    page->Position1[1]->click();
    // The slider sets how many test tickets to print; LPocet then counts the tickets printed so
    // far, 1, 2 and 3.
    page->TBVyberPoctu->setValue(3);
    QCOMPARE(page->LPocet->text(), u"3"_s);
    page->TestButton->click();
    // One press, then the printer is busy (a ticket goes out once its candidate is on disk).
    QTRY_COMPARE(printers.Tickets, 1);
    QCOMPARE(printers.LastBox, box);
    // After the first ticket the button is disabled until the run of three ends.
    QCOMPARE(page->LPocet->text(), u"1"_s);
    QVERIFY(!page->TestButton->isEnabled());
    QCOMPARE(page->Tiskarna->text(), u"Tiskárna tiskne"_s);
    printers.SetState(box, 0);
    QTRY_COMPARE(printers.Tickets, 2);
    QCOMPARE(page->LPocet->text(), u"2"_s);
    // A printer out of order holds the test.
    printers.SetState(box, 6);
    QCOMPARE(page->Tiskarna->text(), u"Hlava tiskárny je zvednutá"_s);
    QCOMPARE(printers.Tickets, 2);
    printers.SetState(box, 0);
    QTRY_COMPARE(printers.Tickets, 3);
    // With the run of three done, another ready state prints nothing more.
    printers.SetState(box, 0);
    QCOMPARE(printers.Tickets, 3);
    QCOMPARE(page->LPocet->text(), u"3"_s);
    QVERIFY(page->TestButton->isEnabled());
    QCOMPARE(f.Queue(2)->Candidates.size(), 3);

    // A printer that never becomes ready gets no press.
    printers.State = 3;
    page->TestButton->click();
    QCOMPARE(printers.Tickets, 3);
    QCOMPARE(page->Tiskarna->text(), u"Tiskárna je nedostupná"_s);
    // The fakes are unset before the fixture goes, because printers is declared after it and is
    // destroyed first.
    f.Tree.Ports().SetDevices(nullptr);
    f.Tree.Ports().SetTickets(nullptr);
    // Without any print box subsystem the printer counts as unavailable.
    QCOMPARE(f.Tree.Ports().Devices().PrinterState(box), 3);
}

// A server tree with a setup window and a station tree with an operator window run in one process,
// joined over a loopback port; a queue renamed and re-ranged on the server must reach the station.
void TstEnginePages::renamedQueueReachesStation() {
    // The same port goes into the server's and the station's connect keys.
    const quint16 port = FreePort();
    TTestEnv env;
    // The server: a setup window whose pages are saved.
    SetConfigurationName({});
    {
        TRegistry reg;
        // ComputerType 1 with a port is the server's connect setting; the station writes 2 plus
        // the server's address.
        reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
        reg.WriteInteger(u"ComputerType"_s, 1);
        reg.WriteInteger(u"Port"_s, port);
    }
    TScriptedPrompt prompt;
    TSetupTree server;
    RegisterSubsystems(server);
    server.Ports().SetPrompt(&prompt);
    RegisterEditorPages();
    TFormSetup form(&server);
    form.Loaded();
    // Both trees' timers are stopped, so tickUntil alone drives them in turn.
    server.Timer().stop();
    // First-run defaults were not needed (the connect key was there); create the queues.
    if (!server.QueuesNode->QueueByNumber(1))
        server.CreateDefaults();
    QVERIFY(server.QueuesNode->QueueByNumber(1));

    // The station: its own configuration and a real operator side.
    SetConfigurationName(u"S"_s);
    {
        TRegistry reg;
        reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true);
        reg.WriteInteger(u"ComputerType"_s, 2);
        reg.WriteInteger(u"Port"_s, port);
        reg.WriteString(u"IPAddress"_s, u"127.0.0.1"_s);
    }
    TSetupTree stationTree;
    RegisterSubsystems(stationTree);
    stationTree.Ports().SetPrompt(&prompt);
    TFormMainLobrana station(&stationTree);
    // The same scripted prompt serves both trees and the operator window.
    station.SetPrompt(&prompt);
    stationTree.Operator = &station;
    stationTree.Start();
    stationTree.Timer().stop();
    // The configuration name goes back to empty so that later store access in the test reaches the
    // server's configuration.
    SetConfigurationName({});

    // Up to 400 rounds, each ticking the server and then the station and waiting 10 ms for
    // sockets; the last check of done decides the result.
    auto tickUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            server.OnTimer();
            stationTree.OnTimer();
            QTest::qWait(10);
        }
        return done();
    };
    // The test waits for link state 2 before asking for the station's client window.
    QVERIFY(tickUntil([&] { return stationTree.ConnectNode->LinkState == 2; }));
    QVERIFY(tickUntil([&] { return station.ClientFor(2) != nullptr; }));
    // The station's window title carries the server's first-run queue name.
    QCOMPARE(station.ClientFor(2)->windowTitle(), u"Fronta K lékaři"_s);

    form.SelectNode(server.QueuesNode->QueueByNumber(1));
    auto* page = qobject_cast<TSetupQueue*>(form.Editor);
    QVERIFY(page);
    Type(page->Jmeno, u"Ortopedie"_s);
    Type(page->EMin, u"500"_s);
    Type(page->EMax, u"599"_s);
    // Saving on the server page must change the station's title with no action at the station.
    form.SaveBtn->click();
    QVERIFY(tickUntil([&] {
        return station.ClientFor(2) && station.ClientFor(2)->windowTitle() == u"Fronta Ortopedie"_s;
    }));
    // The next ticket comes from the new range and shows at the station.
    server.ButtonsNode->PressButton(0, nullptr);
    QVERIFY(tickUntil([&] {
        TFrameFronta* frame = station.ClientFor(2)->FrameFor(2);
        return frame && frame->Fronta->topLevelItemCount() == 1 &&
               frame->Fronta->topLevelItem(0)->text(TFrameFronta::ColNumber) == u"500"_s;
    }));
    // The station shuts down before the server, and Operator is cleared so the tree keeps no
    // pointer to the window, which is destroyed before it.
    stationTree.Shutdown();
    stationTree.Operator = nullptr;
    server.Shutdown();
}

// The moc output is included because the Q_OBJECT test class is declared in this source file.
QTEST_MAIN(TstEnginePages)
#include "tst_enginepages.moc"
