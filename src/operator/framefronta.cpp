/*
 * Shows one queue, the one whose Id equals QueueMask, from the station's broadcasts. The queue's
 * counts and times go to labels, its candidates to the Fronta tree, the next and not-came numbers
 * to buttons, and the lock and door state to a small area. ReceiveText parses a broadcast and
 * sends each message kind to its reader. FillList rebuilds the tree and Rows together, so tree row
 * i is Rows[i]. ApplyState redraws columns, heights, colours and actions whenever detail, cabin
 * mode or openness changes. A call-wait message starts WaitTimer, and RefreshWait shows the wait
 * in the waiting candidate's state cell and in "Další"'s tooltip.
 */
#include "operator/framefronta.h"

#include "engine/candidate.h"
#include "engine/datetime.h"
#include "engine/helpers.h"
#include "engine/stationmessage.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Minutes are passed as a fraction of a day: 90 minutes gives 90 / 1440 = 0.0625.
QString MinutesText(int minutes) {
    return ShortTime(minutes / 1440.0);
}

void SetBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

QColor NormalColour() {
    return QApplication::palette().color(QPalette::Button);
}

} // namespace

// Keeps the hue, raises the saturation to at least 150 and fixes the value at 150. A pale row with
// saturation 40 becomes saturation 150, value 150.
QColor TFrameFronta::SelectedRowColour(const QColor& row) {
    return QColor::fromHsv(row.hsvHue(), qMax(row.hsvSaturation(), 150), 150);
}

TFrameFronta::~TFrameFronta() = default;

QString TFrameFronta::WithNumber(const QString& caption, int value) {
    static const QRegularExpression run(u"[0-9?]+"_s);
    const QString number = QString::number(std::abs(value));
    const QRegularExpressionMatch m = run.match(caption);
    if (!m.hasMatch())
        return caption + number;
    return caption.left(m.capturedStart()) + number + caption.mid(m.capturedEnd());
}

// Because of this order, reasons (T) are known before the list looks up their names, and ticket
// marks (U) come after FillList has dropped the numbers that left.
void TFrameFronta::ReceiveText(const QByteArray& text) {
    const QList<StationMessage::TStateMessage> messages = StationMessage::ReadStateMessages(text);
    // The kinds in their order, each as often as it occurs.
    for (const auto& m : messages)
        if (m.Letter == 'M')
            ApplyState();
    for (const auto& m : messages)
        if (m.Letter == 'T')
            ReadReason(m.Id, m.Value, m.Text);
    for (const auto& m : messages)
        if (m.Letter == 'F') {
            // Names are kept for every queue so WaitText can name another queue. Only this queue's
            // own name goes to the host.
            QueueNames[m.Id] = m.Text;
            if (m.Id == QueueMask)
                Host->FrameNameChanged(this, m.Text);
        }
    // K and J are read in their own order within one loop, so a J after a K sets the wait that the
    // K has just emptied.
    for (const auto& m : messages)
        if (m.Letter == 'K' && m.Id == QueueMask) {
            ReadQueueState(m.Body);
            // A state without the wait after it (a server that does not tell it): no reason.
            ReadCallWait({});
        } else if (m.Letter == 'J' && m.Id == QueueMask) {
            ReadCallWait(m.Body);
        }
    // A list without its closing marker leaves the rows as they are: the next broadcast brings
    // the whole list again.
    const StationMessage::TCandidateList list =
        StationMessage::FindCandidateList(messages, QueueMask);
    if (list.Present)
        FillList(list.Records);
    for (const auto& m : messages)
        if (m.Letter == 'U' && m.Id == QueueMask) {
            // Each U message replaces the whole set of marked numbers.
            NoTicket = m.Numbers;
            ShowTicketMarks();
        }
}

// Starts from the plain reason that FillList stored under UserRole, so marks are rebuilt each time
// rather than added twice. A marked row with reason "X" reads "X/" + TicketMarkText(); an unmarked
// row gets back the number column's colour.
void TFrameFronta::ShowTicketMarks() {
    for (int i = 0; i < Fronta->topLevelItemCount() && i < Rows.size(); ++i) {
        QTreeWidgetItem* item = Fronta->topLevelItem(i);
        const QString reason = item->data(ColReason, Qt::UserRole).toString();
        const bool marked = NoTicket.contains(Rows[i].Number);
        item->setText(ColReason, !marked            ? reason
                                 : reason.isEmpty() ? TicketMarkText()
                                                    : reason + u"/"_s + TicketMarkText());
        item->setForeground(ColReason, marked ? QColor(200, 0, 0) : item->foreground(ColNumber));
        item->setToolTip(ColReason, marked ? u"Lístek se nevytiskl: zeptejte se na pacienta s "
                                             u"tímto číslem"_s
                                           : QString());
    }
}

