/*
 * Builds the candidate and queue context menus, wires each item to a command passed to the host
 * for the selected row, and keeps the items enabled to match that row. Every command goes through
 * SendCommand or ShowProperties, which clear the selection and rerun PrepareActions afterwards.
 * SetMoveTargets rebuilds the move item whenever the list of queues is given. BuildMenus connects
 * to Fronta, so BuildList must have run before it.
 */
#include "operator/framefronta.h"

#include "engine/candidate.h"
#include "engine/stationmessage.h"
#include "engine/userprompt.h"
#include "operator/candidateproperties.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

// The menus of the candidate and the queue, and the commands their items send for the
// selected row.

void TFrameFronta::BuildMenus() {
    PopupMenuForCandidate = new QMenu(this);
    MenuItemNewCandidate = PopupMenuForCandidate->addMenu(u"Vložit nového čekatele k"_s);
    ActionForwardCandidate = PopupMenuForCandidate->addAction(u"Upřednostnit"_s);
    ActionBackwardsCandidate = PopupMenuForCandidate->addAction(u"Dát na konec"_s);
    // The captions are kept in WaitAgainCaptions so that PrepareActions can rebuild the submenu's
    // texts from the originals each time.
    MenuItemWaitAgain = PopupMenuForCandidate->addMenu(u"Vrátit zpět do lobrany"_s);
    const char* waits[] = {"na   5 min.", "na 10 min.", "na 15 min.",
                           "na 20 min.",  "na 30 min.", "na   1 hod."};
    for (int i = 0; i < 6; ++i) {
        WaitAgainCaptions[i] = QString::fromUtf8(waits[i]);
        MenuItemWaitAgain->addAction(WaitAgainCaptions[i]);
    }
    ActionDeleteCandidate = PopupMenuForCandidate->addAction(u"Smazat"_s);
    ActionAlreadyDoneCandidate = PopupMenuForCandidate->addAction(u"Je již hotov"_s);
    MenuItemChangeQueue = PopupMenuForCandidate->addAction(u"Přesunout do jiné fronty"_s);
    // This submenu is attached to the move item only when SetMoveTargets gets more than two
    // queues.
    MenuChangeQueue = new QMenu(this);
    ActionPropertiesCandidate = PopupMenuForCandidate->addAction(u"Podrobnosti"_s);
    PopupMenuForCandidate->addSeparator();
    // The open and close actions belong to the frame, not to a menu, so the same two items appear
    // in both menus and enabling one changes it in both.
    ActionOpenQueue = new QAction(u"Otevřít frontu"_s, this);
    ActionCloseQueue = new QAction(u"Zavřít frontu"_s, this);
    PopupMenuForCandidate->addAction(ActionOpenQueue);
    PopupMenuForCandidate->addAction(ActionCloseQueue);
    PopupMenuForQueue = new QMenu(this);
    PopupMenuForQueue->addAction(ActionOpenQueue);
    PopupMenuForQueue->addAction(ActionCloseQueue);
    ActionOpenQueue->setEnabled(false);

    connect(ActionForwardCandidate, &QAction::triggered, this,
            [this] { SendForSelected(&StationMessage::MoveForward); });
    connect(ActionBackwardsCandidate, &QAction::triggered, this,
            [this] { SendForSelected(&StationMessage::MoveToEnd); });
    connect(ActionAlreadyDoneCandidate, &QAction::triggered, this,
            [this] { SendForSelected(&StationMessage::MarkDone); });
    connect(ActionDeleteCandidate, &QAction::triggered, this, [this] {
        const int row = SelectedRow();
        if (row < 0 || row >= Rows.size())
            return;
        // The candidate is taken before asking: a broadcast may refill the list meanwhile.
        const int number = Rows[row].Number;
        // Under the host's Prompt contract, a frame without a prompt gets every question declined,
        // so nothing is deleted.
        if (TSilentPrompt::Or(Host->Prompt())
                .Confirm(u"Chcete smazat "_s + QString::number(number) + u"?"_s))
            SendCommand(StationMessage::DeleteCandidate(QueueMask, number));
    });
    // The item's data holds the other queue's mask, set by SetMoveTargets; with a submenu
    // attached, the submenu's items do the moving instead.
    connect(MenuItemChangeQueue, &QAction::triggered, this, [this] {
        // With two queues the item itself moves to the other one.
        if (!MenuItemChangeQueue->menu())
            MoveSelected(MenuItemChangeQueue->data().toInt());
    });
    connect(ActionPropertiesCandidate, &QAction::triggered, this, &TFrameFronta::ShowProperties);
    connect(ActionOpenQueue, &QAction::triggered, this,
            [this] { SendCommand(StationMessage::SetQueueOpen(QueueMask, true)); });
    connect(ActionCloseQueue, &QAction::triggered, this,
            [this] { SendCommand(StationMessage::SetQueueOpen(QueueMask, false)); });

    connect(Fronta, &QTreeWidget::itemSelectionChanged, this, &TFrameFronta::PrepareActions);
    // Actions are prepared again before the popup so that they match the selection at the moment
    // of the right click.
    connect(Fronta, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PrepareActions();
        PopupMenuForCandidate->popup(Fronta->viewport()->mapToGlobal(pos));
    });
    connect(Fronta, &QTreeWidget::itemDoubleClicked, this, [this] { ShowProperties(); });
}

