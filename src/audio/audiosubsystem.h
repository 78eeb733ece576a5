#pragma once

#include "engine/engineports.h"

#include <QObject>

class TAnnouncer;
class TSetupTree;

// The announcements of the program: the list of announcements, the engine's audio port and the
// queues' audio outputs. Lives as long as the tree it is made for (its child).
class TAudioSubsystem : public QObject, public IEngineAudio {
    Q_OBJECT
public:
    explicit TAudioSubsystem(TSetupTree* tree);
    ~TAudioSubsystem() override;

    // Plays the alert on the audio output below the queue or print box.
    void PlayAlert(TSetupNode* owner, int alert, int number) override;
    TAnnouncer& Announcer() { return *List; }

    // The subkey name of an alert of the port ("AlertInviting"); empty for an unknown one.
    static QString AlertName(int alert);

private:
    TAnnouncer* List;
};