// The menu item is added only the first time a key is seen, and only when its priority is not
// NoKind. A later T updates the name and priority but not the item. The item sends ManualEntry
// with key - 1, so key 3 sends 2.
void TFrameFronta::ReadReason(int key, quint8 priority, const QString& name) {
    const bool wasEmpty = Duvody.find(key) == Duvody.end();
    TDuvod& duvod = Duvody[key];
    duvod.Index = key;
    duvod.Priority = priority;
    duvod.Name = name;
    if (wasEmpty && priority != TCandidate::NoKind) {
        QAction* item = MenuItemNewCandidate->addAction(name);
        item->setData(key);
        connect(item, &QAction::triggered, this,
                [this, key] { SendCommand(StationMessage::ManualEntry(key - 1)); });
    }
}

// A body shorter than QueueStateSize is ignored whole. The end time is now plus the remaining
// minutes: 45 minutes at 10:00 gives 10:45.
void TFrameFronta::ReadQueueState(const QByteArray& body) {
    if (body.size() < StationMessage::QueueStateSize)
        return;
    const StationMessage::TQueueState s = StationMessage::ReadQueueState(body.constData());
    OsetrenoLb->setText(QString::number(s.ServedCount));
    CekaniLb->setText(MinutesText(s.AverageWait));
    OsetreniLb->setText(MinutesText(s.AverageServe));
    CekaLb->setText(QString::number(s.ActiveCount));
    ZbyvaLb->setText(MinutesText(s.Remaining));
    KonecLb->setText(ShortTime(TClock::Now().addSecs(qint64(s.Remaining) * 60)));
    NotCameValue = s.CalledNumber;
    NextValue = s.NextNumber;
    LockState = s.LockState;
    DoorState = s.DoorState;
    const bool open = s.Open != 0;
    // A cabin-mode change redraws through ApplyState; a change in openness redraws again.
    SetCabinsMode(s.Rooms);
    if (open != IsQueueOpen) {
        IsQueueOpen = open;
        ApplyState();
    }
    SetNumberButton(OdmitnoutKn, NotCameValue);
    SetNumberButton(DalsiKn, NextValue);
    LayOutDoor();
}

// The button is hidden for 0 or while the room is closed. A negative value shows its absolute
// number with the button disabled; a positive value enables the button.
void TFrameFronta::SetNumberButton(QPushButton* button, int value) {
    if (value == 0 || !Host->IsOpened()) {
        button->hide();
        return;
    }
    button->setText(WithNumber(button->text(), value));
    button->show();
    button->setEnabled(value > 0);
}

// LockState 0 hides the door area. DoorState 2 shows "open" whatever the lock. LockState 1 shows
// the open button, and any other lock state shows the unlocked mark.
void TFrameFronta::LayOutDoor() {
    if (LockState == 0) {
        DoorPlace->hide();
        return;
    }
    DoorPlace->show();
    QStyle* st = style();
    const int size = OtevritKn->sizeHint().height();
    if (DoorState == 2) {
        OtevritKn->hide();
        StavDveriIm->setPixmap(st->standardIcon(QStyle::SP_DirOpenIcon).pixmap(size, size));
        StavDveriLb->setText(u"Dveře otevřeny"_s);
        StavDveriIm->show();
        StavDveriLb->show();
    } else if (LockState == 1) {
        OtevritKn->show();
        StavDveriIm->hide();
        StavDveriLb->hide();
    } else {
        OtevritKn->hide();
        StavDveriIm->setPixmap(st->standardIcon(QStyle::SP_DialogApplyButton).pixmap(size, size));
        StavDveriLb->setText(u"Zámek odemčen"_s);
        StavDveriIm->show();
        StavDveriLb->show();
    }
}

