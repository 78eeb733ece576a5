#pragma once

#include <QByteArray>
#include <QList>

// Puts whole station messages back together from what a TCP connection delivers: a message
// split over several reads is joined, several glued ones are separated. Commands travel from a
// station to its server, state messages from the server to its stations. The layouts are the
// engine's own (StationMessage), read with "the end may still come".
//
// Bytes that can never form a message are passed over up to the next "*p"; each such run is
// one refused message (counted here and in StationMessage::Counters()) and the connection
// goes on.
class TLinkFramer {
public:
    enum Direction { Commands, States };
    enum Result { Ok, Overflow };

    explicit TLinkFramer(Direction direction) : Dir(direction) {}

    // Appends what arrived and moves every whole message into out. Overflow: more than
    // MaxPending bytes have come without a whole message; what was held is dropped.
    Result Feed(const QByteArray& bytes, QList<QByteArray>& out);
    // The rest is a message whose end cannot be told yet ("*pW" may be a keep-alive or the
    // start of a forward command; "*pM*" may be cut short before the next message). Flush
    // takes it as it stands.
    bool HasAmbiguousTail() const;
    void Flush(QList<QByteArray>& out);
    qsizetype Pending() const { return Buffer.size(); }
    // Runs of bytes passed over as no message.
    int Refused() const { return RefusedRuns; }

    static constexpr qsizetype MaxPending = 64 * 1024;

    // The length of the message at data: > 0 whole, 0 more bytes needed, -1 never a message.
    // atEnd: no more bytes follow for now (decides the ambiguous short forms).
    static qsizetype Length(Direction direction, const char* data, qsizetype size, bool atEnd);

private:
    // Passes over the run of no message at `at` in the buffer; returns where reading resumes.
    qsizetype Skip(qsizetype at);

    Direction Dir;
    QByteArray Buffer;
    qsizetype SinceWhole = 0; // bytes taken since the last whole message
    bool InRun = false;       // the buffer starts inside a run already counted
    int RefusedRuns = 0;
};
