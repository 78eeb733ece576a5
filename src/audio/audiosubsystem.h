#pragma once

#include "engine/engineports.h"
#include "engine/setupnode.h"

#include <QObject>

class TAnnouncer;
class TSetupTree;

// The announcements of the program: the list of announcements, the engine's audio port and the
// queues' audio outputs. Lives as long as the tree it is made for (its child); whoever builds
// the subsystems gives it to the tree's ports.
class TAudioSubsystem : public QObject, public IEngineAudio {
    Q_OBJECT
public:
    explicit TAudioSubsystem(TSetupTree* tree);
    ~TAudioSubsystem() override;
    // The audio subsystem of a tree, none when it has none.
    static TAudioSubsystem* Of(const TSetupTree* tree);
    // The class of a print box's "Zvukový výstup", for whoever builds the print boxes.
    static TNodeClass PrintBoxOutputClass();

    // Plays the alert on the audio output below the queue or print box.
    void PlayAlert(TSetupNode* owner, int alert, int number) override;
    TAnnouncer& Announcer() { return *List; }

    // The subkey name of an alert of the port ("AlertInviting"); empty for an unknown one.
    static QString AlertName(int alert);

private:
    TAnnouncer* List;
};