// Records shorter than RecordSize are skipped in both the tree and Rows, so the two stay
// index-aligned. Updates are off while the tree is rebuilt.
void TFrameFronta::FillList(const QList<QByteArray>& records) {
    Rows.clear();
    Fronta->setUpdatesEnabled(false);
    Fronta->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(records.size());
    TCandidate c(nullptr, nullptr);
    int chosen = -1;
    for (const QByteArray& record : records) {
        if (record.size() < TCandidate::RecordSize)
            continue;
        c.ReadRecord(record.constData());
        TRow row;
        row.Record = record;
        row.Number = c.Number;
        row.State = c.State;
        row.Kind = c.Kind;
        row.Reason = c.Reason;
        row.Note = c.Note;
        auto* item = new QTreeWidgetItem;
        item->setText(ColNumber, QString::number(c.Number));
        const auto reason = Duvody.find(c.Reason);
        QString reasonText = reason == Duvody.end() ? QString() : reason->second.Name;
        if (!c.Note.isEmpty())
            reasonText += u"/"_s + c.Note;
        item->setText(ColReason, reasonText);
        item->setData(ColReason, Qt::UserRole, reasonText);
        item->setText(ColIssued, ShortTime(c.Issued));
        item->setText(ColCalled,
                      c.CallCount == 0 ? u"- - -"_s : QString::number(c.CallCount) + u" krát"_s);
        item->setText(ColState, TCandidate::StateName(c.State));
        QColor background;
        // Finished rows get grey text. Chosen through BeingServed get the called background; after
        // those, reserved and then urgent kinds decide.
        if (TCandidate::IsFinishedState(c.State)) {
            for (int col = 0; col <= ColCabin; ++col)
                item->setForeground(col, FinishedTextColour);
        } else if (c.State >= TCandidate::Chosen && c.State <= TCandidate::BeingServed) {
            background = CalledRowColour;
        } else if (c.Kind == TCandidate::Reserved) {
            background = ReservedRowColour;
        } else if (c.Kind == TCandidate::Urgent) {
            background = UrgentRowColour;
        }
        if (background.isValid())
            for (int col = 0; col <= ColCabin; ++col)
                item->setBackground(col, background);
        const int index = int(items.size());
        // The last row that is Calling, WasCalled or BeingServed wins; failing that, the first
        // waiting or Chosen row. With a waiting row at 3 and a calling row at 5, chosen is 5.
        if (c.State == TCandidate::Calling || c.State == TCandidate::WasCalled ||
            c.State == TCandidate::BeingServed)
            chosen = index;
        else if (chosen < 0 &&
                 (TCandidate::IsWaitingState(c.State) || c.State == TCandidate::Chosen))
            chosen = index;
        items.append(item);
        Rows.append(row);
    }
    Fronta->addTopLevelItems(items);
    // A number no longer in the list has left with its candidate; its mark goes too.
    NoTicket.removeIf([this](int number) {
        return std::none_of(Rows.cbegin(), Rows.cend(),
                            [number](const TRow& r) { return r.Number == number; });
    });
    ShowTicketMarks();
    Fronta->setUpdatesEnabled(true);
    AdjustStateWidth();
    // Only rows past the third scroll: chosen 7 sets the scroll bar to 5. doItemsLayout first
    // makes the scroll range match the new rows.
    if (chosen > 2) {
        Fronta->doItemsLayout();
        Fronta->verticalScrollBar()->setValue(chosen - 2);
    }
    PrepareActions();
    RefreshWait();
}

// The row height comes from the first item, or font height + 6 for an empty list, and the answer
// is never less than 1. Example: a tree 200 px high with a 24 px header, a 1 px frame and 20 px
// rows gives 174 / 20 = 8.
int TFrameFronta::VisibleRows() const {
    const int rowHeight = Fronta->topLevelItemCount() > 0
                              ? qMax(1, Fronta->visualItemRect(Fronta->topLevelItem(0)).height())
                              : Fronta->fontMetrics().height() + 6;
    const int viewport =
        Fronta->height() - Fronta->header()->sizeHint().height() - 2 * Fronta->frameWidth();
    return qMax(1, viewport / rowHeight);
}

