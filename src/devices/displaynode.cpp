/*
 * Runs the displays on a print box's bus: a container of displays, each display holding up to five
 * rows. Displays are registered when they announce themselves, or added with first-run defaults.
 * Each display turns its rows' text into digit data (three bytes a row) and blink data (two bytes
 * a row) and sends both through its bus device. Every tick, each row decides what it shows: the
 * called number with its blinking, waiting numbers rotating over its queues, or the link test.
 * When a row's text changes, the row has its display resend the data and tells the views.
 */
#include "devices/displaynode.h"

#include "devices/deviceviews.h"

#include "devices/printboxnode.h"
#include "engine/engineports.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"

using namespace Qt::StringLiterals;
using lobrana::devices::TVantrelThread;

namespace {

// The number of row slots the data has room for: the digit data is 3 × 5 = 15 bytes and the blink
// data 2 × 5 = 10 bytes, matching a display's five children.
constexpr int kRows = 5;
constexpr int kDigitBytes = 3 * kRows;
constexpr int kBlinkBytes = 2 * kRows;

} // namespace

TDisplaysNode::TDisplaysNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Displeje"_s;
    AddText = u"Displej"_s;
    TitleText = u"displejů"_s;
    KeyName = u"Displays"_s;
    EditorClass = u"TSetupDisplays"_s;
    Kind = Container;
    MaxChildren = 16;
    ChildClass = ClassOf<TDisplayNode>();
}

QList<TDisplayNode*> TDisplaysNode::Displays() const {
    QList<TDisplayNode*> displays;
    for (const auto& child : Children())
        if (auto* d = dynamic_cast<TDisplayNode*>(child.get()))
            displays.append(d);
    return displays;
}

// Displays are matched by hardware number, not by key. ReceivedCount counts announcements, so a
// display that announces itself a second time goes from 1 to 2.
void TDisplaysNode::RegisterDisplay(int address, const QString& version, int rows) {
    for (TDisplayNode* d : Displays()) {
        if (d->HWNumber != address)
            continue;
        d->SetConnectState(TLinkNode::Connected);
        d->SetReceivedCount(d->ReceivedCount + 1);
        d->RowCount = rows;
        d->Announced(version);
        return;
    }
    // With no room for another display, an unknown announcement is dropped.
    if (!CanAdd())
        return;
    // The hardware number goes in through the values callback, where TDisplayNode::Load reads it
    // and attaches the device; the cast gives null when the added child is not a display.
    auto* d = dynamic_cast<TDisplayNode*>(AddChildWithValues(
        NextChildKey(), [&](TRegistry& reg) { reg.WriteInteger(u"HWNumber"_s, address); }));
    if (!d)
        return;
    d->SetConnectState(TLinkNode::Connected);
    d->RowCount = rows;
    d->SetReceivedCount(1);
    // At most MaxChildren rows are made: a display that announces 8 rows gets rows 0 to 4. Each
    // row starts as ShowOff, so it shows nothing until it is set up.
    for (int r = 0; r < std::min(rows, d->MaxChildren); ++r)
        d->AddChildWithValues(d->NextChildKey(), [&](TRegistry& reg) {
            reg.WriteInteger(u"Row"_s, r);
            reg.WriteInteger(u"Show"_s, TRowNode::ShowOff);
        });
    d->Announced(version);
}

// Returns null only when no display has that number and no more can be added.
TDisplayNode* TDisplaysNode::FindOrAddDisplay(int hwNumber, const QString& name) {
    for (TDisplayNode* d : Displays())
        if (d->HWNumber == hwNumber)
            return d;
    if (!CanAdd())
        return nullptr;
    return dynamic_cast<TDisplayNode*>(AddChildWithValues(NextChildKey(), [&](TRegistry& reg) {
        reg.WriteString(u"Name"_s, name);
        reg.WriteInteger(u"HWNumber"_s, hwNumber);
    }));
}

// ---------------------------------------------------------------------------------------------

TDisplayNode::TDisplayNode(TSetupTree* tree, TSetupNode* parent) : TCPUNode(tree, parent) {
    Caption = u"Displej"_s;
    AddText = u"Řádek"_s;
    DeleteText = u"Displej"_s;
    TitleText = u"displeje"_s;
    EditorClass = u"TSetupDisplay"_s;
    Editable = true;
    // A numbered item that holds its rows: its key is numbered as it attaches and its rows
    // load with it.
    Kind = Container;
    // Five rows, the same as kRows, so every row the display can hold has a slot in the data.
    MaxChildren = 5;
    ChildClass = ClassOf<TRowNode>();
    ImageIndex = 0;
    ConnectedImage = 1;
    ConnectState = NotConnected;
}

