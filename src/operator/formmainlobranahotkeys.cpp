#include "operator/formmainlobrana.h"

#include "engine/stationmessage.h"
#include "engine/userprompt.h"
#include "operator/globalhotkeys.h"
#include "operator/hotkeyedit.h"

using namespace Qt::StringLiterals;

// The global hot keys: registered at the first queue list, they call, refuse and open the door
// for the queue chosen with the position keys.

void TFormMainLobrana::CreateHotKeys() {
    GlobalKeys = new TGlobalHotKeys(this);
    connect(GlobalKeys, &TGlobalHotKeys::Pressed, this, &TFormMainLobrana::HotKeyPressed);
}

void TFormMainLobrana::SetHotKeyQueue(int mask, bool confirm) {
    HotKeyQueue = mask;
    for (TFormClient* c : Clients)
        c->MarkHotKeyQueue(mask);
    UpdateTrayIcon();
    if (confirm && mask > 0)
        Notify(u"Klávesové zkratky ovládají frontu "_s + QueueName(mask));
}

void TFormMainLobrana::HotKeyPressed(int id) {
    if (id > 20)
        return;
    if (id >= 11) {
        for (const TQueueEntry& e : Queues)
            if (e.Position + 10 == id)
                SetHotKeyQueue(e.Mask, true);
        return;
    }
    if (HotKeyQueue <= 0) {
        const QString modifiers = HotKeyNames::ModifierNames(THotKeys::Read().Shifts);
        Notify(u"Nejprve vyberte frontu ("_s +
               (modifiers.isEmpty() ? QString() : QString(modifiers).replace(u' ', u'+') + u'+') +
               u"F1…)"_s);
        return;
    }
    if (id == 1)
        SendToEngine(StationMessage::CallNext(HotKeyQueue));
    else if (id == 2)
        SendToEngine(StationMessage::NotCome(HotKeyQueue));
    else if (id == 3)
        SendToEngine(StationMessage::OpenDoor(HotKeyQueue));
}

void TFormMainLobrana::RegisterHotKeys(const QList<TQueueEntry>& entries) {
    const THotKeys keys = THotKeys::Read();
    QStringList refused;
    // With two queues or more, a key for each of the first ten menu positions chooses the queue.
    for (const TQueueEntry& e : entries)
        if (QueueCount > 1 && e.Position <= 10)
            RegisterHotKey(10 + e.Position, keys.Shifts, 111 + e.Position, refused);
    RegisterHotKey(1, keys.Shifts, keys.Invite, refused);
    RegisterHotKey(2, keys.Shifts, keys.NotBecome, refused);
    RegisterHotKey(3, keys.Shifts, keys.OpenDoorLock, refused);
    ReportRefusedHotKeys(refused);
}

void TFormMainLobrana::RegisterHotKey(int id, int modifiers, int key, QStringList& refused) {
    if (GlobalKeys->Register(id, modifiers, key))
        return;
    refused << HotKeyNames::Combination(modifiers, key) + u": "_s + GlobalKeys->Error;
}

void TFormMainLobrana::ReportRefusedHotKeys(const QStringList& refused) {
    // One message for all refused keys; the rest of the program works without them.
    if (!refused.isEmpty())
        TSilentPrompt::Or(Answerer).Inform(u"Klávesové zkratky nelze zaregistrovat:\n"_s +
                                           refused.join(u'\n'));
}
