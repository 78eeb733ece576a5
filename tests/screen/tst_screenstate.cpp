// What the screens show, computed from the engine's own broadcasts: the display rules for the
// next numbers, the calls in order with their sequence numbers, the queue filter, and what
// never leaves the server.

#include "commands/commandfixture.h"

#include "engine/stationmessage.h"
#include "screen/screenrules.h"
#include "screen/screenstate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;
using ScreenRules::TShownCandidate;

Q_DECLARE_METATYPE(QList<TShownCandidate>)

namespace {

QJsonObject Json(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

QJsonObject QueueOf(const QJsonObject& state, const QString& id) {
    for (const QJsonValue& q : state[u"queues"_s].toArray())
        if (q[u"id"_s].toString() == id)
            return q.toObject();
    return {};
}

QList<int> Ints(const QJsonValue& array) {
    QList<int> list;
    for (const QJsonValue& v : array.toArray())
        list << v.toInt();
    return list;
}

// The engine's state read back from the text of its station messages, the way a station reads
// it: the screen must show the same from it as from the typed updates.
TStateUpdate UpdateOfText(const QByteArray& text) {
    using namespace StationMessage;
    // The record fields a screen reads, and the queue state's open byte.
    constexpr int NumberOffset = 0;
    constexpr int CallCountOffset = 18;
    constexpr int StateOffset = 46;
    constexpr int OpenOffset = 42;
    TStateUpdate update;
    const QList<TStateMessage> messages = ReadStateMessages(text);
    for (const TStateMessage& m : messages) {
        switch (m.Letter) {
        case 'X':
            update.FullList = true;
            break;
        case 'F':
            update.Names.append({m.Id, m.Text});
            break;
        case 'K':
            update.Open.append({m.Id, m.Body.size() > OpenOffset && m.Body[OpenOffset] != 0});
            break;
        case 'M':
            update.RoomOpen = m.Value == 1;
            break;
        case 'C': {
            const TCandidateList list = FindCandidateList(messages, m.Id);
            if (!list.Present)
                break;
            TStateUpdate::TCandidateList& shown = update.Lists.emplace_back();
            shown.Mask = m.Id;
            for (const QByteArray& r : list.Records) {
                const char* d = r.constData();
                shown.Candidates.append({qFromLittleEndian<qint32>(d + NumberOffset),
                                         quint8(d[StateOffset]),
                                         qFromLittleEndian<qint32>(d + CallCountOffset)});
            }
            break;
        }
        default:
            break;
        }
    }
    return update;
}

} // namespace

class TestScreenState : public QObject {
    Q_OBJECT

    // Everything the engine distributed since the last call, fed to the screen.
    TScreenState::TChange FeedAll() {
        TScreenState::TChange all;
        for (const QByteArray& text : F->Ports.Texts) {
            const TScreenState::TChange c = State.Apply(UpdateOfText(text));
            all.Shown = all.Shown || c.Shown;
            all.Calls += c.Calls;
            all.Unlisted = c.Unlisted;
        }
        F->Clear();
        return all;
    }
    void Run(const QByteArray& text) { QCOMPARE(EngineCommands::ExecuteText(*F->Tree, text), 0); }
    QJsonObject Shown(int filter = 0) { return Json(State.StateJson(filter, 0, 15000)); }

private slots:
    void init() {
        F = std::make_unique<TCommandFixture>();
        F->Start();
        F->Defaults();
        F->Clear();
        State = TScreenState();
    }
    void cleanup() { F.reset(); }

    void rowRules_data() {
        QTest::addColumn<QList<TShownCandidate>>("candidates");
        QTest::addColumn<int>("called");
        QTest::addColumn<QList<int>>("next");
        QTest::newRow("empty") << QList<TShownCandidate>{} << -1 << QList<int>{};
        // Called, done and served candidates are passed over; chosen ones come first.
        // A fourth waiting candidate is no row's business.
        QTest::newRow("mixed") << QList<TShownCandidate>{{100, 8}, {101, 2}, {102, 1}, {103, 7},
                                                         {104, 0}, {105, 4}, {106, 5}, {107, 6}}
                               << 101 << QList<int>{102, 104, 106};
        QTest::newRow("two waiting")
            << QList<TShownCandidate>{{5, 3}, {6, 0}, {7, 6}} << -1 << QList<int>{6, 7};
        QTest::newRow("first call wins")
            << QList<TShownCandidate>{{9, 2}, {10, 2}, {11, 0}} << 9 << QList<int>{11};
    }
    void rowRules() {
        QFETCH(QList<TShownCandidate>, candidates);
        QFETCH(int, called);
        QFETCH(QList<int>, next);
        QCOMPARE(ScreenRules::CalledNumber(candidates), called);
        QCOMPARE(ScreenRules::NextNumbers(candidates), next);
        QCOMPARE(ScreenRules::WaitingNumber(candidates, 0), -1);
        for (int n = 1; n <= next.size(); ++n)
            QCOMPARE(ScreenRules::WaitingNumber(candidates, n), next[n - 1]);
    }

