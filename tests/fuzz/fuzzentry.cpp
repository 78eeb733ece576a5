/*
 * Fuzz entry for the engine's command path. One engine is built per process with eight queues and
 * two buttons, and it keeps its state from one input to the next. Each input is first cut into
 * commands, and every piece must be whole and accounted for. The input is then executed, followed
 * by three timer ticks. Finally both the raw input and a full broadcast are read back as operator
 * state messages. Any question to the user aborts the run.
 */
#include "fuzzentry.h"

#include "engine/buttonsnode.h"
#include "engine/callingcycle.h"
#include "engine/commands.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "engine/userprompt.h"
#include "store/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

using namespace Qt::StringLiterals;
using namespace StationMessage;

namespace {

// A server never asks anything: any question is a failure.
class TNoDialogs final : public IUserPrompt {
public:
    // Aborting turns any dialog into a crash that the fuzzer reports.
    bool Confirm(const QString&) override { std::abort(); }
    void Inform(const QString&) override { std::abort(); }
};

struct TEngine {
    TEngine() {
        // Static, because QCoreApplication keeps references to argc and argv for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "lobrana-fuzz";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            App = new QCoreApplication(argc, argv);
        // Data files are written after every change: keep them in memory when possible.
        const QString base = QDir(u"/dev/shm"_s).exists() ? u"/dev/shm"_s : QDir::tempPath();
        // A fresh temporary directory; the home and config paths below are pointed into it.
        Dir = new QTemporaryDir(base + u"/lobrana-fuzz-XXXXXX"_s);
        qputenv("LOBRANA_HOME", Dir->filePath(u"home"_s).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", Dir->filePath(u"config"_s).toLocal8Bit());
        QDir().mkpath(Dir->filePath(u"home"_s));
        Tree = new TSetupTree;
        Tree->Ports().SetPrompt(&Prompt);
        Tree->BuildTree();
        // With the timer stopped, ticks come only from the explicit OnTimer calls.
        Tree->Timer().stop();
        for (int n = 1; n <= 8; ++n)
            Tree->QueuesNode->CreateQueue(n, u"Fronta %1"_s.arg(n), 100, 999, 5, 3);
        Tree->ButtonsNode->CreateButton(u"Lékař"_s, 0, 1, 1);
        Tree->ButtonsNode->CreateButton(u"Akutní ošetř."_s, 3, 3, 2);
        TSetupTree* tree = Tree;
        // Each broadcast is composed for real, and its size is added to Sink so the result is
        // used.
        Tree->QueuesNode->BroadcastHandler = [tree](int mask, int flags) {
            Sink += EngineCommands::ComposeBroadcast(*tree, mask, flags).size();
        };
    }
    QCoreApplication* App = nullptr;
    QTemporaryDir* Dir = nullptr;
    TSetupTree* Tree = nullptr;
    TNoDialogs Prompt;
    static inline qsizetype Sink = 0;
};

TEngine& Engine() {
    // Created once and never deleted, so queues and candidates carry over between inputs.
    static TEngine* engine = new TEngine;
    return *engine;
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

int LobranaFuzzOne(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    TEngine& engine = Engine();

    // The cutter: every piece is one whole command, and pieces never overlap.
    int malformed = 0;
    const QList<QByteArray> commands = CutCommands(text, &malformed);
    qsizetype total = 0;
    for (const QByteArray& c : commands) {
        Check(CommandLength(c.constData(), c.size()) == c.size());
        Check(ReadCommand(c).has_value());
        total += c.size();
    }
    Check(total <= text.size());
    // If the pieces do not cover the whole text, at least one malformed part must have been
    // counted.
    Check(malformed >= 0 && (total == text.size() || malformed > 0));

    // The interpreter, then a few ticks of the calling cycle and a full broadcast. Queues are
    // kept short so that every input stays quick.
    for (TQueueNode* q : engine.Tree->QueuesNode->Queues())
        if (q->Candidates.size() > 40)
            q->EmptyQueue();
    EngineCommands::ExecuteText(*engine.Tree, text);
    for (int i = 0; i < 3; ++i)
        engine.Tree->OnTimer();

    // The operator-side reader, and reading back what the engine builds.
    for (const QByteArray& t : {text, EngineCommands::ComposeBroadcast(*engine.Tree, 510, 15)}) {
        int bad = 0;
        const QList<TStateMessage> messages = ReadStateMessages(t, &bad);
        for (const TStateMessage& m : messages) {
            if (m.Letter == 'K') {
                Check(m.Body.size() == QueueStateSize);
                ReadQueueState(m.Body.constData());
            }
            if (m.Letter == 'R')
                Check(m.Body.size() == RecordSize);
        }
        for (int mask = 2; mask <= 256; mask *= 2)
            FindCandidateList(messages, mask);
        // Only the engine's own broadcast must read without bad messages; the raw input may hold
        // anything.
        if (t.constData() != text.constData())
            Check(bad == 0);
    }
    return 0;
}