// The bus device belongs to the node and is released with it.
TDisplayNode::~TDisplayNode() {
    RemoveDevice();
}

TPrintBoxNode* TDisplayNode::PrintBox() const {
    // A display sits under the displays container, which sits under the print box, so its print
    // box is its grandparent.
    return Parent ? dynamic_cast<TPrintBoxNode*>(Parent->Parent) : nullptr;
}

// Displays share their print box's bus master; a display outside a print box has none.
TVantrelThread* TDisplayNode::BusMaster() const {
    TPrintBoxNode* box = PrintBox();
    return box ? box->BusMaster() : nullptr;
}

// A changed hardware number drops the old device before the new number is stored and attached. A
// key without the value leaves the device as it is.
void TDisplayNode::Load(TRegistry& key) {
    if (key.ValueExists(u"HWNumber"_s)) {
        const int number = key.ReadInteger(u"HWNumber"_s);
        if (number != HWNumber)
            RemoveDevice();
        HWNumber = number;
        AttachDevice();
    }
    Brightness = key.ReadInteger(u"Brightness"_s, Brightness);
    // The digits go out on every load; the configuration goes out only while the display is
    // connected.
    RefreshDigits();
    if (ConnectState == Connected)
        StartConfiguration();
}

void TDisplayNode::SetConnectState(int state) {
    // Only the step from a lower state up to Connected resends the blink and digit data, so a
    // display that comes back shows the current rows. It happens before the base class records the
    // new state.
    if (ConnectState < Connected && state == Connected) {
        RefreshBlink();
        RefreshDigits();
    }
    TCPUNode::SetConnectState(state);
}

void TDisplayNode::SendConfiguration() {
    // Six bytes, of which only the first two are set: the brightness and half of its low byte. For
    // the default 255 these are 255 and 127.
    QByteArray data(6, '\0');
    data[0] = char(Brightness);
    data[1] = char((Brightness & 0xFF) / 2);
    SendCommand(bcSetup, data, false, true);
}

QList<TRowNode*> TDisplayNode::Rows() const {
    QList<TRowNode*> rows;
    for (const auto& child : Children())
        if (auto* r = dynamic_cast<TRowNode*>(child.get()))
            rows.append(r);
    return rows;
}

// Digits and '-' have codes of their own; any other character, including the space used for
// padding, maps to 0 and stays dark.
quint8 TDisplayNode::SegmentCode(QChar c) {
    static constexpr quint8 digits[] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    if (c >= u'0' && c <= u'9')
        return digits[c.unicode() - u'0'];
    return c == u'-' ? 0x40 : 0x00;
}

QByteArray TDisplayNode::DigitData() const {
    QByteArray data(kDigitBytes, '\0');
    // While the host is not opened, every row goes out dark.
    if (!Tree()->Ports().Host().Opened())
        return data;
    for (TRowNode* row : Rows()) {
        // A row beyond the data has no place on the display.
        if (row->Row < 0 || row->Row >= kRows)
            continue;
        // The display form is right-justified to at least three characters, so at(0..2) is always
        // in range. For example, row 1 showing "42" becomes " 42" and fills bytes 3 to 5 with
        // blank, code('4') and code('2').
        const QString text = row->RowText(false);
        for (int i = 0; i < 3; ++i)
            data[3 * row->Row + i] = char(SegmentCode(text.at(i)));
    }
    return data;
}

QByteArray TDisplayNode::BlinkData() const {
    QByteArray data(kBlinkBytes, '\0');
    for (TRowNode* row : Rows()) {
        // Only a called-number row with blinking on, blink ticks left and some text blinks. For
        // example, row 2 with Frequency 4 sets bytes 4 and 5 to 1 and 8.
        if (row->Row < 0 || row->Row >= kRows || !row->BlinkActive() || row->BlinkLeft <= 0 ||
            row->Text.isEmpty())
            continue;
        data[2 * row->Row] = 1;
        data[2 * row->Row + 1] = char(row->Frequency * 2);
    }
    return data;
}

// The same digits are sent twice: as a one-shot command and as a cyclic one (the third argument).
void TDisplayNode::RefreshDigits() {
    const QByteArray data = DigitData();
    SendCommand(bcDigits, data, false, true);
    SendCommand(bcDigits, data, true, true);
}

void TDisplayNode::RefreshBlink() {
    SendCommand(bcBlink, BlinkData(), false, true);
}

void TDisplayNode::ClearNumber(int number) {
    // Rows are matched on the number's decimal text. The digits are resent even when no row
    // matched.
    const QString text = QString::number(number);
    for (TRowNode* row : Rows())
        if (row->Text == text)
            row->SetText({});
    RefreshDigits();
}