    void filter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("filter");
        QTest::newRow("two queues") << u"002,004"_s << 6;
        QTest::newRow("blanks") << u" 256 , 002"_s << 258;
        QTest::newRow("nothing") << u""_s << 0;
        QTest::newRow("no mask") << u"003,1024,-2,abc,0x4"_s << 0;
        QTest::newRow("bad and good") << u"x,008"_s << 8;
    }
    void filter() {
        QFETCH(QString, text);
        QFETCH(int, filter);
        QCOMPARE(TScreenState::ParseFilter(text), filter);
    }

    // The screen learns the queues from the full list, asks for their candidates, and then
    // shows the called number and the next ones as the display rows would.
    void followsTheEngine() {
        Run("*pX");
        TScreenState::TChange change = FeedAll();
        QCOMPARE(change.Unlisted, (QList<int>{2, 4}));
        for (int i = 0; i < 3; ++i)
            Run("*pN000");
        Run("*pR002");
        Run("*pR004");
        change = FeedAll();
        QVERIFY(change.Unlisted.isEmpty());
        QVERIFY(change.Calls.isEmpty());
        QCOMPARE(QueueOf(Shown(), u"002"_s)[u"next"_s], QJsonValue(QJsonArray{100, 101, 102}));
        QVERIFY(QueueOf(Shown(), u"002"_s)[u"called"_s].isNull());

        Run("*pD002");
        F->Tick();
        change = FeedAll();
        QCOMPARE(change.Calls.size(), 1);
        QCOMPARE(change.Calls[0].Number, 100);
        QCOMPARE(change.Calls[0].Seq, 1);
        QCOMPARE(change.Calls[0].Name, u"Fronta 1"_s);
        const QJsonObject q = QueueOf(Shown(), u"002"_s);
        QCOMPARE(q[u"called"_s].toInt(), 100);
        QCOMPARE(Ints(q[u"next"_s]), (QList<int>{101, 102}));
        QCOMPARE(Shown()[u"recent"_s].toArray().size(), 1);

        // The call ends without a new one: nothing is announced, the number goes.
        F->Tick(601);
        change = FeedAll();
        QVERIFY(change.Calls.isEmpty());
        QVERIFY(QueueOf(Shown(), u"002"_s)[u"called"_s].isNull());

        // A candidate who did not come and is called again is a new call of the same number.
        Run("*pN001*pD004");
        F->Tick();
        F->Tick(601);
        Run("*pO004*pD004");
        F->Tick();
        change = FeedAll();
        QCOMPARE(change.Calls.size(), 2);
        QCOMPARE(change.Calls[0].Number, 10);
        QCOMPARE(change.Calls[1].Number, 10);
        QCOMPARE(change.Calls[1].Seq, 3);
    }

    // The screen follows the engine's typed state as it would follow the station messages that
    // carry it: step by step through presses, calls, a call's end, a queue closed, the waiting
    // room closed and opened, a patient called again and a renamed list, both show the same and
    // announce the same calls.
    void typedStateAsTheMessages() {
        TScreenState typed;
        const auto picture = [](const TScreenState& state) {
            QJsonObject shown = Json(state.StateJson(0, 0, 15000));
            shown.remove(u"instance"_s);
            return shown;
        };
        const QList<std::pair<QByteArray, int>> steps = {
            {"*pX", 0},
            {"*pN000*pN000*pN001", 0},
            {"*pR002*pR004", 0},
            {"*pD002", 2},
            {"", 601},
            {"*pQ002C", 0},
            {"*pM0", 0},
            {"*pM1", 0},
            {"*pQ002O*pD002", 2},
            {"*pO002*pD002", 2},
            {"*pD004", 2},
            {"*pX", 0},
        };
        int calls = 0;
        for (const auto& [commands, ticks] : steps) {
            if (!commands.isEmpty())
                Run(commands);
            F->Tick(ticks);
            QByteArrayList fromText;
            QByteArrayList fromTyped;
            for (const QByteArray& text : F->Ports.Texts)
                for (const TScreenState::TCall& c : State.Apply(UpdateOfText(text)).Calls)
                    fromText << TScreenState::CallJson(c, false);
            for (const TStateUpdate& update : F->Ports.Updates)
                for (const TScreenState::TCall& c : typed.Apply(update).Calls)
                    fromTyped << TScreenState::CallJson(c, false);
            F->Clear();
            QCOMPARE(fromTyped, fromText);
            QCOMPARE(picture(typed), picture(State));
            calls += int(fromText.size());
        }
        QVERIFY(calls >= 3); // the steps did call
        QCOMPARE(typed.Opened(), true);
        QCOMPARE(typed.Queues().size(), 2);
    }

