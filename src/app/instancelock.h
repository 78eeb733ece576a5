#pragma once

#include <QLockFile>
#include <QString>

// One engine per program folder and configuration: a lock file in the program folder, held
// for the program's life, by the desktop program and by the headless one alike. A program that
// ended, however it ended, holds it no more.
class TInstanceLock {
public:
    explicit TInstanceLock(const QString& configuration);

    // Takes the lock, waiting up to waitMs for a program that is ending. False when another
    // program holds it; Refusal then says which.
    bool Acquire(int waitMs = EndingWaitMs);
    QString Refusal() const;
    QString FileName() const { return Path; }

    // How long a start waits for an ending program (its shut-down takes about 2 s).
    static constexpr int EndingWaitMs = 6000;

private:
    QString Configuration;
    QString Path;
    QLockFile Lock;
};