void TDisplayNode::ShowDark() {
    // Goes only as the cyclic command; every byte is 0, the same code SegmentCode gives a blank.
    SendCommand(bcDigits, QByteArray(kDigitBytes, '\0'), true, true);
}

void TDisplayNode::ShowStopped() {
    // Fixed data, not built from the rows: every digit byte set the same, and a ten-byte blink
    // pattern with one pair for each of the five rows.
    SendCommand(bcDigits, QByteArray(kDigitBytes, char(0x80)), true, true);
    const char blink[] = {1, 4, 1, 5, 1, 4, 1, 5, 1, 4};
    SendCommand(bcBlink, QByteArray(blink, kBlinkBytes), false, true);
}

// Rows are matched on their Row number; null only when none matches and the display is full.
TRowNode* TDisplayNode::FindOrAddRow(int row, const QString& name, int queues, bool blink,
                                     int show) {
    for (TRowNode* r : Rows())
        if (r->Row == row)
            return r;
    if (!CanAdd())
        return nullptr;
    return dynamic_cast<TRowNode*>(AddChildWithValues(NextChildKey(), [&](TRegistry& reg) {
        reg.WriteString(u"Name"_s, name);
        reg.WriteInteger(u"Row"_s, row);
        reg.WriteInteger(u"Queues"_s, queues);
        reg.WriteInteger(u"Show"_s, show);
        reg.WriteBool(u"Blink"_s, blink);
    }));
}

// ---------------------------------------------------------------------------------------------

TRowNode::TRowNode(TSetupTree* tree, TSetupNode* parent) : TSetupNode(tree, parent) {
    Caption = u"Řádek"_s;
    AddText = u"Řádek"_s;
    TitleText = u"řádku"_s;
    EditorClass = u"TSetupRow"_s;
    Editable = true;
    // Numbered: a row is one item under its display, not a container.
    Kind = NumberedItem;
    ImageIndex = 0;
    InactiveImageIndex = 1;
}

TDisplayNode* TRowNode::Display() const {
    // Null when the row is not under a display.
    return dynamic_cast<TDisplayNode*>(Parent);
}

void TRowNode::Load(TRegistry& key) {
    Row = key.ReadInteger(u"Row"_s, Row);
    Queues = key.ReadInteger(u"Queues"_s, Queues);
    Show = key.ReadInteger(u"Show"_s, Show);
    Blink = key.ReadBool(u"Blink"_s, Blink);
    Frequency = key.ReadInteger(u"Frequency"_s, Frequency);
    Duration = key.ReadInteger(u"Duration"_s, Duration);
    Changing = key.ReadInteger(u"Changing"_s, Changing);
    Stop = key.ReadBool(u"Stop"_s, Stop);
    Start = key.ReadBool(u"Start"_s, Start);
    // Only shows 0 to 3 and the test are active; ShowOff and the unset -1 are not.
    SetActive((Show >= 0 && Show <= 3) || Show == ShowTest);
    // A reloaded row starts blank. When its text is already empty, SetText returns before sending
    // anything.
    SetText({});
}

QString TRowNode::RowText(bool screenForm) const {
    QString text;
    // ShowOff gives nothing. The screen form is blank in the dark phase. A row with no text and
    // Start set shows "---".
    if (Show != ShowOff && !(screenForm && DarkPhase))
        text = ((Text.isEmpty() && Start) ? u"---"_s : Text).trimmed();
    // Display form example: "7" becomes "  7", so the digit lands in the last position. The screen
    // form is left unpadded.
    return screenForm ? text : text.rightJustified(3, u' ');
}

void TRowNode::SetText(const QString& text) {
    // Only a new, non-empty text restarts the blink: Duration ticks of blinking (150 by default),
    // starting lit with a full phase of Frequency ticks. Clearing the text does not restart it.
    if (!text.isEmpty() && text != Text) {
        BlinkLeft = Duration;
        PhaseCounter = Frequency;
        LastChange = Ticks;
        DarkPhase = false;
    }
    if (text == Text)
        return;
    Text = text;
    TDisplayNode* display = Display();
    if (!display)
        return;
    // With blinking off, the blink data goes out before the digits. With blinking on, the digits
    // go first and the blink data, now carrying the restarted count, follows.
    if (!BlinkActive())
        display->RefreshBlink();
    display->RefreshDigits();
    if (BlinkActive())
        display->RefreshBlink();
    ScreenChanged();
}

void TRowNode::ScreenChanged() {
    // The node is marked changed before the views hear of it, so a listener reads the updated
    // node.
    NotifyChanged();
    emit TDeviceViews::Instance().RowShown(this);
}

