/*
 * Picks the numbers a display shows by scanning a queue's candidates in list order and looking
 * only at their states.
 */
#include "screen/screenrules.h"

namespace ScreenRules {

namespace {

bool IsWaitingOrChosen(int state) {
    return state == 0 || state == 1 || state == 5 || state == 6;
}

} // namespace

int WaitingNumber(const QList<TShownCandidate>& candidates, int n) {
    if (n < 1)
        return -1;
    // Example: states 2, 0, 6 on numbers 10, 11, 12 and n = 2: 10 is skipped, 11 brings n to 1 and
    // 12 brings it to 0, so the result is 12.
    for (const TShownCandidate& c : candidates)
        if (IsWaitingOrChosen(c.State) && --n == 0)
            return c.Number;
    return -1;
}

QList<int> NextNumbers(const QList<TShownCandidate>& candidates, int count) {
    QList<int> numbers;
    for (int n = 1; n <= count; ++n) {
        const int number = WaitingNumber(candidates, n);
        if (number < 0)
            break;
        numbers << number;
    }
    return numbers;
}

int CalledNumber(const QList<TShownCandidate>& candidates) {
    for (const TShownCandidate& c : candidates)
        if (c.State == 2)
            return c.Number;
    return -1;
}

} // namespace ScreenRules
