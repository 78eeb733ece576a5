#include "operator/formmainlobrana.h"

#include "engine/connectnode.h"
#include "engine/helpers.h"
#include "operator/formprinterstatus.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QStyle>

using namespace Qt::StringLiterals;

// The queue windows: the queue menu and the hidden settings windows built from each queue
// list, the operator windows placed on the desk, hidden while the server is away and shown
// again when it is back.

QString TFormMainLobrana::QueueName(int mask) const {
    for (const TQueueEntry& e : Queues)
        if (e.Mask == mask)
            return e.Name;
    return {};
}

void TFormMainLobrana::BringBack(QWidget* window) {
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void TFormMainLobrana::ReadQueueList(const QList<TQueueEntry>& entries) {
    const bool first = FirstList;
    FirstList = false;
    for (QAction* a : ZobrazitFrontu->actions())
        if (a->data().isValid()) {
            ZobrazitFrontu->removeAction(a);
            a->deleteLater();
        }
    qDeleteAll(Settings);
    Settings.clear();
    Queues = entries;
    QueueCount = int(entries.size());
    AllMask = 0;
    QAction* before = ZobrazitFrontu->actions().value(0);
    for (const TQueueEntry& e : entries) {
        auto* settings = new TFormClient(e.Mask, this);
        settings->setObjectName(u"AudioOutput"_s + QString::number(e.Mask));
        settings->SetupQueue = e.Mask;
        settings->LoadData();
        Settings.append(settings);
        AllMask |= e.Mask;
        auto* action =
            new QAction(style()->standardIcon(QStyle::SP_FileIcon), e.Name, ZobrazitFrontu);
        action->setData(e.Mask);
        const int mask = e.Mask;
        connect(action, &QAction::triggered, this, [this, mask] { ShowQueue(mask); });
        // Each record goes to the top, so the menu lists them in reverse order.
        ZobrazitFrontu->insertAction(before, action);
        before = action;
        if (first) {
            TFormClient* c = CreateFormClient(e.Mask, e.Name, false);
            if (c && c->isVisible() && HotKeyQueue < 0)
                SetHotKeyQueue(e.Mask, false);
        }
    }
    // A queue that a later list no longer holds cannot be the hot keys' queue any more.
    if (HotKeyQueue > 0 && QueueName(HotKeyQueue).isEmpty())
        SetHotKeyQueue(-1, false);
    // Every list brings the move menus in line with the queues (added, renamed, deleted).
    for (TFormClient* c : Clients)
        c->BuildMoveMenus();
    if (Clients.size() == 1) {
        ActionAll->setEnabled(false);
        Clients.first()->AskContents();
        if (!entries.isEmpty())
            SetHotKeyQueue(entries.last().Mask, false);
    } else {
        ActionAll->setEnabled(entries.size() >= 2);
        if (first && entries.size() >= 2) {
            CreateFormClient(AllMask, u"Všechny"_s, true);
            if (HotKeyQueue < 0)
                SetHotKeyQueue(entries.last().Mask, false);
            Clients.last()->BuildMoveMenus();
        }
    }
    ZobrazitFrontu->menuAction()->setEnabled(true);
    StavTiskarny->setEnabled(true);
    if (first)
        RegisterHotKeys(entries);
}

void TFormMainLobrana::RenameQueue(int mask, const QString& name) {
    bool changed = false;
    for (TQueueEntry& e : Queues)
        if (e.Mask == mask && e.Name != name) {
            e.Name = name;
            changed = true;
        }
    if (!changed)
        return;
    for (QAction* a : ZobrazitFrontu->actions())
        if (a->data().toInt() == mask)
            a->setText(name);
    for (TFormClient* c : Clients)
        c->BuildMoveMenus();
    UpdateTrayIcon();
}

TFormClient* TFormMainLobrana::CreateFormClient(int mask, const QString& caption,
                                                bool askContents) {
    if (mask == 0)
        return nullptr;
    ++WindowsCreated;
    auto* c = new TFormClient(mask, this);
    Clients.append(c);
    const QRect desk = DesktopArea();
    c->setWindowTitle(TFormClient::TitleFor(caption));
    c->AddQueuePages(mask, askContents);
    c->Arrange();
    const int left = qMax(400, CenteredStart(desk.width(), c->sizeHint().width()));
    c->move(desk.left() + left + 35 * (WindowsCreated - 1),
            desk.top() + 3 + 35 * (WindowsCreated - 1));
    if (!c->RestoreState()) {
        // No saved place (the first start): one under another from the desk's top right
        // corner, then in the next column to the left, above the stand-in's corner and never
        // outside the desk; the setup window goes to the left edge.
        const QSize size = c->frameGeometry().size().expandedTo(c->sizeHint());
        const int reserve = TrayStandIn ? TrayStandIn->frameGeometry().height() + 48 : 0;
        const int perColumn = qMax(1, (desk.height() - reserve) / (size.height() + 8));
        const int row = FreshPlaces % perColumn;
        const int column = FreshPlaces / perColumn;
        ++FreshPlaces;
        const int x = desk.right() + 1 - (column + 1) * (size.width() + 8);
        const int y = desk.top() + 3 + row * (size.height() + 8);
        c->move(qMax(desk.left(), x), qMin(y, qMax(desk.top(), desk.bottom() - size.height())));
    }
    c->MarkHotKeyQueue(HotKeyQueue);
    return c;
}

TFormClient* TFormMainLobrana::ClientFor(int mask) const {
    for (TFormClient* c : Clients)
        if (c->Tag() == mask)
            return c;
    return nullptr;
}

void TFormMainLobrana::ShowQueue(int mask) {
    TFormClient* c = ClientFor(mask);
    if (!c) {
        QString caption = mask == AllMask ? u"Všechny"_s : QString();
        for (const TQueueEntry& e : Queues)
            if (e.Mask == mask)
                caption = e.Name;
        c = CreateFormClient(mask, caption, true);
        if (!c)
            return;
        c->BuildMoveMenus();
    }
    BringBack(c);
}

TFormClient* TFormMainLobrana::FindQueueSettings(int mask) const {
    for (TFormClient* s : Settings)
        if (mask == -1 || s->Tag() == mask)
            return s;
    return nullptr;
}

void TFormMainLobrana::ReloadQueueSettings() {
    for (TFormClient* s : Settings) {
        s->SetupQueue = s->Tag();
        s->LoadData();
    }
}

void TFormMainLobrana::ClientDestroyed(TFormClient* client) {
    Clients.removeAll(client);
}

void TFormMainLobrana::HideWindows() {
    for (TFormClient* c : Clients)
        c->HideAndMark();
    auto hideAndMark = [](TFormPrinterStatus* window, bool& marked) {
        if (window && (window->isVisible() || marked)) {
            window->hide();
            marked = true;
        } else {
            marked = false;
        }
    };
    hideAndMark(PrinterWindow.get(), PrinterMarked);
    hideAndMark(QueuesWindow.get(), QueuesMarked);
    ZobrazitFrontu->menuAction()->setEnabled(false);
    StavTiskarny->setEnabled(false);
    // A link that was made is lost: the operator is told why the windows vanish at once, and
    // the message stays until the server is back.
    if (LinkState == TConnectNode::Connected)
        Notify(u"Spojení se serverem přerušeno – obnovuji…"_s, 0);
}

void TFormMainLobrana::RestoreWindows(bool wasConnected) {
    ZobrazitFrontu->menuAction()->setEnabled(true);
    StavTiskarny->setEnabled(true);
    if (!wasConnected)
        return;
    for (auto [window, marked] : {std::pair{PrinterWindow.get(), &PrinterMarked},
                                  std::pair{QueuesWindow.get(), &QueuesMarked}}) {
        if (window && *marked)
            window->show();
        *marked = false;
    }
    for (TFormClient* c : Clients) {
        c->AskContents();
        c->ShowIfMarked();
    }
    StickyNotice.clear();
    Notify(u"Spojení se serverem obnoveno"_s);
}
