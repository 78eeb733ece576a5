/*
 * Drives the setup window over a new store for each test. init first starts a throwaway tree so
 * the store is already configured, then builds the tree under test with its subsystems, editor
 * pages and a scripted prompt, opens the window on it and hangs a model tester on its tree model.
 * Each test selects nodes, fills fields on the shown page and clicks "Ulož", then checks the
 * header, the visited list, the stored registry values and the questions put to the prompt. Frames
 * the tree sends toward the engine are gathered in Sent, and cleanup tears everything down in
 * reverse order of creation.
 */
#include "support/testenv.h"
#include "support/testnodes.h"

#include "app/wiring.h"
#include "engine/connectnode.h"
#include "engine/editors/formsetup.h"
#include "engine/editors/setupconnect.h"
#include "engine/editors/setupframe.h"
#include "engine/editors/setuptreemodel.h"
#include "engine/queuesnode.h"
#include "engine/stationmessage.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// Keeps a picture of the window under the build's artefacts.
bool SaveArtifact(QWidget* window, const QString& name) {
    // LOBRANA_BUILD_DIR picks the folder; when it is unset or empty, the system's temporary folder
    // is used, so a picture is still kept.
    QString dir = QString::fromLocal8Bit(qgetenv("LOBRANA_BUILD_DIR"));
    if (dir.isEmpty())
        dir = QDir::tempPath();
    // The result of mkpath is not checked; a folder that cannot be made shows up only as a failed
    // save below.
    QDir().mkpath(dir + u"/artifacts"_s);
    // Returns whether the grab was written as a PNG file; the screenshot test checks this, while
    // the allowed-stations case ignores it.
    return window->grab().save(dir + u"/artifacts/"_s + name + u".png"_s);
}

