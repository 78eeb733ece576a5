/*
 * Tests the engine's setup tree against the configuration store. The tests build the tree from
 * stored keys and check that defaults run once, and only while the Connect key lacks a
 * ComputerType. They also cover numbering, deleting and renaming child keys, menu captions and
 * capacity, and switching between stand-alone and station. Each test runs with a new TTestEnv and
 * a reset TScriptedPrompt. The helpers read the store directly through TRegistry and RegText, so
 * assertions compare the tree with what the store really holds. Outgoing texts are caught through
 * OperatorSink and EngineSink.
 */
#include "support/testenv.h"
#include "support/testnodes.h"

#include "app/wiring.h"
#include "engine/buttonsnode.h"
#include "engine/connectnode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "engine/stationmessage.h"
#include "store/regtext.h"

#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Exports the whole machine hive below root 0 as backup text, so two states of the store can be
// compared byte for byte.
QByteArray ExportAll() {
    QByteArray text;
    RegText::Export(TConfigStore::Hive(THive::Machine), RootKeyPath(0), {}, text);
    return text;
}

// The false argument opens without creating, so checking a path never adds it; a missing key gives
// an empty list, not an error.
QStringList KeysOf(const QString& relative) {
    TRegistry reg;
    return reg.OpenKey(RootKeyPath(0) + u'\\' + relative, false) ? reg.GetKeyNames()
                                                                 : QStringList();
}

// Each key is created if missing and gets a Name value, e.g. "001" gets "Položka 001". That is the
// caption the tests expect the loaded nodes to show.
void MakeKeys(const QString& container, const QStringList& names) {
    TRegistry reg;
    for (const QString& n : names) {
        reg.OpenKey(RootKeyPath(0) + u'\\' + container + u'\\' + n, true);
        reg.WriteString(u"Name"_s, u"Položka "_s + n);
    }
}

// Direct children only, in the node's own child order.
QStringList Captions(const TSetupNode* node) {
    QStringList list;
    for (const auto& c : node->Children())
        list << c->Caption;
    return list;
}

// Every node below the given ones, one line each: class, caption and key path.
QStringList Dump(const std::vector<std::unique_ptr<TSetupNode>>& nodes) {
    QStringList lines;
    for (const auto& n : nodes) {
        // Written before the recursion, so a parent comes ahead of its children. Two equal dumps
        // therefore mean the same shape and order, not just the same set of nodes.
        lines << n->ClassName() + u'|' + n->Caption + u'|' + n->KeyPath();
        lines += Dump(n->Children());
    }
    return lines;
}

} // namespace