// The item is removed first so that repeated calls never insert it twice; with fewer than two
// queues it stays out of the menu. For example, targets {1, A} and {2, B} on the frame of mask 1
// give the text "Přesunout do fronty: B" and data 2. Three or more queues get a submenu of all of
// them, with the frame's own queue disabled.
void TFrameFronta::SetMoveTargets(const QList<TMoveTarget>& targets) {
    MoveTargets = targets;
    MenuChangeQueue->clear();
    MenuItemChangeQueue->setMenu(nullptr);
    PopupMenuForCandidate->removeAction(MenuItemChangeQueue);
    if (targets.size() < 2)
        return;
    PopupMenuForCandidate->insertAction(ActionPropertiesCandidate, MenuItemChangeQueue);
    if (targets.size() == 2) {
        const TMoveTarget& other = targets[0].Mask == QueueMask ? targets[1] : targets[0];
        MenuItemChangeQueue->setText(u"Přesunout do fronty: "_s + other.Name);
        MenuItemChangeQueue->setData(other.Mask);
        return;
    }
    MenuItemChangeQueue->setText(u"Přesunout do jiné fronty"_s);
    for (const TMoveTarget& target : targets) {
        QAction* item = MenuChangeQueue->addAction(target.Name);
        item->setData(target.Mask);
        item->setEnabled(target.Mask != QueueMask);
        const int mask = target.Mask;
        connect(item, &QAction::triggered, this, [this, mask] { MoveSelected(mask); });
    }
    MenuItemChangeQueue->setMenu(MenuChangeQueue);
}

// Forward needs a waiting candidate of a kind below Urgent, Backwards needs a row that is not
// last, Done needs an unfinished state, and Move needs at least two queues as the host counts
// them.
void TFrameFronta::PrepareActions() {
    const int row = SelectedRow();
    const bool any = row >= 0 && row < Rows.size();
    ActionDeleteCandidate->setEnabled(any);
    ActionPropertiesCandidate->setEnabled(any);
    MenuItemWaitAgain->setEnabled(false);
    MenuItemWaitAgain->menuAction()->setEnabled(false);
    if (!any) {
        ActionForwardCandidate->setEnabled(false);
        ActionBackwardsCandidate->setEnabled(false);
        ActionAlreadyDoneCandidate->setEnabled(false);
        MenuItemChangeQueue->setEnabled(false);
        return;
    }
    const TRow& r = Rows[row];
    ActionForwardCandidate->setEnabled(TCandidate::IsWaitingState(r.State) &&
                                       r.Kind < TCandidate::Urgent);
    // With 3 rows, row 2 is already last, so the action is disabled there.
    ActionBackwardsCandidate->setEnabled(row != Rows.size() - 1);
    ActionAlreadyDoneCandidate->setEnabled(!TCandidate::IsFinishedState(r.State));
    MenuItemChangeQueue->setEnabled(Host->QueueCount() >= 2);
    const bool inLine = TCandidate::IsWaitingState(r.State) || r.State == TCandidate::Chosen;
    MenuItemWaitAgain->setTitle(inLine ? u"Posunout v lobraně zpět"_s
                                       : u"Vrátit zpět do lobrany"_s);
    const QList<QAction*> subItems = MenuItemWaitAgain->actions();
    // Each caption starts again from its stored original, so the replacement never compounds: "na
    // 10 min." becomes "o 10 min." for a candidate still in line.
    for (int i = 0; i < subItems.size() && i < 6; ++i) {
        QString caption = WaitAgainCaptions[i];
        if (inLine)
            caption.replace(0, 2, u"o"_s);
        subItems[i]->setText(caption);
    }
}

// Clearing the selection after sending keeps the actions from pointing at a row the command has
// just changed.
void TFrameFronta::SendCommand(const QByteArray& text) {
    Host->PassCommand(text);
    Fronta->clearSelection();
    PrepareActions();
}

// The builder gets the queue's mask and the selected candidate's number.
void TFrameFronta::SendForSelected(QByteArray (*build)(int, int)) {
    const int row = SelectedRow();
    if (row < 0 || row >= Rows.size())
        return;
    SendCommand(build(QueueMask, Rows[row].Number));
}

void TFrameFronta::MoveSelected(int targetMask) {
    const int row = SelectedRow();
    // A mask of zero or less is refused; an action without data converts to 0.
    if (row < 0 || row >= Rows.size() || targetMask <= 0)
        return;
    SendCommand(StationMessage::MoveToQueue(QueueMask, Rows[row].Number, targetMask));
}

void TFrameFronta::ShowProperties() {
    const int row = SelectedRow();
    if (row < 0 || row >= Rows.size()) {
        Fronta->clearFocus();
        return;
    }
    // The row is copied because exec runs a nested event loop, during which Rows may be refilled;
    // the copy's reason and note are what the dialog's results are compared with.
    const TRow r = Rows[row];
    TCandidateProperties dialog(this);
    dialog.ShowCandidate(r.Record);
    dialog.SetReasons(Duvody, r.Reason);
    // The dialog is placed 50 px right of and 5 px below the row's top-left corner on screen.
    QRect rect = Fronta->visualItemRect(Fronta->topLevelItem(row));
    const QPoint at = Fronta->viewport()->mapToGlobal(rect.topLeft()) + QPoint(50, 5);
    dialog.PlaceNear(at);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int reason = dialog.SelectedReason();
    // A negative reason means none was chosen. Only the reason and note that actually changed are
    // sent, each as a command of its own.
    if (reason >= 0 && reason != r.Reason)
        Host->PassCommand(StationMessage::SetReason(QueueMask, r.Number, quint8(reason)));
    if (dialog.NoteText() != r.Note)
        Host->PassCommand(StationMessage::SetNote(QueueMask, r.Number, dialog.NoteText()));
    Fronta->clearSelection();
    PrepareActions();
}

// The list uses a custom context menu policy, so this handler serves clicks elsewhere on the frame
// and offers only the queue actions.
void TFrameFronta::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenuForQueue->popup(event->globalPos());
}
