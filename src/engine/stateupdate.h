#pragma once

#include <QList>
#include <QString>

#include <optional>

// One distribution of the engine's state, typed: what a follower in this program shows (the
// waiting-room screen) without reading the station messages that carry the same state to the
// stations. Only queue names, open states and ticket numbers with their state and call count.
struct TStateUpdate {
    struct TQueue {
        int Mask = 0;
        QString Name;
    };
    struct TTicket {
        int Number = 0;
        int State = 0; // the candidate's state
        int CallCount = 0;
    };
    struct TCandidateList {
        int Mask = 0;
        QList<TTicket> Candidates; // in queue order
    };
    struct TQueueOpen {
        int Mask = 0;
        bool Open = true;
    };

    // Names holds every queue there is, in order: queues not in it are gone.
    bool FullList = false;
    QList<TQueue> Names;
    QList<TQueueOpen> Open;
    QList<TCandidateList> Lists;
    // The waiting room was opened or closed.
    std::optional<bool> RoomOpen;

    bool IsEmpty() const {
        return !FullList && Names.isEmpty() && Open.isEmpty() && Lists.isEmpty() && !RoomOpen;
    }
};