// Qt Test runs each private slot as a case, calling init before it and cleanup after it.
class TestSetupTree : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Env = std::make_unique<TTestEnv>();
        // Clears any answer and recorded questions left by the previous test.
        Prompt = TScriptedPrompt();
    }
    // Drops the environment before the next init creates a new one.
    void cleanup() { Env.reset(); }

    // Two trees start in turn on one store: the first finds it empty and must create the defaults,
    // and the second must find them and leave the store as it was.
    void emptyStoreBuildsTheTreeAndRunsDefaultsOnce() {
        QByteArray afterFirst;
        QStringList nodesAfterFirst;
        {
            TSetupTree tree;
            RegisterSubsystems(tree);
            tree.Ports().SetPrompt(&Prompt);
            QList<QByteArray> delivered;
            // Collects every text sent toward the operators, in order, so the first and last can
            // be checked.
            tree.OperatorSink = [&](const QByteArray& t) { delivered << t; };
            QSignalSpy defaults(&tree, &TSetupTree::DefaultsCreated);
            tree.Start();
            QCOMPARE(defaults.count(), 1);
            // The queue list reaches the operators before they are told to show the windows.
            QVERIFY(delivered.size() >= 2);
            // The first text must start with "*pX" and the very last must be exactly "*pV".
            QVERIFY(delivered.first().startsWith("*pX"));
            QCOMPARE(delivered.last(), QByteArray("*pV"));
            QStringList classes;
            for (const auto& n : tree.TopNodes())
                classes << n->ClassName();
            // The top nodes come in this fixed order.
            QCOMPARE(classes,
                     QStringList({u"TConnectNode"_s, u"TPrintBoxesNode"_s, u"TButtonsNode"_s,
                                  u"TQueuesNode"_s, u"TCamerasNode"_s}));
            QCOMPARE(tree.PrintBoxesNode->MaxChildren, 8);
            QCOMPARE(tree.CamerasNode->MaxChildren, 1);
            QCOMPARE(tree.ConnectNode->Caption, u"Počítač systému Lobrana"_s);
            QCOMPARE(tree.QueuesNode->KeyPath(), RootKeyPath(0) + u"\\Queues"_s);
            QCOMPARE(tree.QueuesNode->MaxChildren, 8);
            QCOMPARE(tree.ButtonsNode->MaxChildren, 8);
            // Start leaves the periodic timer running.
            QVERIFY(tree.Timer().isActive());
            QVERIFY(!tree.ConnectNode->IsEmpty());
            // Both snapshots are taken inside the scope, while the first tree still exists, for
            // comparison after the restart.
            afterFirst = ExportAll();
            nodesAfterFirst = Dump(tree.TopNodes());
        }
        // Closes the hives between the two trees, so the second start has to open the store again.
        TConfigStore::CloseHives();
        {
            // The second start finds its configuration: no defaults run (they would write the
            // same values again, so the store alone would not show it), and the operators are
            // only asked for the state, not told to show their windows.
            TSetupTree tree;
            RegisterSubsystems(tree);
            tree.Ports().SetPrompt(&Prompt);
            QList<QByteArray> delivered;
            tree.OperatorSink = [&](const QByteArray& t) { delivered << t; };
            QSignalSpy defaults(&tree, &TSetupTree::DefaultsCreated);
            tree.Start();
            // The rebuilt tree must match the first one node for node, in class, caption and key
            // path.
            QCOMPARE(Dump(tree.TopNodes()), nodesAfterFirst);
            QVERIFY(!delivered.isEmpty());
            QVERIFY(delivered.first().startsWith("*pX"));
            QCOMPARE(defaults.count(), 0);
            // Unlike the first start, "*pV" must not appear anywhere.
            QVERIFY(!delivered.contains("*pV"));
        }
        // The second start wrote nothing that changed the exported text.
        QCOMPARE(ExportAll(), afterFirst);
    }

    void configurationNameGivesItsOwnTree() {
        {
            TSetupTree tree;
            RegisterSubsystems(tree);
            tree.Ports().SetPrompt(&Prompt);
            tree.Start();
        }
        // Changing the configuration name moves root 0 to a new key that does not exist yet,
        // though the first tree just wrote the old one.
        SetConfigurationName(u"Druhá"_s);
        TRegistry reg;
        QVERIFY(!reg.KeyExists(RootKeyPath(0)));
        {
            TSetupTree tree;
            RegisterSubsystems(tree);
            tree.Ports().SetPrompt(&Prompt);
            QSignalSpy defaults(&tree, &TSetupTree::DefaultsCreated);
            tree.Start();
            QCOMPARE(defaults.count(), 1);
            // The name becomes part of the root path, after "Waiting room ".
            QCOMPARE(tree.ConnectNode->KeyPath(),
                     u"\\Software\\Vantrel\\Waiting room Druhá\\Connect"_s);
        }
        // RootKeyPath(0) now resolves to the new name's root, where the defaults stored a
        // ComputerType.
        QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, false));
        QVERIFY(reg.ValueExists(u"ComputerType"_s));
    }

    // A Connect key holding only a Port value still counts as unconfigured; ComputerType is what
    // decides.
    void connectKeyWithoutComputerTypeIsNotConfigured() {
        TRegistry reg;
        QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true));
        reg.WriteInteger(u"Port"_s, 4097);
        TSetupTree tree;
        RegisterSubsystems(tree);
        tree.Ports().SetPrompt(&Prompt);
        tree.BuildTree();
        QVERIFY(tree.ConnectNode->IsEmpty());
        QVERIFY(tree.NeedsDefaults());
        tree.CreateDefaults();
        QVERIFY(!tree.ConnectNode->IsEmpty());
        // The Port written before the defaults is still 4097, so the defaults did not overwrite
        // it.
        QCOMPARE(reg.ReadInteger(u"Port"_s), 4097);
    }

    // The expected next key is the highest numeric key plus one, in three digits. Gaps are not
    // refilled: 001, 002, 004 gives 005. Deleting the highest frees its number: 004, 005 minus 005
    // gives 005. A non-numeric key is skipped when numbering: 001 and abc gives 002. An empty
    // container starts at 001.
    void numbering_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("next");
        QTest::newRow("gap kept") << QStringList{u"001"_s, u"002"_s, u"004"_s} << QString()
                                  << u"005"_s;
        QTest::newRow("highest deleted")
            << QStringList{u"001"_s, u"002"_s, u"004"_s, u"005"_s} << u"005"_s << u"005"_s;
        QTest::newRow("middle deleted")
            << QStringList{u"001"_s, u"002"_s, u"004"_s} << u"002"_s << u"005"_s;
        QTest::newRow("empty") << QStringList{} << QString() << u"001"_s;
        QTest::newRow("foreign key") << QStringList{u"001"_s, u"abc"_s} << QString() << u"002"_s;
    }
    void numbering() {
        QFETCH(QStringList, existing);
        QFETCH(QString, deleted);
        QFETCH(QString, next);
        MakeKeys(u"Boxes"_s, existing);
        TSetupTree tree;
        tree.Ports().SetPrompt(&Prompt);
        auto* boxes = TSetupNode::Create<TTestBoxesNode>(&tree, nullptr);
        // The child count equals the number of keys, so "abc" is loaded as a child too.
        QCOMPARE(boxes->ChildCount(), existing.size());
        if (!deleted.isEmpty()) {
            // Finds the child by its key name; a row always names a key that exists.
            TSetupNode* victim = nullptr;
            for (const auto& c : boxes->Children())
                if (c->KeyName == deleted)
                    victim = c.get();
            QVERIFY(tree.DeleteExecute(victim));
            // Deleting removes the key from the store, not only the node.
            QVERIFY(!KeysOf(u"Boxes"_s).contains(deleted));
        }
        TSetupNode* added = tree.AddExecute(boxes);
        QVERIFY(added);
        QCOMPARE(added->KeyName, next);
        QCOMPARE(added->Caption, u"Položka "_s + next);
        TRegistry reg;
        QVERIFY(reg.OpenKey(added->KeyPath(), false));
        QCOMPARE(reg.ReadString(u"Name"_s), added->Caption);
        // The new child is appended as the last child.
        QCOMPARE(boxes->Children().back().get(), added);
    }

    void childrenLoadTheirNamesAndValues() {
        // Keys are written out of order to show that children are loaded sorted by key: 001 comes
        // before 002.
        MakeKeys(u"Boxes"_s, {u"002"_s, u"001"_s});
        TRegistry reg;
        reg.OpenKey(RootKeyPath(0) + u"\\Boxes\\002"_s, false);
        reg.WriteInteger(u"Value"_s, 7);
        TSetupTree tree;
        tree.Ports().SetPrompt(&Prompt);
        auto* boxes = TSetupNode::Create<TTestBoxesNode>(&tree, nullptr);
        QCOMPARE(Captions(boxes), QStringList({u"Položka 001"_s, u"Položka 002"_s}));
        // Child(1) is key 002 after sorting, the one holding Value 7.
        auto* second = static_cast<TTestItemNode*>(boxes->Child(1));
        QCOMPARE(second->Value, 7);
        // Each child is loaded exactly once while the container builds.
        QCOMPARE(second->Loads, 1);
        // Key 002 gives number 2, mask 4 and mask text "004"; the container itself has no number
        // (-1) and no key text.
        QCOMPARE(second->Number(), 2);
        QCOMPARE(second->Mask(), 4);
        QCOMPARE(second->MaskText(), u"004"_s);
        QCOMPARE(second->KeyText(), u"002"_s);
        QCOMPARE(boxes->Number(), -1);
        QCOMPARE(boxes->KeyText(), QString());
    }

    void deleteAsksAndDeclineKeepsEverything() {
        MakeKeys(u"Boxes"_s, {u"001"_s});
        // A "Deep" key under 001 shows that deleting takes the whole subtree with it.
        MakeKeys(u"Boxes\\001"_s, {u"Deep"_s});
        TSetupTree tree;
        tree.Ports().SetPrompt(&Prompt);
        auto* boxes = TSetupNode::Create<TTestBoxesNode>(&tree, nullptr);
        // The first delete is declined, and both the tree and the store must stay as they were.
        Prompt.Answer = false;
        QVERIFY(!tree.DeleteExecute(boxes->Child(0)));
        QCOMPARE(Prompt.Asked, QStringList{u"Chcete smazat Položku?"_s});
        QCOMPARE(boxes->ChildCount(), 1);
        QCOMPARE(KeysOf(u"Boxes\\001"_s), QStringList{u"Deep"_s});
        Prompt.Answer = true;
        QVERIFY(tree.DeleteExecute(boxes->Child(0)));
        QCOMPARE(boxes->ChildCount(), 0);
        // After a yes, the Boxes key has no subkeys left, Deep included.
        QCOMPARE(KeysOf(u"Boxes"_s), QStringList());
        QVERIFY(!tree.DeleteExecute(boxes)); // a container without an editor cannot go
    }

    void menuCaptionsAndCapacity() {
        MakeKeys(u"Boxes"_s,
                 {u"001"_s, u"002"_s, u"003"_s, u"004"_s, u"005"_s, u"006"_s, u"007"_s});
        TSetupTree tree;
        RegisterSubsystems(tree);
        tree.Ports().SetPrompt(&Prompt);
        tree.BuildTree();
        // The boxes container is created separately from the registered top nodes built just
        // before.
        auto* boxes = TSetupNode::Create<TTestBoxesNode>(&tree, nullptr);
        TSetupNode* item = boxes->Child(0);
        QCOMPARE(boxes->AddCaption(), u"Přidat Položku"_s);
        QCOMPARE(item->AddCaption(), u"Přidat Položku"_s);
        QCOMPARE(item->DeleteCaption(), u"Odstranit Položku"_s);
        QCOMPARE(boxes->DeleteCaption(), u"Odstranit"_s);
        // Adding on an item adds a sibling under its parent: seven items become eight.
        QVERIFY(tree.AddExecute(item)); // a sibling: the eighth
        // At eight the item can no longer add, and its caption drops the item word.
        QVERIFY(!item->CanAdd());
        QCOMPARE(item->AddCaption(), u"Přidat"_s);
        // Adding on the container is refused as well; the count stays at eight.
        QVERIFY(!tree.AddExecute(boxes));
        QCOMPARE(boxes->ChildCount(), 8);
        // The queues container cannot be deleted, and the Connect node can neither add nor delete.
        QVERIFY(!tree.QueuesNode->CanDelete());
        QCOMPARE(tree.QueuesNode->DeleteCaption(), u"Odstranit"_s);
        QVERIFY(!tree.ConnectNode->CanAdd());
        QVERIFY(!tree.ConnectNode->CanDelete());
    }

    void renameAsksForAFullRefresh() {
        MakeKeys(u"Boxes"_s, {u"001"_s});
        TSetupTree tree;
        tree.Ports().SetPrompt(&Prompt);
        QList<QByteArray> sent;
        tree.EngineSink = [&](const QByteArray& t) { sent << t; };
        auto* boxes = TSetupNode::Create<TTestBoxesNode>(&tree, nullptr);
        // Renaming an item changes its caption and sends one "*pX" toward the engine.
        boxes->Child(0)->Rename(u"Ordinace"_s);
        QCOMPARE(boxes->Child(0)->Caption, u"Ordinace"_s);
        QCOMPARE(sent, QList<QByteArray>{"*pX"});
        boxes->Rename(u"Nic"_s); // not editable: nothing happens
        // The container keeps its caption and sends nothing more.
        QCOMPARE(boxes->Caption, u"Krabice"_s);
        QCOMPARE(sent.size(), 1);
    }

    // Two engines in one process (a server and a station in a test) each reach their own
    // subsystems: a change of the day's state on one reaches its own operator side only.
    void treesKeepTheirOwnPorts() {
        TSetupTree first;
        RegisterSubsystems(first);
        TSetupTree second;
        RegisterSubsystems(second);
        QList<QByteArray> toFirst;
        QList<QByteArray> toSecond;
        first.OperatorSink = [&](const QByteArray& t) { toFirst << t; };
        second.OperatorSink = [&](const QByteArray& t) { toSecond << t; };
        // A state change run locally on the first tree must reach only the first tree's operator
        // side and host.
        first.ExecuteLocally("*pM0");
        QCOMPARE(toFirst, QList<QByteArray>{StationMessage::OpenedState(false)});
        QVERIFY(toSecond.isEmpty());
        // The first host is now closed, while the second host is still open.
        QVERIFY(!first.Ports().Host().Opened());
        QVERIFY(second.Ports().Host().Opened());
    }

    // ComputerType 2 makes this configuration a station.
    void stationKeepsOnlyTheConnectNode() {
        TRegistry reg;
        QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, true));
        reg.WriteInteger(u"ComputerType"_s, 2);
        // A stored queue key should neither be loaded nor removed while the computer is a station.
        MakeKeys(u"Queues"_s, {u"001"_s});
        TSetupTree tree;
        RegisterSubsystems(tree);
        tree.Ports().SetPrompt(&Prompt);
        QSignalSpy defaults(&tree, &TSetupTree::DefaultsCreated);
        QList<QByteArray> sent;
        tree.EngineSink = [&](const QByteArray& t) { sent << t; };
        tree.Start();
        // A station runs no defaults and sends nothing toward the engine.
        QCOMPARE(defaults.count(), 0);
        QCOMPARE(sent, QList<QByteArray>());
        QCOMPARE(int(tree.TopNodes().size()), 1);
        QVERIFY(!tree.QueuesNode);
        // Stand-alone again: the four nodes come back from the store; station again: they go,
        // their keys stay.
        tree.ConnectNode->SetComputerType(0);
        // Switching to type 0 rebuilds the four engine nodes from their stored keys.
        QCOMPARE(int(tree.TopNodes().size()), 5);
        QVERIFY(tree.QueuesNode);
        tree.ConnectNode->SetComputerType(2);
        QCOMPARE(int(tree.TopNodes().size()), 1);
        QVERIFY(!tree.ButtonsNode && !tree.QueuesNode && !tree.CamerasNode);
        // Switching back to a station drops the nodes but leaves the queue key in the store.
        QCOMPARE(KeysOf(u"Queues"_s), QStringList{u"001"_s});
    }

    // Stand-alone with queues and a print box, switched to a station and back: the engine's
    // nodes go with everything below them while their keys stay, and come back from the store
    // as they were.
    void standAloneToStationAndBackRestoresFromTheStore() {
        // The Connect key has no ComputerType, so Start still runs the defaults while the print
        // box key is already there.
        MakeKeys(u"Print Boxes"_s, {u"001"_s});
        TSetupTree tree;
        RegisterSubsystems(tree);
        tree.Ports().SetPrompt(&Prompt);
        tree.Start();
        // The default queues are "K lékaři" and "K sestře".
        QCOMPARE(Captions(tree.QueuesNode), QStringList({u"K lékaři"_s, u"K sestře"_s}));
        const QStringList shape = Dump(tree.TopNodes());
        // Second queue, 002, has a statistics node below it; it is used to check that nested nodes
        // come back too.
        QVERIFY(shape.contains(u"TStatisticsNode|Statistika|"_s + RootKeyPath(0) +
                               u"\\Queues\\002\\Statistics"_s));
        const QByteArray stored = ExportAll();

        tree.ConnectNode->SetComputerType(2);
        // As a station, the single Connect node takes the station caption instead of "Počítač
        // systému Lobrana".
        QCOMPARE(Dump(tree.TopNodes()), QStringList{u"TConnectNode|Stanice systému Lobrana|"_s +
                                                    RootKeyPath(0) + u"\\Connect"_s});
        QVERIFY(!tree.PrintBoxesNode && !tree.ButtonsNode && !tree.QueuesNode && !tree.CamerasNode);
        // Dropping the nodes wrote nothing to the store.
        QCOMPARE(ExportAll(), stored);

        tree.ConnectNode->SetComputerType(0);
        QCOMPARE(Dump(tree.TopNodes()), shape);
        // The nested statistics node comes back under the same key path as before.
        QCOMPARE(tree.QueuesNode->Child(1)->Child(1)->KeyPath(),
                 RootKeyPath(0) + u"\\Queues\\002\\Statistics"_s);
        QCOMPARE(ExportAll(), stored);
    }

    // Another program (lobrana-reg) writes while the defaults are being created: it waits for
    // them instead of making their later writes fail.
    void defaultsAreWholeWhileAnotherProgramWrites() {
        TSetupTree tree;
        RegisterSubsystems(tree);
        tree.Ports().SetPrompt(&Prompt);
        // A second connection to the same hive file plays the other program.
        TConfigStore other(TConfigStore::HiveFileName(THive::Machine));
        // The rival waits only 50 ms for the store before giving up.
        sqlite3_busy_timeout(other.Handle(), 50);
        bool otherWrote = true;
        // This step runs while the defaults are being created. The rival's write must fail,
        // because the defaults hold the store until they are done.
        tree.AddDefaultsStep(-1, [&](TSetupTree& t) {
            QVERIFY(t.ConnectNode->IsEmpty()); // the tree has read the store
            TRegistry rival(other);
            otherWrote = rival.OpenKey(RootKeyPath(0) + u"\\Rival"_s, true) &&
                         rival.WriteInteger(u"Value"_s, 1);
        });
        tree.Start();
        // No failure was reported, so all defaults were written.
        QVERIFY(Prompt.Asked.isEmpty());
        QCOMPARE(KeysOf(u"Queues"_s), QStringList({u"001"_s, u"002"_s}));
        QCOMPARE(KeysOf(u"Buttons"_s).size(), 4);
        TRegistry reg;
        QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Connect"_s, false));
        QCOMPARE(reg.ReadInteger(u"ComputerType"_s, -1), 0);
        QVERIFY(!otherWrote); // it had to wait (here only 50 ms)
        // Once Start returns the store is free, and the same write succeeds.
        TRegistry rival(other);
        QVERIFY(rival.OpenKey(RootKeyPath(0) + u"\\Rival"_s, true));
        QVERIFY(rival.WriteInteger(u"Value"_s, 1));
    }

    // A write that fails while the defaults are created undoes all of them and says so; the
    // tree shows what the store holds, and the next start creates them whole.
    void failedDefaultsAreUndoneAndReported() {
        {
            TSetupTree tree;
            RegisterSubsystems(tree);
            tree.Ports().SetPrompt(&Prompt);
            tree.AddDefaultsStep(1000, [](TSetupTree&) {
                sqlite3* db = TConfigStore::Hive(THive::Machine).Handle();
                // Read-only mode makes the following write fail, as a failing store would. The
                // mode is switched back at once, so only this step is affected.
                sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
                TRegistry reg;
                reg.OpenKey(RootKeyPath(0), true);
                reg.WriteInteger(u"Broken"_s, 1);
                sqlite3_exec(db, "PRAGMA query_only=0", nullptr, nullptr, nullptr);
            });
            QSignalSpy defaults(&tree, &TSetupTree::DefaultsCreated);
            tree.Start();
            QCOMPARE(defaults.count(), 0);
            // The failure is reported to the user through the prompt's Inform.
            QCOMPARE(Prompt.Asked, QStringList{u"Výchozí nastavení se nepodařilo uložit."_s});
            // Nothing from the defaults stays in the store, and the tree reflects the empty store.
            QCOMPARE(KeysOf(u"Queues"_s), QStringList());
            QCOMPARE(KeysOf(u"Buttons"_s), QStringList());
            QVERIFY(tree.ConnectNode->IsEmpty());
            QCOMPARE(tree.QueuesNode->ChildCount(), 0);
            QCOMPARE(tree.ButtonsNode->ChildCount(), 0);
        }
        // A new tree over the same store finds no ComputerType and creates the defaults whole.
        TSetupTree tree;
        RegisterSubsystems(tree);
        tree.Ports().SetPrompt(&Prompt);
        QSignalSpy defaults(&tree, &TSetupTree::DefaultsCreated);
        tree.Start();
        QCOMPARE(defaults.count(), 1);
        QCOMPARE(KeysOf(u"Queues"_s), QStringList({u"001"_s, u"002"_s}));
        QCOMPARE(KeysOf(u"Buttons"_s).size(), 4);
    }

    void timerTicksTopNodesExceptButtons() {
        TSetupTree tree;
        RegisterSubsystems(tree);
        tree.Ports().SetPrompt(&Prompt);
        tree.Start();
        // Three ticks are called directly, so the result does not depend on real time.
        for (int i = 0; i < 3; ++i)
            tree.OnTimer();
        QCOMPARE(tree.ConnectNode->Ticks, 3);
        QCOMPARE(tree.QueuesNode->Ticks, 3);
        QCOMPARE(tree.CamerasNode->Ticks, 3);
        // The buttons node is the one top node the timer skips.
        QCOMPARE(tree.ButtonsNode->Ticks, 0);
        tree.Shutdown();
        // Shutdown stops the timer that Start began.
        QVERIFY(!tree.Timer().isActive());
    }

private:
    // Created in init and reset in cleanup, so each test gets its own environment.
    std::unique_ptr<TTestEnv> Env;
    // Scripted answers and recorded questions; tests set Answer and read Asked.
    TScriptedPrompt Prompt;
};

// QTEST_GUILESS_MAIN runs all slots under a QCoreApplication, without GUI support.
QTEST_GUILESS_MAIN(TestSetupTree)
#include "tst_setuptree.moc"
