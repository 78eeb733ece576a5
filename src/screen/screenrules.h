#pragma once

#include <QList>

// What the waiting room's number displays show for one queue, as pure functions over the
// queue's candidates in list order, so that every kind of screen shows the same numbers.
namespace ScreenRules {

struct TShownCandidate {
    int Number = 0;
    int State = 0; // the candidate state (0 waiting ... 8 done)
};

// The number of the n-th candidate in list order that is waiting or chosen (states 0, 1, 5,
// 6): what a display row with show n (1 to 3) shows for the queue. -1 when there is none or n
// is below 1.
int WaitingNumber(const QList<TShownCandidate>& candidates, int n);

// Shows 1 to count, in order, up to the first that has no number.
QList<int> NextNumbers(const QList<TShownCandidate>& candidates, int count = 3);

// The number being called now (the first candidate in state 2): what a row with show 0
// shows; -1 when none is being called.
int CalledNumber(const QList<TShownCandidate>& candidates);

} // namespace ScreenRules