// Gets a free loopback port by listening on port 0 and reading back the port the system chose. The
// probe server is destroyed on return, so the port is only likely to be still free when the test
// binds it.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestFormSetup : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test, so each test starts from a new environment, an empty Sent and the
    // connect node selected.
    void init() {
        Env = std::make_unique<TTestEnv>();
        // Clears the questions recorded and the answer set by the previous test.
        Prompt = TScriptedPrompt();
        {
            // A configured store: the first run, which opens on the print box, is behind us.
            TSetupTree first;
            RegisterSubsystems(first);
            first.Ports().SetPrompt(&Prompt);
            // Start on this throwaway tree stores the first-run settings; the tree is destroyed at
            // the closing brace, before the tree under test is built.
            first.Start();
        }
        Tree = std::make_unique<TSetupTree>();
        RegisterSubsystems(*Tree);
        Tree->Ports().SetPrompt(&Prompt);
        RegisterEditorPages();
        // Every frame the tree sends toward the engine is appended to Sent; the rename test looks
        // there for "*pX".
        Tree->EngineSink = [this](const QByteArray& t) { Sent << t; };
        Form = std::make_unique<TFormSetup>(Tree.get());
        // The tester is attached before Loaded, so the model's signals during loading are checked
        // too; any inconsistency fails the current test through QtTest.
        Tester = std::make_unique<QAbstractItemModelTester>(
            Form->Model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Form->Loaded();
        // Created with no parent after the window has loaded; the tests add numbered items under
        // it and use it as a node that has no page.
        Boxes = TSetupNode::Create<TTestBoxesNode>(Tree.get(), nullptr);
    }
    // Order matters: the tester goes before the window whose model it watches, the window before
    // the tree it shows, and the environment last.
    void cleanup() {
        Tester.reset();
        Form.reset();
        Tree.reset();
        Sent.clear();
        Env.reset();
    }

    // The window opens on the connect node, with a title beginning "Nastavení 1."; selecting
    // Boxes, which has no page, blanks the header to a single space, hides "Ulož" and leaves no
    // editor.
    void startsOnTheConnectNode() {
        QVERIFY(Form->windowTitle().startsWith(u"Nastavení 1."_s));
        QCOMPARE(Form->SelectedNode(), static_cast<TSetupNode*>(Tree->ConnectNode));
        QCOMPARE(Form->Zahlavi->text(), u" Nastavení propojení počítačů"_s);
        QVERIFY(!Form->SaveBtn->isHidden());
        QCOMPARE(Form->Model->rowCount(), int(Tree->TopNodes().size()));
        Form->SelectNode(Boxes);
        QCOMPARE(Form->Zahlavi->text(), u" "_s);
        QVERIFY(Form->SaveBtn->isHidden());
        QVERIFY(!Form->Editor);
    }

    // The header, "Ulož" and the visited list follow the selected node: a page shows its header
    // and "Ulož"; a node that is not editable shows neither and leaves no other node's name in
    // the visited list.
    void headerAndSaveFollowTheNode() {
        // One step of the walk: the node to select, the header expected, and the text expected in
        // the visited list, where an empty Visited means the list shows nothing.
        struct TCase {
            const char* What;
            TSetupNode* Node;
            QString Header;
            QString Visited;
        };
        // Adds the single numbered item that the last case selects as Boxes->Child(0).
        Tree->AddExecute(Boxes);
        TSetupNode* queue = Tree->QueuesNode->Child(0);
        const QList<TCase> cases{
            {"queue page", queue, u" Nastavení fronty"_s, queue->Caption},
            {"queues page", Tree->QueuesNode, u" Nastavení front"_s, Tree->QueuesNode->Caption},
            {"back to a page", queue, u" Nastavení fronty"_s, queue->Caption},
            {"not editable", Tree->PrintBoxesNode, u" "_s, QString()},
            {"not editable either", Boxes, u" "_s, QString()},
            {"connect page", Tree->ConnectNode, u" Nastavení propojení počítačů"_s,
             Tree->ConnectNode->Caption},
            {"numbered item", Boxes->Child(0), u" Nastavení položky"_s, Boxes->Child(0)->Caption},
        };
        // The cases run in order on one window, so each one starts from the previous selection;
        // "back to a page" revisits the queue after another page.
        for (const TCase& c : cases) {
            Form->SelectNode(c.Node);
            // A header of a single space marks a node with no page; that decides whether "Ulož"
            // and an editor are expected.
            const bool page = c.Header != u" "_s;
            QCOMPARE(Form->SelectedNode(), c.Node);
            QVERIFY2(Form->Zahlavi->text() == c.Header, c.What);
            QVERIFY2(Form->ComboBox->currentText() == c.Visited, c.What);
            QVERIFY2(!Form->SaveBtn->isHidden() == page, c.What);
            QVERIFY2(bool(Form->Editor) == page, c.What);
        }
    }

    void connectPageShowsRefusedMessages() {
        auto* page = qobject_cast<TSetupConnect*>(Form->Editor);
        QVERIFY(page);
        // Nothing refused yet in this program: no row for it.
        QVERIFY(page->Malformed->isHidden());
        QVERIFY(page->MalformedLabel->isHidden());
        // After these two inputs and a Refresh, the page shows 2 in its refused-messages row;
        // before them, both the label and the number are hidden.
        StationMessage::CutCommands("*pZ*pD002");
        StationMessage::ReadStateMessages("*pK0");
        page->Refresh();
        QCOMPARE(page->MalformedLabel->text(), u"Chybné zprávy:"_s);
        QCOMPARE(page->Malformed->text(), u"2"_s);
        QVERIFY(!page->Malformed->isHidden());
    }

    // The panels follow the chosen type: none for the only computer, the port for a server,
    // the port and the server's address for a station; the counters wait for a refresh.
    void connectPanelsFollowTheType() {
        auto* page = qobject_cast<TSetupConnect*>(Form->Editor);
        QVERIFY(page);
        QVERIFY(page->PanelTCPIP->isHidden());
        QVERIFY(page->PanelData->isHidden());
        const struct {
            int Type;
            bool Network, Address;
        } cases[] = {{1, true, false}, {2, true, true}, {0, false, false}, {2, true, true}};
        for (const auto& c : cases) {
            page->Types[c.Type]->click();
            QCOMPARE(!page->PanelTCPIP->isHidden(), c.Network);
            QCOMPARE(!page->PanelAddress->isHidden(), c.Address);
            // The counters panel stays hidden on a click; only a timer refresh shows it.
            QVERIFY(page->PanelData->isHidden());
        }
    }

    // A server's page is refreshed every second (10 ticks): with three stations it shows
    // "Připojeno:3" in green and the counters.
    void serverPageRefreshesEverySecond() {
        auto* page = qobject_cast<TSetupConnect*>(Form->Editor);
        QVERIFY(page);
        const quint16 port = FreePort();
        // Saving as a server on a free port starts listening, so LinkState must read ServerRunning
        // right after the click.
        page->Types[1]->click();
        page->Port->setText(QString::number(port));
        QTest::mouseClick(Form->SaveBtn, Qt::LeftButton);
        TConnectNode* node = Tree->ConnectNode;
        QCOMPARE(node->LinkState, int(TConnectNode::ServerRunning));
        Tree->Timer().stop(); // the test ticks
        // Three loopback clients connect; QTRY_COMPARE spins the event loop until the server has
        // counted all three.
        QTcpSocket stations[3];
        for (QTcpSocket& s : stations)
            s.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(node->StationCount(), 3);
        node->SentCount = 7;
        node->ReceivedCount = 5;
        // Calls OnTimer until (Ticks + 1) % 10 is 0, for example stopping at Ticks 9 or 19, so the
        // next call is the one that refreshes the page.
        while ((node->Ticks + 1) % 10 != 0)
            Tree->OnTimer();
        // One tick before the refresh, the counters are still hidden and show 0, even though
        // SentCount is already 7.
        QVERIFY(page->PanelData->isHidden());
        QCOMPARE(page->Sent->text(), u"0"_s);
        // This tick refreshes the page: the panel appears, the state shows three stations in
        // green, and the counters take the values set above.
        Tree->OnTimer();
        QVERIFY(!page->PanelData->isHidden());
        QCOMPARE(page->State->text(), u"Připojeno:3"_s);
        QVERIFY(page->State->styleSheet().contains(QColor(0, 140, 0).name()));
        QCOMPARE(page->Sent->text(), u"7"_s);
        QCOMPARE(page->Received->text(), u"5"_s);
        QVERIFY(!page->Sent->isHidden() && !page->KeepAlive->isHidden());
        QVERIFY(page->Errors->isHidden()); // none so far
    }

    // A port that cannot work is refused with a message, and nothing of the page is saved.
    void portOutOfRangeIsNotSaved_data() {
        // Each row gives the text typed as the port and whether it is saved. The refused rows are
        // 0, one above 65535, a number too long for an int, a negative sign, and no digits; 65535
        // is the highest value accepted.
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("saved");
        QTest::newRow("zero") << u"0"_s << false;
        QTest::newRow("above 65535") << u"65536"_s << false;
        QTest::newRow("too long a number") << u"99999999999"_s << false;
        QTest::newRow("negative") << u"-5"_s << false;
        QTest::newRow("no digits") << u"port"_s << false;
        QTest::newRow("highest") << u"65535"_s << true;
        QTest::newRow("usual") << u"5000"_s << true;
    }
    void portOutOfRangeIsNotSaved() {
        QFETCH(QString, port);
        QFETCH(bool, saved);
        auto* page = qobject_cast<TSetupConnect*>(Form->Editor);
        QVERIFY(page);
        page->Port->setText(port);
        // An address is typed as well, so a refusal can be seen to drop the whole page and not
        // only the port.
        page->IPAddress->setText(u"10.0.0.9"_s);
        QTest::mouseClick(Form->SaveBtn, Qt::LeftButton);
        TRegistry reg;
        QVERIFY(Tree->ConnectNode->OpenKey(reg));
        if (saved) {
            QVERIFY(Prompt.Asked.isEmpty());
            QCOMPARE(reg.ReadInteger(u"Port"_s), port.toInt());
            QCOMPARE(Tree->ConnectNode->Port, port.toInt());
            QCOMPARE(reg.ReadString(u"IPAddress"_s), u"10.0.0.9"_s);
        } else {
            // A refusal asks exactly this one question, writes neither value, and keeps the node's
            // port at 4097, the value it had before the click.
            QCOMPARE(
                Prompt.Asked,
                QStringList{u"Port musí být číslo od 1 do 65535. Nastavení nebylo uloženo."_s});
            QVERIFY(!reg.ValueExists(u"Port"_s));
            QVERIFY(!reg.ValueExists(u"IPAddress"_s));
            QCOMPARE(Tree->ConnectNode->Port, 4097);
            QCOMPARE(page->Port->text(), port); // left for correction
        }
    }

    // The stations a server lets in are set on the page: shown for a server only, applied to
    // the next connection at once.
    void allowedStationsApplyAtOnce() {
        auto* page = qobject_cast<TSetupConnect*>(Form->Editor);
        QVERIFY(page);
        // The panel is hidden for the starting type and for a station (2), and is shown only after
        // choosing a server (1).
        QVERIFY(page->PanelAllowed->isHidden());
        page->Types[2]->click();
        QVERIFY(page->PanelAllowed->isHidden());
        page->Types[1]->click();
        QVERIFY(!page->PanelAllowed->isHidden());
        QVERIFY(page->AllowedError->isHidden());
        const quint16 port = FreePort();
        page->Port->setText(QString::number(port));
        // The spaces around the list are deliberate: the stored text must come back trimmed.
        page->AllowedStations->setText(u" 10.0.0.5, 192.168.7.0/24 "_s);
        QTest::mouseClick(Form->SaveBtn, Qt::LeftButton);
        QVERIFY(Prompt.Asked.isEmpty());
        TRegistry reg;
        QVERIFY(Tree->ConnectNode->OpenKey(reg));
        QCOMPARE(reg.ReadString(u"AllowedStations"_s), u"10.0.0.5, 192.168.7.0/24"_s);
        QCOMPARE(Tree->ConnectNode->LinkState, int(TConnectNode::ServerRunning));
        // This computer is not on the list: its connection is dropped.
        QTcpSocket refused;
        refused.connectToHost(QHostAddress::LocalHost, port);
        // The connection must first be accepted; the drop follows only after that, so the node
        // never counts it.
        QVERIFY(refused.waitForConnected(5000));
        QTRY_COMPARE(refused.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(Tree->ConnectNode->StationCount(), 0);
        // Empty: loopback and the private ranges again.
        page->AllowedStations->clear();
        // Saving the empty list applies at once: the next loopback client is counted and stays
        // connected.
        QTest::mouseClick(Form->SaveBtn, Qt::LeftButton);
        QTcpSocket allowed;
        allowed.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(Tree->ConnectNode->StationCount(), 1);
        QCOMPARE(allowed.state(), QAbstractSocket::ConnectedState);
        // The page shows what is stored.
        reg.WriteString(u"AllowedStations"_s, u"10.1.0.0/16"_s);
        Form->SelectNode(Tree->QueuesNode);
        Form->SelectNode(Tree->ConnectNode);
        // Form->Editor is read again after reselecting, rather than reusing the pointer taken
        // earlier.
        page = qobject_cast<TSetupConnect*>(Form->Editor);
        QVERIFY(page);
        QCOMPARE(page->AllowedStations->text(), u"10.1.0.0/16"_s);
    }

    // An entry that is no address or network is named on the page, and nothing is saved; the
    // list of stations that see the camera is checked the same way.
    void badAllowedStationIsShownAndNotSaved_data() {
        // bad is the entry that the page and the prompt must both name, and camera chooses the
        // camera list over the allowed one. The rows separate entries with commas, semicolons and
        // spaces.
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<bool>("camera");
        QTest::newRow("octet too big") << u"10.0.0.5, 10.0.0.300"_s << u"10.0.0.300"_s << false;
        QTest::newRow("prefix too long") << u"192.168.1.0/33"_s << u"192.168.1.0/33"_s << false;
        QTest::newRow("a name") << u"pokoj-3; 10.0.0.5"_s << u"pokoj-3"_s << false;
        QTest::newRow("camera: a name") << u"10.0.0.5 recepce"_s << u"recepce"_s << true;
        QTest::newRow("camera: octet too big") << u"10.0.0.256"_s << u"10.0.0.256"_s << true;
    }
    void badAllowedStationIsShownAndNotSaved() {
        QFETCH(QString, list);
        QFETCH(QString, bad);
        QFETCH(bool, camera);
        auto* page = qobject_cast<TSetupConnect*>(Form->Editor);
        QVERIFY(page);
        page->Types[1]->click();
        page->Port->setText(QString::number(FreePort()));
        // The same checks run on either list, so the edit, its error label and the stored value
        // name are picked together.
        QLineEdit* edit = camera ? page->CameraStations : page->AllowedStations;
        QLabel* error = camera ? page->CameraError : page->AllowedError;
        const QString value = camera ? u"CameraStations"_s : u"AllowedStations"_s;
        edit->setText(list);
        // The mark appears while typing, before any save, and names the bad entry.
        QVERIFY(!error->isHidden());
        QVERIFY2(error->text().contains(bad), qPrintable(error->text()));
        // Only the edited list shows an error; the other list's label stays hidden.
        QCOMPARE((camera ? page->AllowedError : page->CameraError)->isHidden(), true);
        // Only the "a name" row keeps a picture, and the window must be shown and exposed before
        // it is grabbed.
        if (QTest::currentDataTag() == QByteArray("a name")) {
            Form->show();
            QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
            SaveArtifact(Form.get(), u"setup-connect-allowed-stations"_s);
        }
        QTest::mouseClick(Form->SaveBtn, Qt::LeftButton);
        // The save is refused with exactly one question. It names the bad entry in quotes, begins
        // with the list's caption, and leaves the bad entry selected in the edit.
        QCOMPARE(Prompt.Asked.size(), 1);
        QVERIFY2(Prompt.Asked.first().contains(u"\""_s + bad + u"\""_s),
                 qPrintable(Prompt.Asked.first()));
        QVERIFY2(Prompt.Asked.first().startsWith(camera ? u"Stanice s kamerou"_s
                                                        : u"Povolené stanice"_s),
                 qPrintable(Prompt.Asked.first()));
        QCOMPARE(edit->selectedText(), bad);
        TRegistry reg;
        QVERIFY(Tree->ConnectNode->OpenKey(reg));
        // Nothing on the page is saved: neither the list nor the server type chosen above, which
        // stays 0 in both the store and the node.
        QVERIFY(!reg.ValueExists(value));
        QCOMPARE(reg.ReadInteger(u"ComputerType"_s, 0), 0);
        QCOMPARE(Tree->ConnectNode->ComputerType, 0);
        // Corrected, the mark goes and the list is saved.
        edit->setText(u" 10.0.0.5 "_s);
        QVERIFY(error->isHidden());
        QTest::mouseClick(Form->SaveBtn, Qt::LeftButton);
        // The count is still one, so the corrected save asked nothing more.
        QCOMPARE(Prompt.Asked.size(), 1);
        QCOMPARE(reg.ReadString(value), u"10.0.0.5"_s);
        QCOMPARE(camera ? Tree->ConnectNode->CameraStations : Tree->ConnectNode->AllowedStations,
                 u"10.0.0.5"_s);
    }

    // A station has no list of visited nodes; a computer with the engine shows it again, with
    // the tree expanded and the connect node selected.
    void computerTypeHidesAndRestoresTheVisitedList() {
        TSetupNode* queue = Tree->QueuesNode->Child(0);
        Form->SelectNode(queue);
        // Two visited entries: the connect node from the start, and the queue.
        QCOMPARE(Form->ComboBox->count(), 2);
        // The tree is collapsed first, so the expansion checked later must come from the switch
        // back.
        Form->TreeView->collapseAll();
        Tree->ConnectNode->Port = FreePort(); // nobody there
        // Switching to a station empties the visited list and hides it.
        Tree->ConnectNode->SetComputerType(2);
        QCOMPARE(Form->ComboBox->count(), 0);
        QVERIFY(Form->ComboBox->isHidden());
        // Back to the only computer, the list reappears with just the connect node. That node is
        // selected with its page, and the queues node is expanded again.
        Tree->ConnectNode->SetComputerType(0);
        QVERIFY(!Form->ComboBox->isHidden());
        QCOMPARE(Form->SelectedNode(), static_cast<TSetupNode*>(Tree->ConnectNode));
        QCOMPARE(Form->ComboBox->count(), 1);
        QCOMPARE(Form->ComboBox->itemText(0), Tree->ConnectNode->Caption);
        QVERIFY(Form->TreeView->isExpanded(Form->Model->IndexOf(Tree->QueuesNode)));
        QVERIFY(qobject_cast<TSetupConnect*>(Form->Editor));
    }

    void addRenameAndDeleteThroughTheWindow() {
        Form->SelectNode(Boxes);
        // The context popup sets up Add and Delete for the selected node: on Boxes, Add names the
        // item kind, and Delete is disabled with its plain caption.
        Form->TreeViewContextPopup();
        QCOMPARE(Form->Add->text(), u"Přidat Položku"_s);
        QVERIFY(Form->Add->isEnabled());
        QCOMPARE(Form->Delete->text(), u"Odstranit"_s);
        QVERIFY(!Form->Delete->isEnabled());
        // Adding selects the new item at once and opens its name page, with the default name
        // "Položka 001".
        Form->Add->trigger();
        TSetupNode* item = Boxes->Child(0);
        QVERIFY(item);
        QCOMPARE(Form->SelectedNode(), item);
        auto* page = qobject_cast<TSetupName*>(Form->Editor);
        QVERIFY(page);
        QCOMPARE(page->Jmeno->text(), u"Položka 001"_s);
        QCOMPARE(Form->Zahlavi->text(), u" Nastavení položky"_s);

        page->Jmeno->setText(u"Čekárna"_s);
        // Saving the name updates the node's caption, the model's text, the visited list and the
        // stored Name, and sends "*pX" toward the engine.
        QTest::mouseClick(Form->SaveBtn, Qt::LeftButton);
        QCOMPARE(item->Caption, u"Čekárna"_s);
        QCOMPARE(Form->Model->data(Form->Model->IndexOf(item)).toString(), u"Čekárna"_s);
        QVERIFY(Sent.contains("*pX"));
        TRegistry reg;
        QVERIFY(reg.OpenKey(item->KeyPath(), false));
        QCOMPARE(reg.ReadString(u"Name"_s), u"Čekárna"_s);
        QCOMPARE(Form->ComboBox->itemText(0), u"Čekárna"_s);

        Form->TreeViewContextPopup();
        QCOMPARE(Form->Delete->text(), u"Odstranit Položku"_s);
        // The scripted prompt answers yes to the confirmation that Delete asks for.
        Prompt.Answer = true;
        // Deleting removes the child, its page and its visited entry, and removes its key
        // Boxes\001 under the root key.
        Form->Delete->trigger();
        QCOMPARE(Boxes->ChildCount(), 0);
        QVERIFY(!Form->Editor);
        QCOMPARE(Form->ComboBox->findText(u"Čekárna"_s), -1);
        QVERIFY(!reg.KeyExists(RootKeyPath(0) + u"\\Boxes\\001"_s));
    }

    void visitedNodesListNewestFirst() {
        TSetupNode* a = Tree->AddExecute(Boxes);
        TSetupNode* b = Tree->AddExecute(Boxes);
        Form->SelectNode(a);
        Form->SelectNode(b);
        Form->SelectNode(a);
        QCOMPARE(Form->ComboBox->itemText(0), a->Caption);
        QCOMPARE(Form->ComboBox->itemText(1), b->Caption);
        QCOMPARE(Form->ComboBox->count(), 3); // with the connect node
        // An index selects that visited node; index 1 is b, the second newest.
        Form->ComboBoxChange(1);
        QCOMPARE(Form->SelectedNode(), b);
    }

    void engineRemovalKeepsAnUnrelatedPage() {
        Form->SelectNode(Tree->ConnectNode);
        TSetupFrame* page = Form->Editor;
        // With the connect page open, switching to the station shape must leave the same editor
        // object in place; switching back must leave a queues node.
        Tree->ApplyStationShape(true);
        QCOMPARE(Form->Editor, page);
        Tree->ApplyStationShape(false);
        QVERIFY(Tree->QueuesNode);
    }

    void screenshot() {
        Tree->AddExecute(Boxes);
        Form->TreeView->expandAll();
        Form->SelectNode(Boxes->Child(0));
        // A fixed size of 900 by 560 and an expanded tree holding one item make the picture
        // repeatable; here the save must succeed.
        Form->resize(900, 560);
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        QVERIFY(SaveArtifact(Form.get(), u"setup-window"_s));
    }

private:
    // Created first in init and reset last in cleanup, so it outlives both trees and the window.
    std::unique_ptr<TTestEnv> Env;
    // Both trees put their questions through this prompt: Asked records each question, and Answer
    // is the reply it gives.
    TScriptedPrompt Prompt;
    std::unique_ptr<TSetupTree> Tree;
    std::unique_ptr<TFormSetup> Form;
    std::unique_ptr<QAbstractItemModelTester> Tester;
    // A plain pointer to a node of the current tree, set again in every init.
    TSetupNode* Boxes = nullptr;
    // Frames sent toward the engine, gathered by the sink set in init and cleared in cleanup.
    QList<QByteArray> Sent;
};

// Creates the widget application the window needs and runs every slot, with init and cleanup
// around each one.
QTEST_MAIN(TestFormSetup)
#include "tst_formsetup.moc"
