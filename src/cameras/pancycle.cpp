/*
 * Runs the pan state machine declared beside it. Resume sets it running and takes any step already
 * due. Advance takes time off the pending wait and takes steps while the wait is used up. Each
 * step in Take sends a command through Send and adds its own wait. Path turns a command into the
 * camera's request path, and Moving records that a pan command is out, so Finish knows to send a
 * stop.
 */
#include "cameras/pancycle.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QString TPanCycle::Path(TCommand command) {
    switch (command) {
    case MoveHome:
        return u"/ptz.cgi?move=home&speed=5"_s;
    case PanRight:
        return u"/ptz.cgi?continuouspantiltmove=5,0"_s;
    case PanLeft:
        return u"/ptz.cgi?continuouspantiltmove=-5,0"_s;
    case Stop:
        break;
    }
    return u"/ptz.cgi?continuouspantiltmove=0,0"_s;
}

void TPanCycle::Resume() {
    // Finished is never cleared here, so once Finish has run, Resume does nothing.
    if (Finished || Running)
        return;
    Running = true;
    // Advance(0) takes the steps already due without passing time; on the first start that is the
    // Begin step.
    Advance(0);
}

void TPanCycle::Pause() {
    Running = false;
}

void TPanCycle::Finish() {
    if (Moving)
        Command(Stop);
    Running = false;
    Finished = true;
}

void TPanCycle::Command(TCommand command) {
    // MoveHome and Stop both clear Moving; only a pan direction sets it.
    Moving = command == PanRight || command == PanLeft;
    if (Send)
        Send(command);
}

void TPanCycle::Advance(int ms) {
    if (!Running)
        return;
    Remaining -= ms;
    // A long tick leaves Remaining negative and several steps are taken in one call, each adding
    // its wait to the deficit, so lateness carries forward; StopLeft adds no wait, so LoopTop
    // follows at once.
    while (Running && Remaining <= 0)
        Take();
}

void TPanCycle::Take() {
    switch (Next) {
    case Begin:
        Current = GetParams ? GetParams() : TParams{};
        Command(MoveHome);
        Wait(5000);
        Next = LoopTop;
        break;
    case LoopTop:
        Current = GetParams ? GetParams() : TParams{};
        Command(MoveHome);
        // A third of the pan time, at least one second: PanTime 3 gives 1000 ms, PanTime 6 gives
        // 2000 ms.
        RestMs = std::max(Current.PanTime * 1000 / 3, 1000);
        Wait(RestMs);
        Next = Decide;
        break;
    case Decide:
        if (Current.Enabled && Current.PanTime > 0) {
            // The pause counts from the home command, so the rest already waited is taken off;
            // PauseTime 2 with PanTime 9 gives 2000 - 3000, which Wait turns into no wait.
            Wait(Current.PauseTime * 1000 - RestMs);
            Next = Right;
        } else {
            Wait(2000);
            Next = LoopTop;
        }
        break;
    case Right:
        Command(PanRight);
        Wait(Current.PanTime * 1000);
        Next = StopRight;
        break;
    case StopRight:
        Command(Stop);
        Wait(Current.PauseTime * 1000);
        Next = Left;
        break;
    case Left:
        Command(PanLeft);
        Wait(Current.PanTime * 1000 + 300);
        Next = StopLeft;
        break;
    case StopLeft:
        Command(Stop);
        Next = LoopTop;
        break;
    }
}