// When the list does not scroll, the state column also takes the scroll bar's width.
void TFrameFronta::AdjustStateWidth() {
    const bool scrolls = Fronta->topLevelItemCount() > VisibleRows();
    const int state = scrolls ? Widths[ColState] : Widths[ColState] + ScrollBarWidth;
    // A row that says why "Další" waits takes its room from the reason column.
    const int reason = CabinsMode == 2
                           ? Widths[ColReason]
                           : qMax(Widths[ColCabin], Widths[ColReason] - Widths[ColCabin]);
    // Example: state 80 with a wait text needing 130 wants 50 more. With reason 120 and number 40
    // the cap is 80, so state becomes 130 and reason 70.
    const int extra = qBound(0, WaitTextWidth - state, qMax(0, reason - Widths[ColNumber]));
    Fronta->setColumnWidth(ColState, state + extra);
    Fronta->setColumnWidth(ColReason, reason - extra);
}

// An unchanged value does not redraw.
void TFrameFronta::SetDetailed(bool detailed) {
    if (detailed == IsDetailed)
        return;
    IsDetailed = detailed;
    ApplyState();
}

// An unchanged mode does not redraw.
void TFrameFronta::SetCabinsMode(int mode) {
    if (mode == CabinsMode)
        return;
    CabinsMode = mode;
    ApplyState();
}

// The design height of the list, signed by the detail flag.
int TFrameFronta::ListHeightDelta() const {
    return IsDetailed ? ListDesignHeight : -ListDesignHeight;
}

// A closed room wins over a closed queue; otherwise the application's button colour is used.
QColor TFrameFronta::BackgroundColour() const {
    if (!Host->IsOpened())
        return ClosedRoomColour;
    if (!IsQueueOpen)
        return ClosedQueueColour;
    return NormalColour();
}

// The host is told first. Cabin mode 2 drops to five columns; any other mode keeps six, and the
// cabin header and width are set only when the sixth column is added.
void TFrameFronta::ApplyState() {
    Host->FrameLookChanged(this);
    Fronta->setVisible(IsDetailed);
    if (CabinsMode == 2) {
        Fronta->setColumnCount(5);
        Fronta->setColumnWidth(ColReason, Widths[ColReason]);
    } else {
        if (Fronta->columnCount() < 6) {
            Fronta->setColumnCount(6);
            Fronta->headerItem()->setText(ColCabin, u"Kab"_s);
            Fronta->setColumnWidth(ColCabin, Widths[ColCabin]);
        }
        // The cabin column takes its room from the reason column.
        Fronta->setColumnWidth(ColReason,
                               qMax(Widths[ColCabin], Widths[ColReason] - Widths[ColCabin]));
    }
    const bool opened = Host->IsOpened();
    // The closed label appears only in the detailed view while the queue or room is closed. The
    // list then shrinks by the label's height, but never below the header plus 8.
    if (!IsDetailed || (IsQueueOpen && opened)) {
        QueueClosed->hide();
        Fronta->setFixedHeight(ListDesignHeight);
    } else {
        QueueClosed->setText(opened ? u"   Fronta je uzavřena"_s : u"  Lobrana je uzavřena"_s);
        QueueClosed->show();
        Fronta->setFixedHeight(qMax(Fronta->header()->sizeHint().height() + 8,
                                    ListDesignHeight - QueueClosed->sizeHint().height()));
    }
    const QColor colour = BackgroundColour();
    SetBackground(this, colour);
    SetBackground(PanelDole, colour);
    SetBackground(QueueClosed, colour);
    // While the room is closed, neither queue action is enabled.
    if (!opened) {
        ActionCloseQueue->setEnabled(false);
        ActionOpenQueue->setEnabled(false);
    } else {
        ActionCloseQueue->setEnabled(IsQueueOpen);
        ActionOpenQueue->setEnabled(!IsQueueOpen);
    }
    // The number buttons follow the waiting room at once.
    SetNumberButton(OdmitnoutKn, NotCameValue);
    SetNumberButton(DalsiKn, NextValue);
    AdjustStateWidth();
}

// Out-of-range rows give an empty array.
QByteArray TFrameFronta::RowRecord(int row) const {
    return row >= 0 && row < Rows.size() ? Rows[row].Record : QByteArray();
}

// The first selected item's index, or -1 when nothing is selected.
int TFrameFronta::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = Fronta->selectedItems();
    if (selected.isEmpty())
        return -1;
    return Fronta->indexOfTopLevelItem(selected.first());
}

