#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Replaces a file so that a reader, even after a crash or a power cut, finds either the old
// or the new complete contents: the bytes go to "<path>.tmp" in the same folder, are flushed
// to disk, and the temporary file is renamed over the old one; then the folder is flushed so
// that the rename itself lasts. Writes still queued are done first, so this one lands last.
// False (and the old file untouched) on any error.
bool WriteFileDurably(const QString& path, const QByteArray& bytes);

// What became of a queued write: 0 when it landed, else the error number (errno) of the failure.
using TWriteDone = std::function<void(int error)>;

// The same from the program's writer thread, so that the caller does not wait for the disk:
// the write is queued and done soon after. Writes of one path are done in the order given (a
// newer one still waiting replaces the older, and then answers for both). An urgent write goes
// ahead of every write that is not urgent. done, when given, is run on the main thread after
// the write (see DeliverDurableWriteResults). A path that starts or stops failing is logged
// once.
void WriteFileDurablyLater(const QString& path, const QByteArray& bytes, TWriteDone done = {},
                           bool urgent = false);
// Runs job on the program's writer thread: after the urgent writes queued so far, ahead of the
// others; jobs run in the order given. For another store's disk work (the history) that must
// not keep the main thread waiting. FlushDurableWrites waits for the jobs too.
void RunOnWriterThread(std::function<void()> job);
// Waits until every queued write is done. Whoever reads, moves or removes a file that may have
// writes queued calls it first (ReadWholeFile does); the program's end waits for them too.
void FlushDurableWrites();
// Runs the done functions of the writes finished so far, on the calling thread (the main
// thread). The event loop runs them by itself soon after each write; the engine's tick does it
// too.
void DeliverDurableWriteResults();
// Both: every queued write done and answered (tests, the program's end).
void FinishDurableWrites();

// The whole file, or an empty array with ok false when it cannot be read. Queued writes are
// done first.
QByteArray ReadWholeFile(const QString& path, bool* ok = nullptr);
