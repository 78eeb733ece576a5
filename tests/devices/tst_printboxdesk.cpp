// A print box on the simulator as the desk sees it: the main window's printer-status window and
// the queue frame take the box's state texts as a station takes them.
#include "devicefixture.h"

#include "engine/editors/setupbutton.h"
#include "manual/manualtopics.h"
#include "operator/formclient.h"
#include "operator/formmainlobrana.h"
#include "operator/formprinterstatus.h"
#include "operator/framefronta.h"
#include "operator/printerframe.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The manual window stays away; its topic is recorded.
class TQuietManual : public IManualTopics {
public:
    QString Topic() const override { return Last; }
    void OpenTopic(const QString& name) override { Last = name; }
    bool HoldTopic() const override { return Hold; }
    void SetHoldTopic(bool hold) override { Hold = hold; }
    bool IsShown() const override { return !Last.isEmpty(); }
    QRect FrameRect() const override { return {0, 0, 400, 300}; }
    void MoveFrameTo(const QPoint&) override {}
    QString Last;
    bool Hold = false;
};

// The device tree with a desk: what the engine and the boxes distribute reaches the main window.
struct TDesk {
    TDeviceFixture F;
    TQuietManual Manual;
    std::unique_ptr<TFormMainLobrana> Main = std::make_unique<TFormMainLobrana>(nullptr);

    TDesk() {
        Main->SetManual(&Manual);
        TSetupTree* tree = F.Tree.get();
        Main->CommandSink = [tree](const QByteArray& text) {
            EngineCommands::ExecuteText(*tree, text);
        };
        F.Tree->OperatorSink = [this](const QByteArray& text) {
            F.Texts << text;
            Main->ReceiveMessage(text);
        };
    }
    ~TDesk() {
        F.Tree->OperatorSink = nullptr;
        Main.reset();
    }
    // Starts the tree and asks for the full state, as a desk does when it connects.
    void Start() {
        F.Start();
        EngineCommands::ExecuteText(*F.Tree, StationMessage::RequestAll());
    }
    // The text of the printer-status window's first frame; empty while it is not shown.
    QString PrinterText() const {
        const TFormPrinterStatus* window = Main->PrinterStatus();
        if (!window || !window->isVisible() || window->Frames().isEmpty())
            return {};
        return window->Frames().first()->LabelPaperRoll->text();
    }
};

bool WaitConnected(TCPUNode* node) {
    return QTest::qWaitFor([&] { return node->ConnectState == TLinkNode::Connected; }, 8000);
}

} // namespace

class TestPrintBoxDesk : public QObject {
    Q_OBJECT
private slots:
    // The simulator's low-paper report while the printer is idle opens the printer-status
    // window at once; a lost box shows red in it until it answers again.
    void paperLowAndLostBox() {
        TDesk desk;
        desk.Start();
        QVERIFY(desk.Main->FindQueueSettings(-1));
        const QString path = desk.F.LinkPath(u"ttyUSB0"_s);
        auto bus = std::make_unique<TSimBus>(path);
        desk.F.ConnectTo(path);
        QVERIFY(WaitConnected(desk.F.Box));
        QVERIFY(desk.PrinterText().isEmpty());
        QVERIFY(bus->Command(u"paper 1"_s));
        QVERIFY(QTest::qWaitFor([&] { return desk.PrinterText() == u"Papír dochází"_s; }, 5000));
        QCOMPARE(desk.Manual.Topic(), u"Obstarejte si další roli papíru"_s);

        bus.reset();
        QVERIFY(
            QTest::qWaitFor([&] { return desk.PrinterText() == u"Skříňka nepřipojena"_s; }, 5000));
        QCOMPARE(desk.Main->PrinterStatus()->Frames().first()->Picture(), 4);
        QCOMPARE(desk.Manual.Topic(), u"Tiskárna je nedostupná"_s);
        bus = std::make_unique<TSimBus>(path);
        desk.F.Tick(TPrintBoxNode::ReopenTicks);
        QVERIFY(WaitConnected(desk.F.Box));
        QVERIFY(QTest::qWaitFor([&] { return desk.PrinterText() == u"Papír dochází"_s; }, 5000));
    }