// An out-of-range row clears the selection instead.
void TFrameFronta::SelectRow(int row) {
    if (row < 0 || row >= Fronta->topLevelItemCount()) {
        Fronta->clearSelection();
        return;
    }
    Fronta->setCurrentItem(Fronta->topLevelItem(row));
    Fronta->topLevelItem(row)->setSelected(true);
}

// NextHint is kept so that RefreshWait can append the wait text to it later.
void TFrameFronta::SetButtonHints(const QString& next, const QString& notCame,
                                  const QString& open) {
    NextHint = next;
    DalsiKn->setToolTip(next);
    OdmitnoutKn->setToolTip(notCame);
    OtevritKn->setToolTip(open);
    RefreshWait();
}

// A body too short for a wait gives a default-constructed wait. WaitSince restarts with every
// message, and only a wait of some kind starts the timer; RefreshWait stops it once the text is
// empty.
void TFrameFronta::ReadCallWait(const QByteArray& body) {
    Wait = body.size() >= StationMessage::CallWaitSize
               ? StationMessage::ReadCallWait(body.constData())
               : StationMessage::TCallWait{};
    WaitSince = TClock::Now();
    if (Wait.Kind != StationMessage::TCallWait::None)
        WaitTimer->start();
    RefreshWait();
}

// A NextValue of 0 or more means "Další" is not waiting, so there is no text.
QString TFrameFronta::WaitText() const {
    using StationMessage::TCallWait;
    // Only while "Další" really waits for the candidate it shows.
    if (Wait.Kind == TCallWait::None || NextValue >= 0)
        return {};
    QString text;
    switch (Wait.Kind) {
    case TCallWait::Calling:
        text = u"Probíhá výzva"_s;
        break;
    case TCallWait::Door:
        text = u"Čeká na dveře"_s;
        break;
    case TCallWait::Display: {
        // The name from the queue list this frame saw, else from the window's queue menu.
        const auto known = QueueNames.find(Wait.Other);
        QString name = known != QueueNames.end() ? known->second : QString();
        for (const TMoveTarget& t : MoveTargets)
            if (name.isEmpty() && t.Mask == Wait.Other)
                name = t.Name;
        text = u"Čeká na volný displej"_s;
        if (!name.isEmpty())
            text += u" ("_s + name + u")"_s;
        break;
    }
    default:
        return {};
    }
    // Example: a 30 s wait after 12 s shows " – 18 s". At 30 s or later no count is appended.
    const qint64 passed = WaitSince.isValid() ? WaitSince.secsTo(TClock::Now()) : 0;
    const qint64 left = Wait.Seconds - qMax<qint64>(0, passed);
    if (left > 0)
        text += u" – "_s + QString::number(left) + u" s"_s;
    return text;
}

void TFrameFronta::RefreshWait() {
    const QString text = WaitText();
    if (text.isEmpty())
        WaitTimer->stop();
    DalsiKn->setToolTip(text.isEmpty() ? NextHint
                                       : (NextHint.isEmpty() ? QString() : NextHint + u"\n"_s) +
                                             u"Další čeká: "_s + text);
    // The row of the candidate that "Další" stands for says it in place of its state.
    const int number = -NextValue;
    const QFontMetrics metrics(Fronta->font());
    WaitTextWidth = 0;
    // WaitTextWidth is reset and then taken from the waiting row as the text width plus two digit
    // widths plus 6.
    for (int i = 0; i < Fronta->topLevelItemCount() && i < Rows.size(); ++i) {
        QTreeWidgetItem* item = Fronta->topLevelItem(i);
        const bool waiting =
            !text.isEmpty() && Rows[i].Number == number &&
            (Rows[i].State == TCandidate::Chosen || Rows[i].State == TCandidate::Calling);
        const QString state = TCandidate::StateName(Rows[i].State);
        item->setText(ColState, waiting ? text : state);
        item->setToolTip(ColState, waiting ? state + u": "_s + text : QString());
        if (waiting)
            WaitTextWidth =
                metrics.horizontalAdvance(text) + metrics.horizontalAdvance(u'0') * 2 + 6;
    }
    AdjustStateWidth();
}

// The press still goes on to the base filter after the focus is cleared.
bool TFrameFronta::eventFilter(QObject* watched, QEvent* event) {
    // A press in the list while no row is selected only takes the focus off it.
    if (watched == Fronta->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (SelectedRow() < 0 && !Fronta->itemAt(mouse->position().toPoint()))
            Fronta->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}
