#pragma once

#include <QString>

#include <functional>

// The pan movement of a camera that can turn, as a state machine advanced by the node's ticks:
// home, a rest, then (when panning is on) right for PanTime seconds, a pause, left for
// PanTime + 0.3 seconds, and again; without panning the camera is sent home about every three
// seconds. It starts with the camera's first answer and pauses while the camera is silent.
class TPanCycle {
public:
    struct TParams {
        bool Enabled = false; // the camera can pan and the pan motion is on
        int PanTime = 3;      // seconds
        int PauseTime = 2;    // seconds
    };
    enum TCommand { MoveHome, PanRight, PanLeft, Stop };
    // "/ptz.cgi?move=home&speed=5" and the others.
    static QString Path(TCommand command);

    std::function<TParams()> GetParams;
    std::function<void(TCommand)> Send;

    // Starts the cycle (the first time) or continues it where it paused.
    void Resume();
    void Pause();
    bool IsRunning() const { return Running; }
    // Time passes: every step whose wait has run out is taken.
    void Advance(int ms);
    // The cycle ends; a movement under way is stopped.
    void Finish();
    // A movement command went out and its stop has not yet.
    bool IsMoving() const { return Moving; }

private:
    enum TStep { Begin, LoopTop, Decide, Right, StopRight, Left, StopLeft };
    void Take();
    void Wait(int ms) { Remaining += ms > 0 ? ms : 0; }
    void Command(TCommand command);

    TStep Next = Begin;
    int Remaining = 0;
    int RestMs = 0; // d of the current round
    TParams Current;
    bool Running = false;
    bool Finished = false;
    bool Moving = false;
};
