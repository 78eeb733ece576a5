/*
 * The audio subsystem is a QObject child of the setup tree. It owns the announcer and registers
 * the class of a queue's audio output. It also adds a defaults step that turns on the call alert
 * of every queue that has no stored choice. PlayAlert maps the port's alert numbers to row names
 * and raises them on the output node below the given queue or print box.
 */
#include "audio/audiosubsystem.h"

#include "audio/announcer.h"
#include "audio/audiooutputnodes.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"

using namespace Qt::StringLiterals;

// The announcer is parented to the subsystem, so it is destroyed along with it.
TAudioSubsystem::TAudioSubsystem(TSetupTree* tree) : QObject(tree), List(new TAnnouncer(this)) {
    tree->QueueChildClasses.AudioOutput = TSetupNode::ClassOf<TAudioOutputQueueNode>();
    // A new surgery hears its calls: the call alert of every queue plays unless set otherwise.
    tree->AddDefaultsStep(25, [](TSetupTree& t) {
        if (!t.QueuesNode)
            return;
        for (const auto& queue : t.QueuesNode->Children()) {
            TAudioOutputNode* output = TAudioOutputNode::Of(queue.get());
            TRegistry key;
            // Queues without an output, or without an openable key or AlertInviting subkey, are
            // skipped; a PlayAlert value that already exists is kept, so a user's choice is never
            // overwritten.
            if (!output || !output->OpenKey(key) || !key.OpenKey(u"AlertInviting"_s, true) ||
                key.ValueExists(u"PlayAlert"_s))
                continue;
            key.WriteBool(u"PlayAlert"_s, true);
            // Reload makes the node pick up the value just written.
            output->Reload();
        }
    });
}

TAudioSubsystem::~TAudioSubsystem() = default;

TAudioSubsystem* TAudioSubsystem::Of(const TSetupTree* tree) {
    // Only direct children are searched; a null tree gives nullptr.
    return tree ? tree->findChild<TAudioSubsystem*>(QString(), Qt::FindDirectChildrenOnly)
                : nullptr;
}

TNodeClass TAudioSubsystem::PrintBoxOutputClass() {
    return TSetupNode::ClassOf<TAudioOutputPrintBoxNode>();
}

QString TAudioSubsystem::AlertName(int alert) {
    switch (alert) {
    case AlertNothingButton:
        return u"AlertNothingButton"_s;
    case AlertQueueFull:
        return u"AlertQueueFull"_s;
    case AlertPrintTicket:
        return u"AlertPrintTicket"_s;
    case AlertInviting:
        return u"AlertInviting"_s;
    case AlertInviteSoon:
        return u"AlertInviteSoon"_s;
    case AlertDoorLockOpen:
        return u"AlertDoorLockOpen"_s;
    case AlertPaperOut:
        return u"AlertPaperOut"_s;
    case AlertCutLock:
        return u"AlertCutLock"_s;
    case AlertHeadUp:
        return u"AlertHeadUp"_s;
    case AlertOverHeat:
        return u"AlertOverHeat"_s;
    case AlertPrinterTesting:
        return u"AlertPrinterTesting"_s;
    }
    // An unknown number gives an empty name, and none of the rows the nodes add carries it, so
    // RaiseAlert finds no row and does nothing.
    return {};
}

void TAudioSubsystem::PlayAlert(TSetupNode* owner, int alert, int number) {
    // An owner that has no audio output below it plays nothing.
    if (TAudioOutputNode* output = TAudioOutputNode::Of(owner))
        output->RaiseAlert(AlertName(alert), number);
}