    // Calls of two queues made together come out in order, and a screen that names the last
    // call it saw gets exactly those after it, for its queues.
    void callsInOrderAndReplay() {
        Run("*pX*pN000*pN001*pR002*pR004");
        FeedAll();
        Run("*pD002");
        Run("*pD004");
        F->Tick(2);
        const TScreenState::TChange change = FeedAll();
        QCOMPARE(change.Calls.size(), 2);
        QCOMPARE(change.Calls[0].Mask, 2);
        QCOMPARE(change.Calls[1].Mask, 4);
        QCOMPARE(change.Calls[1].Seq, change.Calls[0].Seq + 1);
        QCOMPARE(State.CallsAfter(0, 0).size(), 2);
        QCOMPARE(State.CallsAfter(1, 0).size(), 1);
        QCOMPARE(State.CallsAfter(1, 0)[0].Mask, 4);
        QCOMPARE(State.CallsAfter(0, 4).size(), 1);
        QCOMPARE(State.CallsAfter(2, 0).size(), 0);
        // The filtered picture holds only its queue, and only its calls.
        const QJsonObject only = Shown(4);
        QCOMPARE(only[u"queues"_s].toArray().size(), 1);
        QCOMPARE(only[u"recent"_s].toArray().size(), 1);
        QCOMPARE(only[u"recent"_s].toArray()[0][u"queue"_s].toString(), u"004"_s);
    }

    // Notes, reasons, photos and times stay on the server; the waiting room's state is shown.
    void privacyAndOpenState() {
        Run("*pX*pN000*pR002");
        Run(StationMessage::SetNote(2, 100, u"Tajná poznámka"_s));
        Run("*pD002");
        F->Tick();
        Run("*pM0");
        const TScreenState::TChange change = FeedAll();
        QCOMPARE(change.Calls.size(), 1);
        const QByteArray shown =
            State.StateJson(0, 0, 0) + TScreenState::CallJson(change.Calls[0], false);
        QVERIFY(!shown.contains("Tajn"));
        QVERIFY(!shown.contains("ručně"));
        QCOMPARE(Shown()[u"open"_s].toBool(), false);
        const QStringList keys = QueueOf(Shown(), u"002"_s).keys();
        QCOMPARE(keys, (QStringList{u"called"_s, u"id"_s, u"name"_s, u"next"_s, u"open"_s}));
        Run("*pQ002C");
        FeedAll();
        QCOMPARE(QueueOf(Shown(), u"002"_s)[u"open"_s].toBool(), false);
    }

    // Only the latest calls are kept, and a screen too long away gets what is kept.
    void keptCallsAreBounded() {
        Run("*pX*pR002");
        FeedAll();
        F->Queues->Invitation = 1;
        for (int i = 0; i < TScreenState::KeptCalls + 20; ++i) {
            Run("*pN000*pD002");
            F->Tick(3);
        }
        FeedAll();
        QCOMPARE(State.LastSeq(), TScreenState::KeptCalls + 20);
        const QList<TScreenState::TCall> kept = State.CallsAfter(3, 0);
        QCOMPARE(kept.size(), TScreenState::KeptCalls);
        QCOMPARE(kept.first().Seq, 21);
        QCOMPARE(Shown()[u"recent"_s].toArray().size(), 5);
    }

private:
    std::unique_ptr<TCommandFixture> F;
    TScreenState State;
};

QTEST_GUILESS_MAIN(TestScreenState)
#include "tst_screenstate.moc"