    // The button test presses only on a ready printer: while the box is gone its page says so
    // and why the test waits; when the box is back the press comes.
    void buttonTestWaitsForTheBox() {
        TDesk desk;
        desk.Start();
        const QString path = desk.F.LinkPath(u"ttyUSB0"_s);
        auto bus = std::make_unique<TSimBus>(path);
        desk.F.ConnectTo(path);
        QVERIFY(WaitConnected(desk.F.Box));
        TButtonNode* button = desk.F.Tree->ButtonsNode->ButtonAt(0);
        TSetupButton page;
        page.Node = button;
        TRegistry key;
        QVERIFY(button->OpenKey(key));
        page.LoadValues(key);
        QCOMPARE(page.Tiskarna->text(), u"Tiskárna je připravena"_s);
        bus.reset();
        QVERIFY(QTest::qWaitFor([&] { return desk.F.Box->ConnectState == TLinkNode::PortClosed; },
                                5000));
        QCOMPARE(page.Tiskarna->text(), u"Skříňka nepřipojena"_s);
        page.TBVyberPoctu->setValue(1);
        page.TestButton->click();
        QCOMPARE(page.TestButton->text(), u"Čeká na tiskárnu…"_s);
        TQueueNode* q1 = desk.F.Tree->QueuesNode->QueueByNumber(1);
        QVERIFY(q1->Candidates.isEmpty());
        bus = std::make_unique<TSimBus>(path);
        desk.F.Tick(TPrintBoxNode::ReopenTicks);
        QVERIFY(WaitConnected(desk.F.Box));
        QVERIFY(QTest::qWaitFor([&] { return q1->Candidates.size() == 1; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return page.TestButton->text() == u"Otestuj tlačítko"_s; },
                                5000));
    }

    // A ticket the printer refused: the candidate's row says "bez lístku" at the desk until the
    // crossed test ticket after the repair is printed for it.
    void refusedTicketMarksTheRow() {
        TDesk desk;
        desk.F.Outputs.Print = true;
        desk.Start();
        TSimBus bus(desk.F.LinkPath(u"bus"_s));
        desk.F.ConnectTo(bus.link);
        QVERIFY(WaitConnected(desk.F.Box));
        TFormClient* client = desk.Main->ClientFor(2);
        QVERIFY(client);
        TFrameFronta* frame = client->FrameFor(2);
        QVERIFY(frame);
        auto reason = [&](int row) {
            QTreeWidgetItem* item = frame->Fronta->topLevelItem(row);
            return item ? item->text(TFrameFronta::ColReason) : QString();
        };
        QVERIFY(bus.Command(u"fault 11"_s));
        QVERIFY(bus.Command(u"press 0"_s));
        QVERIFY(QTest::qWaitFor([&] { return reason(0).endsWith(u"bez lístku"_s); }, 5000));
        QVERIFY(reason(0).startsWith(u"Lékař"_s));
        // Repaired: the crossed test ticket is printed for it, and the mark goes.
        QVERIFY(bus.Command(u"fault none"_s));
        QVERIFY(QTest::qWaitFor([&] { return desk.F.Box->PrinterState == 0; }, 5000));
        desk.F.Tick(101);
        QVERIFY(QTest::qWaitFor([&] { return reason(0) == u"Lékař"_s; }, 5000));
        // A station that joins later learns the marks with the full state.
        QVERIFY(QTest::qWaitFor([&] { return desk.F.Box->PrinterState == 0; }, 5000));
        QVERIFY(bus.Command(u"fault 11"_s));
        QVERIFY(bus.Command(u"press 0"_s));
        QVERIFY(QTest::qWaitFor([&] { return reason(1).endsWith(u"bez lístku"_s); }, 5000));
        TFormMainLobrana late(nullptr);
        late.SetManual(&desk.Manual);
        TSetupTree* tree = desk.F.Tree.get();
        late.CommandSink = [tree](const QByteArray& text) {
            EngineCommands::ExecuteText(*tree, text);
        };
        desk.F.Tree->OperatorSink = [&](const QByteArray& text) { late.ReceiveMessage(text); };
        EngineCommands::ExecuteText(*desk.F.Tree, StationMessage::RequestAll());
        TFrameFronta* lateFrame = late.ClientFor(2) ? late.ClientFor(2)->FrameFor(2) : nullptr;
        QVERIFY(lateFrame);
        QCOMPARE(lateFrame->Fronta->topLevelItemCount(), 2);
        QCOMPARE(lateFrame->Fronta->topLevelItem(0)->text(TFrameFronta::ColReason), u"Lékař"_s);
        QVERIFY(lateFrame->Fronta->topLevelItem(1)
                    ->text(TFrameFronta::ColReason)
                    .endsWith(u"bez lístku"_s));
        desk.F.Tree->OperatorSink = nullptr;
    }
};

QTEST_MAIN(TestPrintBoxDesk)
#include "tst_printboxdesk.moc"