// n is which waiting number is shown (1 to 3). A queue qualifies when it is in the row's mask and
// has an nth waiting number.
int TRowNode::NextQueue(int n) const {
    TQueuesNode* queues = Tree() ? Tree()->QueuesNode : nullptr;
    if (Queues == 0 || !queues)
        return 0;
    const QList<TQueueNode*> list = queues->Queues();
    const qsizetype count = list.size();
    auto qualifies = [&](const TQueueNode* q) {
        return (q->Mask() & Queues) && q->WaitingNumber(n) >= 0;
    };
    // With no current queue, the first qualifying queue in list order is taken.
    if (CurrentQueue == 0) {
        for (TQueueNode* q : list)
            if (qualifies(q))
                return q->Mask();
        return 0;
    }
    qsizetype current = -1;
    for (qsizetype i = 0; i < count; ++i)
        if (list[i]->Mask() == CurrentQueue)
            current = i;
    // A current queue that is gone or no longer qualifies gives 0. The row then blanks, and on the
    // next tick, with empty text and CurrentQueue 0, it starts again from the first qualifying
    // queue.
    if (current < 0 || !qualifies(list[current]))
        return 0;
    // The qualifying queue met last before coming round to the current one again.
    int answer = CurrentQueue;
    // The scan goes forward from the current queue and keeps the last qualifying queue it meets,
    // so the rotation steps backwards through the list. With A, B and C all qualifying, B goes to
    // A, then A goes to C, then C goes to B. If only the current queue qualifies, it stays.
    for (qsizetype k = 1; k < count; ++k) {
        TQueueNode* q = list[(current + k) % count];
        if (qualifies(q))
            answer = q->Mask();
    }
    return answer;
}

void TRowNode::ShowCalledNumber() {
    if (Show != ShowCalled)
        return;
    TQueuesNode* queues = Tree() ? Tree()->QueuesNode : nullptr;
    // -1 means no number is being called for the row's queues. Then Stop blanks the row; without
    // Stop, the last number stays.
    const int called = queues ? queues->CalledNumber(Queues) : -1;
    if (called >= 0)
        SetText(QString::number(called));
    else if (Stop)
        SetText({});
}

void TRowNode::ShowCalledNumber(int number) {
    if (Show == ShowCalled)
        SetText(QString::number(number));
}

void TRowNode::Tick() {
    TSetupNode::Tick();
    TQueuesNode* queues = Tree() ? Tree()->QueuesNode : nullptr;
    if (Show == ShowTest) {
        const TDisplayNode* display = Display();
        // The test shows half the display's sent count, modulo 1000: 2470 sent commands show
        // "235".
        SetText(QString::number((display ? display->SentCount / 2 : 0) % 1000));
        return;
    }
    if (Show >= 1 && Show <= 3) {
        if (!queues)
            return;
        // The row moves on when the number it shows has just been called, when it is blank, or
        // after Changing ticks (20 by default).
        if ((queues->LastCalled >= 0 && Text == QString::number(queues->LastCalled)) ||
            Text.isEmpty() || Ticks - LastChange >= Changing) {
            LastChange = Ticks;
            CurrentQueue = NextQueue(Show);
            TQueueNode* q = CurrentQueue ? queues->QueueByMask(CurrentQueue) : nullptr;
            // The show number itself picks the waiting number: show 2 asks the queue for its
            // second waiting number.
            SetText(q ? QString::number(q->WaitingNumber(Show)) : QString());
        }
        return;
    }
    if (Show != ShowCalled)
        return;
    ShowCalledNumber();
    // What follows counts the blinking of a called number; it stops once BlinkLeft has run out.
    if (!BlinkActive() || Text.isEmpty() || BlinkLeft <= 0)
        return;
    // On the last blink tick, the row ends lit and the blink data is resent. BlinkData now leaves
    // this row out because BlinkLeft is 0.
    if (--BlinkLeft == 0) {
        PhaseCounter = 0;
        DarkPhase = false;
        ScreenChanged();
        if (TDisplayNode* display = Display())
            display->RefreshBlink();
        return;
    }
    // A positive PhaseCounter counts the lit ticks down and a negative one counts the dark ticks
    // up. With Frequency 4 this gives 4 lit ticks, then 4 dark ticks. These phases drive only the
    // screen form; the display gets the blink data instead.
    if (PhaseCounter < 0 && ++PhaseCounter == 0) {
        PhaseCounter = Frequency;
        DarkPhase = false;
        ScreenChanged();
    } else if (PhaseCounter > 0 && --PhaseCounter == 0) {
        PhaseCounter = -Frequency;
        DarkPhase = true;
        ScreenChanged();
    }
}
