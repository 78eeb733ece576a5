// The printer-status and queue-warnings windows of the main window, driven by the print boxes'
// and queues' state texts: which window opens and closes, what its frames show, and which manual
// topic is on show (a serious one is never replaced by a lesser one).

#include "operator/formmainlobrana.h"
#include "operator/formprinterstatus.h"
#include "operator/frameclientalert.h"
#include "operator/printerframe.h"
#include "operatortestkit.h"
#include "support/testenv.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Records what the main window asks of the manual window.
class TFakeManual : public IManualTopics {
public:
    // Every name passed to OpenTopic, in order, including empty ones; Topic() reports only the
    // last entry, so an empty call leaves no topic on show.
    QStringList Opened;
    // Set only through SetHoldTopic by the main window; the sequences rows compare it against
    // their expected "hold" column.
    bool Hold = false;
    bool Visible = false;
    // Starts at 400×300 at the origin; MoveFrameTo moves it but keeps its size, so a test can
    // check where the main window placed the manual.
    QRect Frame{0, 0, 400, 300};
    QString Topic() const override { return Opened.isEmpty() ? QString() : Opened.last(); }
    // An empty name is still recorded but marks the manual hidden; clickReopensTheTopic uses this
    // to act as staff closing the manual.
    void OpenTopic(const QString& name) override {
        Opened << name;
        Visible = !name.isEmpty();
    }
    bool HoldTopic() const override { return Hold; }
    void SetHoldTopic(bool hold) override { Hold = hold; }
    bool IsShown() const override { return Visible; }
    QRect FrameRect() const override { return Frame; }
    void MoveFrameTo(const QPoint& topLeft) override { Frame.moveTopLeft(topLeft); }
};

QByteArray QueueList(int count) {
    // Queue i gets mask 1 << i, so QueueList(2) yields Q1 with mask 2 and Q2 with mask 4, the
    // masks SetShown passes to ClientFor.
    QByteArray text = StationMessage::FullListMarker();
    for (int i = 1; i <= count; ++i)
        text += StationMessage::QueueName(1 << i, u"Q%1"_s.arg(i));
    return text;
}

// "name:text#picture" of every frame, the name only where it is shown.
QString FrameTexts(const TFormPrinterStatus* window) {
    // A closed window is null and gives the empty string, which the sequences rows use as the
    // expected value for "no window".
    if (!window)
        return {};
    QStringList texts;
    // Frames are listed in the window's order; in the sequences rows a one-box window shows no
    // name, while two boxes give names such as "Skříňka 1:Papír došel#3|Skříňka 2:Papír
    // dochází#2".
    for (const TPrinterFrame* f : window->Frames())
        texts << (f->LabelName->isHidden() ? QString() : f->LabelName->text() + u':') +
                     f->LabelPaperRoll->text() + u'#' + QString::number(f->Picture());
    return texts.join(u'|');
}

} // namespace

// Each test function gets a fresh environment, main window and fake manual from init(), and
// cleanup() destroys them.
class TstPrinterStatus : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestEnv> Env;
    // Reset before Env in cleanup(), so the main window is destroyed while the test environment
    // still exists.
    std::unique_ptr<TFormMainLobrana> Main;
    // Owned by the fixture and handed to Main by address; init() reassigns it rather than
    // replacing it, so that address stays valid.
    TFakeManual Manual;

    // A print box state text: the box "Skříňka b" with its printer and paper state.
    void Report(int box, int printer, int paper) {
        // The box number also builds the box's name, so box 2 is reported as "Skříňka 2"; printer
        // and paper are narrowed to quint8 as the message expects.
        Main->ReceiveMessage(StationMessage::PrintBoxState(box, u"Skříňka %1"_s.arg(box),
                                                           quint8(printer), quint8(paper)));
    }
    // Runs a sequence: "b.printer.paper" reports, "M" the tray's "Stav tiskárny", "C" the user
    // closes the printer-status window.
    void Run(const QString& sequence) {
        // Steps are separated by spaces, with empty ones skipped; for example "M 1.0.1 C" triggers
        // the tray action, reports box 1 with printer 0 and paper 1, then closes the window.
        for (const QString& step : sequence.split(u' ', Qt::SkipEmptyParts)) {
            if (step == u"M") {
                Main->StavTiskarny->trigger();
            } else if (step == u"C") {
                // A failing QVERIFY here returns only from Run, with the failure recorded; the
                // calling test goes on and fails its own checks later.
                QVERIFY(Main->PrinterStatus());
                Main->PrinterStatus()->close();
            } else {
                // Each report step must have exactly three dot-separated numbers, in the order
                // box, printer, paper.
                const QStringList p = step.split(u'.');
                Report(p[0].toInt(), p[1].toInt(), p[2].toInt());
            }
        }
    }
    bool PrinterVisible() const {
        // PrinterStatus() is null while no printer window exists, so it is checked before
        // isVisible.
        return Main->PrinterStatus() && Main->PrinterStatus()->isVisible();
    }
    // Sets a warning's "Zobrazit" through the operator window of the queue (its setup page
    // and "Ulož").
    void SetShown(const QString& row, int mask, bool shown) {
        // Masks 2 and 4 exist because init() sends QueueList(2); any other mask would need more
        // queues first.
        TFormClient* c = Main->ClientFor(mask);
        QVERIFY(c);
        // The client window is shown and waited for until exposed, so the mouse clicks below reach
        // real widgets.
        c->show();
        QVERIFY(QTest::qWaitForWindowExposed(c));
        c->Stranky->setCurrentIndex(0);
        c->Stranky->setCurrentWidget(c->TabSheetSetup);
        auto* alert = c->findChild<TFrameClientAlert*>(row);
        QVERIFY(alert);
        // Clicks only when the box is in the other state, so one click always leaves it at the
        // wanted value; the QCOMPARE confirms this.
        if (alert->ShowAlert->isChecked() != shown)
            QTest::mouseClick(alert->ShowAlert, Qt::LeftButton);
        QCOMPARE(alert->ShowAlert->isChecked(), shown);
        // Callers expect the cleared setting to act on the very next message, which the save click
        // must bring about.
        QTest::mouseClick(c->SaveDataKn, Qt::LeftButton);
    }

private slots:
    // Runs before every test function, so no window, setting or manual topic carries over between
    // tests.
    void init() {
        Env = std::make_unique<TTestEnv>();
        Main = std::make_unique<TFormMainLobrana>(nullptr);
        // Commands the main window would send are dropped, so the tests need no server.
        Main->CommandSink = [](const QByteArray&) {};
        // Clears the topics, hold flag, visibility and frame the previous test left in the fake.
        Manual = TFakeManual();
        Main->SetManual(&Manual);
        // Registers queues Q1 (mask 2) and Q2 (mask 4) for every test.
        Main->ReceiveMessage(QueueList(2));
    }
    void cleanup() {
        Main.reset();
        Env.reset();
    }

    void frameLooks_data();
    void frameLooks();
    void picturesDiffer();
    void sequences_data();
    void sequences();
    void windowGrowsUpwardsBesideTheManual();
    void clickReopensTheTopic();
    void realManualKeepsTheFlag();
    void queueWarnings();
    void queueFileWarning();
    void badRecordsChangeNothing();
    void hiddenWhileTheServerIsAway();
};

void TstPrinterStatus::frameLooks_data() {
    // Each row feeds one printer state, one paper state and one queue warning to a lone frame and
    // names the text, colour, weight and picture it must show.
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("printer");
    QTest::addColumn<int>("warning");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("picture");
    // An invalid QColor in a row means "the frame's own text colour", which frameLooks resolves
    // from the frame's palette.
    const QColor orange(255, 102, 0), red(255, 0, 0), green(0, 128, 0);
    // A nonzero queue warning overrides paper and printer: paper 3 with printer 4 still shows the
    // queue text and picture 6.
    QTest::newRow("new into empty wins")
        << 3 << 4 << 1 << u"Nový do prázdné lobrany"_s << orange << true << 6;
    QTest::newRow("urgent") << 0 << 0 << 2 << u"Nový naléhavý případ"_s << red << true << 7;
    QTest::newRow("overloaded") << 1 << 0 << 3 << u"Přetížení pracovní doby"_s << orange << true
                                << 8;
    QTest::newRow("printing") << 1 << 1 << 0 << u"Tiskárna tiskne"_s << green << true << 5;
    QTest::newRow("testing") << 2 << 2 << 0 << u"Tiskárna se testuje"_s << orange << true << 5;
    QTest::newRow("unavailable") << 1 << 3 << 0 << u"Tiskárna je nedostupná"_s << red << true << 4;
    QTest::newRow("overheated") << 1 << 4 << 0 << u"Tiskárna je přehřátá"_s << red << true << 4;
    QTest::newRow("cutter") << 2 << 5 << 0 << u"Ořezávač papíru se zasekl"_s << red << true << 4;
    QTest::newRow("head up") << 0 << 6 << 0 << u"Hlava tiskárny je zvednutá"_s << red << true << 4;
    // Printer state 9 is not among the listed states and is shown the same as state 3, "Tiskárna
    // je nedostupná" with picture 4.
    QTest::newRow("unknown printer state")
        << 1 << 9 << 0 << u"Tiskárna je nedostupná"_s << red << true << 4;
    QTest::newRow("box not connected")
        << 1 << 7 << 0 << u"Skříňka nepřipojena"_s << red << true << 4;
    // Printer state 7 beats paper out, while the next row shows paper out beating printer state 3.
    QTest::newRow("box not connected wins over paper out")
        << 3 << 7 << 0 << u"Skříňka nepřipojena"_s << red << true << 4;
    QTest::newRow("out wins over unavailable")
        << 3 << 3 << 0 << u"Papír došel"_s << red << true << 3;
    // The only row with no emphasis: unknown paper and a ready printer keep the default colour, 8
    // pt and picture 0.
    QTest::newRow("paper unknown")
        << 0 << 0 << 0 << u"Stav papíru neznámý"_s << QColor() << false << 0;
    QTest::newRow("enough") << 1 << 0 << 0 << u"Papíru je dostatek"_s << green << true << 1;
    QTest::newRow("low") << 2 << 0 << 0 << u"Papír dochází"_s << orange << true << 2;
    QTest::newRow("out") << 3 << 0 << 0 << u"Papír došel"_s << red << true << 3;
}

void TstPrinterStatus::frameLooks() {
    QFETCH(int, paper);
    QFETCH(int, printer);
    QFETCH(int, warning);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(bool, bold);
    QFETCH(int, picture);
    TPrinterFrame frame;
    // A new frame already shows the unknown-paper text before any state is applied.
    QCOMPARE(frame.LabelPaperRoll->text(), u"Stav papíru neznámý"_s);
    // The states are applied in this order; each row's expectation is what the frame shows after
    // all three.
    frame.ShowPrinterState(quint8(printer));
    frame.ShowPaperState(quint8(paper));
    frame.ShowQueueWarning(quint8(warning));
    QCOMPARE(frame.LabelPaperRoll->text(), text);
    // For the unknown-paper row the label must keep the frame's own WindowText colour.
    const QColor expected = colour.isValid() ? colour : frame.palette().color(QPalette::WindowText);
    QCOMPARE(frame.LabelPaperRoll->palette().color(QPalette::WindowText), expected);
    QCOMPARE(frame.LabelPaperRoll->font().bold(), bold);
    // Emphasised states use 10 pt; the plain unknown-paper state uses 8 pt.
    QCOMPARE(frame.LabelPaperRoll->font().pointSize(), bold ? 10 : 8);
    QCOMPARE(frame.Picture(), picture);
    // Both images are converted to ARGB32 so the check compares pixels, not storage formats.
    QCOMPARE(frame.ImagePaperRoll->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
             TPrinterFrame::Pictures().at(picture).convertToFormat(QImage::Format_ARGB32));
    // Back to ready with enough paper after printing.
    if (printer == 1 && paper == 1) {
        // Only the "printing" row reaches this: the paper state given while printing is kept, so
        // the ready printer shows it again.
        frame.ShowPrinterState(0);
        QCOMPARE(frame.LabelPaperRoll->text(), u"Papíru je dostatek"_s);
    }
}

void TstPrinterStatus::picturesDiffer() {
    const QList<QImage>& pictures = TPrinterFrame::Pictures();
    // Nine pictures cover the indices 0 to 8 used by the frameLooks rows.
    QCOMPARE(pictures.size(), 9);
    // One 40×40 cell per picture; each 32×32 picture is drawn with a 4-pixel margin.
    QImage sheet(9 * 40, 40, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int i = 0; i < pictures.size(); ++i) {
        QCOMPARE(pictures[i].size(), QSize(32, 32));
        // j < i checks each pair once; a failure names both indices.
        for (int j = 0; j < i; ++j)
            QVERIFY2(pictures[i] != pictures[j], qPrintable(u"%1 = %2"_s.arg(i).arg(j)));
        p.drawImage(i * 40 + 4, 4, pictures[i]);
    }
    p.end();
    // The sheet is saved at three times its size as a test artifact for viewing by eye.
    sheet.scaled(sheet.size() * 3).save(ArtifactPath(u"printer-pictures"_s));
}

void TstPrinterStatus::sequences_data() {
    // Each row runs a step sequence through Run and then states whether the printer window is
    // visible, its frame texts, the manual topic (empty meaning not shown) and the hold flag.
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<bool>("paperLowShown");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("hold");
    const QString one = u"Papíru je dostatek#1"_s;
    // A first report with everything well opens neither the window nor the manual.
    QTest::newRow("known box, all well")
        << u"1.0.1"_s << true << false << QString() << QString() << false;
    QTest::newRow("repeated reports change nothing")
        << u"1.0.1 1.0.1 1.0.1"_s << true << false << QString() << QString() << false;
    // Paper running low while printer state 1 is on (printing) is not shown; it appears in the
    // next row, once the printer reports 0.
    QTest::newRow("running low while printing waits")
        << u"1.0.1 1.1.1 1.1.2"_s << true << false << QString() << QString() << false;
    QTest::newRow("running low shown when printing stops")
        << u"1.0.1 1.1.1 1.1.2 1.0.2"_s << true << true << u"Papír dochází#2"_s
        << u"Obstarejte si další roli papíru"_s << false;
    // paperLowShown false clears "Zobrazit" on AlertPaperLow of queue mask 2 before the run, so
    // the low-paper state opens nothing.
    QTest::newRow("running low not shown with Zobrazit cleared")
        << u"1.0.1 1.1.1 1.1.2 1.0.2"_s << false << false << QString() << QString() << false;
    // A printer fault still opens the window and holds its topic even with the low-paper warning
    // switched off.
    QTest::newRow("a fault still shows with Zobrazit cleared")
        << u"1.0.1 1.1.1 1.1.2 1.4.2"_s << false << true << u"Tiskárna je přehřátá#4"_s
        << u"Tiskárna je přehřátá"_s << true;
    QTest::newRow("running low while idle is shown at once")
        << u"1.0.1 1.0.2"_s << true << true << u"Papír dochází#2"_s
        << u"Obstarejte si další roli papíru"_s << false;
    QTest::newRow("running low while idle, Zobrazit cleared")
        << u"1.0.1 1.0.2"_s << false << false << QString() << QString() << false;
    // A lost box shows "Skříňka nepřipojena" in the frame, but the manual topic is "Tiskárna je
    // nedostupná" and it is not held.
    QTest::newRow("box lost") << u"1.0.1 1.7.1"_s << true << true << u"Skříňka nepřipojena#4"_s
                              << u"Tiskárna je nedostupná"_s << false;
    // With no hold, recovery closes the manual, yet the window it opened stays with the single
    // well frame.
    QTest::newRow("lost box answers again")
        << u"1.0.1 1.7.1 1.0.1"_s << true << true << one << QString() << false;
    QTest::newRow("paper out") << u"1.0.1 1.0.3"_s << true << true << u"Papír došel#3"_s
                               << u"Vložení nového papíru"_s << true;
    // The later unavailable printer does not change the frame, because paper out wins, as in
    // frameLooks.
    QTest::newRow("paper out, then unavailable")
        << u"1.0.1 1.0.3 1.3.3"_s << true << true << u"Papír došel#3"_s
        << u"Vložení nového papíru"_s << true;
    QTest::newRow("unavailable") << u"1.0.1 1.3.1"_s << true << true
                                 << u"Tiskárna je nedostupná#4"_s << u"Tiskárna je nedostupná"_s
                                 << true;
    QTest::newRow("overheated") << u"1.0.1 1.4.1"_s << true << true << u"Tiskárna je přehřátá#4"_s
                                << u"Tiskárna je přehřátá"_s << true;
    // Unlike overheating, unavailability, head up and paper out, a jammed cutter opens its topic
    // without holding it.
    QTest::newRow("cutter jammed")
        << u"1.0.1 1.5.1"_s << true << true << u"Ořezávač papíru se zasekl#4"_s
        << u"Ořezávač papíru se zasekl"_s << false;
    QTest::newRow("head up") << u"1.0.1 1.6.1"_s << true << true
                             << u"Hlava tiskárny je zvednutá#4"_s << u"Hlava tiskárny je zvednutá"_s
                             << true;
    // Printer state 2 (a test ticket) clears the hold but leaves the topic on show.
    QTest::newRow("test ticket after a fault clears the hold")
        << u"1.0.1 1.4.1 1.2.1"_s << true << true << u"Tiskárna se testuje#5"_s
        << u"Tiskárna je přehřátá"_s << false;
    QTest::newRow("test ticket ends: window and manual close")
        << u"1.0.1 1.4.1 1.2.1 1.0.1"_s << true << false << one << QString() << false;
    // A window opened from the tray menu is not closed when all is well again.
    QTest::newRow("window from the menu stays")
        << u"M 1.0.1 1.2.1 1.0.1"_s << true << true << one << QString() << false;
    // After the user closes a menu-opened window, it behaves like one the program opened: a later
    // fault opens it and recovery closes it.
    QTest::newRow("closed by the user counts as opened by itself")
        << u"M 1.0.1 C 1.2.1 1.0.1"_s << true << false << one << QString() << false;
    // With no box reported, the menu window still shows one frame in the unknown-paper state.
    QTest::newRow("menu without boxes")
        << u"M"_s << true << true << u"Stav papíru neznámý#0"_s << QString() << false;
    // Box 2 running low, once its printing stops, adds its frame, but the held paper-out topic of
    // box 1 stays.
    QTest::newRow("a later box that runs low keeps the paper-out topic")
        << u"1.0.1 2.0.1 1.0.3 2.1.1 2.1.2 2.0.2"_s << true << true
        << u"Skříňka 1:Papír došel#3|Skříňka 2:Papír dochází#2"_s << u"Vložení nového papíru"_s
        << true;
    QTest::newRow("a lesser fault does not replace a serious one")
        << u"1.0.1 2.0.1 1.4.1 2.5.1"_s << true << true
        << u"Skříňka 1:Tiskárna je přehřátá#4|Skříňka 2:Ořezávač papíru se zasekl#4"_s
        << u"Tiskárna je přehřátá"_s << true;
    QTest::newRow("a serious fault replaces a lesser one")
        << u"1.0.1 2.0.1 1.5.1 2.4.1"_s << true << true
        << u"Skříňka 1:Ořezávač papíru se zasekl#4|Skříňka 2:Tiskárna je přehřátá#4"_s
        << u"Tiskárna je přehřátá"_s << true;
    // The held topic outlasts the box's recovery, and the window stays with it.
    QTest::newRow("held topic survives the box's recovery until a test ticket")
        << u"1.0.1 1.0.3 1.0.1"_s << true << true << one << u"Vložení nového papíru"_s << true;
}

void TstPrinterStatus::sequences() {
    QFETCH(QString, sequence);
    QFETCH(bool, paperLowShown);
    QFETCH(bool, visible);
    QFETCH(QString, frames);
    QFETCH(QString, topic);
    QFETCH(bool, hold);
    if (!paperLowShown)
        SetShown(u"AlertPaperLow"_s, 2, false);
    Run(sequence);
    QCOMPARE(PrinterVisible(), visible);
    QCOMPARE(FrameTexts(Main->PrinterStatus()), frames);
    QCOMPARE(Manual.Topic(), topic);
    // The fake shows the manual exactly when its last opened topic is non-empty.
    QCOMPARE(Manual.IsShown(), !topic.isEmpty());
    QCOMPARE(Manual.HoldTopic(), hold);
    if (visible) {
        QVERIFY(Main->PrinterStatus()->windowFlags() & Qt::WindowStaysOnTopHint);
        // The screenshot is named after the data tag, with spaces turned into dashes.
        SaveShot(Main->PrinterStatus(),
                 u"printer-status-"_s +
                     QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }
}

void TstPrinterStatus::windowGrowsUpwardsBesideTheManual() {
    // A 200×200 manual at the origin sets a known edge for placing the printer window.
    Manual.Frame = QRect(0, 0, 200, 200);
    // One box with paper out opens both the window and the manual.
    Run(u"1.0.3"_s);
    TFormPrinterStatus* one = Main->PrinterStatus();
    QCOMPARE(one->windowTitle(), u"Stav Tiskárny"_s);
    const QRect first = one->frameGeometry();
    // The manual stands to the left with the bottom edges level.
    QCOMPARE(Manual.Frame.right() + 1, first.left());
    // QRect::right() is left + width − 1, hence the + 1 above: the two frames touch without
    // overlapping.
    QCOMPARE(Manual.Frame.bottom(), first.bottom());
    // Two more boxes, the third with a printer fault, grow the window to three frames.
    Run(u"2.0.3 3.6.1"_s);
    TFormPrinterStatus* three = Main->PrinterStatus();
    QCOMPARE(three->FrameCount(), 3);
    QCOMPARE(three->windowTitle(), u"Stav tiskáren"_s);
    QCOMPARE(three->Frames().at(2)->Tag, 3);
    QCOMPARE(three->Frames().at(2)->objectName(), u"Frame3"_s);
    const QRect grown = three->frameGeometry();
    QCOMPARE(grown.bottom(), first.bottom());
    // The bottom and left edges stay, and the height adds two frame heights, so the window grows
    // upwards.
    QCOMPARE(grown.height(), first.height() + 2 * TPrinterFrame::FrameHeight);
    QCOMPARE(grown.left(), first.left());
    // The manual was on show already: it stays where it is.
    QCOMPARE(Manual.Frame.bottom(), first.bottom());
    // Manual.Frame was compared before the screenshot, so a move of the manual would already have
    // failed the test.
    SaveShot(three, u"printer-status-three-boxes"_s);
}

void TstPrinterStatus::clickReopensTheTopic() {
    // A queue-warnings frame before any printer state: there is no manual to reopen yet.
    Main->ReceiveMessage(StationMessage::QueueAlert(1, 1));
    // With no printer state yet, clicking the queue frame opens no topic at all.
    QTest::mouseClick(Main->QueuesStatus()->Printer->LabelPaperRoll, Qt::LeftButton);
    QVERIFY(Manual.Opened.isEmpty());
    // A raised print head gives the frame a topic to reopen.
    Run(u"1.0.1 1.6.1"_s);
    Manual.OpenTopic({}); // the staff closed the manual
    TPrinterFrame* frame = Main->PrinterStatus()->Printer;
    // Clicking the picture reopens the topic of the frame's current state.
    QTest::mouseClick(frame->ImagePaperRoll, Qt::LeftButton);
    QCOMPARE(Manual.Topic(), u"Hlava tiskárny je zvednutá"_s);
    Manual.OpenTopic({});
    // Clicking the frame's background works the same way.
    QTest::mouseClick(frame, Qt::LeftButton);
    QCOMPARE(Manual.Topic(), u"Hlava tiskárny je zvednutá"_s);
    QVERIFY(Manual.IsShown());
}

void TstPrinterStatus::realManualKeepsTheFlag() {
    // Without an installed manual the main window's own manual window takes the topics.
    Main->SetManual(nullptr);
    // Manual() builds the main window's own manual window; ManualWindowIfBuilt returning the same
    // pointer proves it exists.
    IManualTopics* manual = Main->Manual();
    QCOMPARE(Main->ManualWindowIfBuilt(), manual);
    Run(u"1.0.1 1.0.3"_s);
    QCOMPARE(manual->Topic(), u"Vložení nového papíru"_s);
    QVERIFY(manual->HoldTopic());
    QVERIFY(manual->IsShown());
    // A lesser state of another box leaves the held topic.
    Run(u"2.0.1 2.5.1"_s);
    // Box 2's jammed cutter is lesser than box 1's held paper out, so the topic stays.
    QCOMPARE(manual->Topic(), u"Vložení nového papíru"_s);
    // A test ticket clears the hold; all well closes the manual.
    Run(u"1.2.1 2.0.1"_s);
    // The manual closes on all-well here only because the test ticket before it cleared the hold.
    Run(u"1.0.1"_s);
    QVERIFY(!manual->IsShown());
}

void TstPrinterStatus::queueWarnings() {
    // A third queue adds Q3 with mask 8.
    Main->ReceiveMessage(QueueList(3));
    // Key 001 is queue 1 (mask 002).
    Main->ReceiveMessage(StationMessage::QueueAlert(1, 1));
    // The queue-warning window is separate from the printer window and opens on the first warning.
    TFormPrinterStatus* window = Main->QueuesStatus();
    QVERIFY(window && window->isVisible());
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(window->Mode(), 1);
    // One frame gives the singular title; more frames give "Upozornění front".
    QCOMPARE(window->windowTitle(), u"Upozornění fronty"_s);
    QCOMPARE(FrameTexts(window), u"Q1:Nový do prázdné lobrany#6"_s);
    const QRect first = window->frameGeometry();
    // Q3 arrives before Q2, yet the expected texts list Q2 first, so frames follow queue order
    // rather than arrival.
    Main->ReceiveMessage(StationMessage::QueueAlert(3, 3));
    Main->ReceiveMessage(StationMessage::QueueAlert(2, 2));
    window = Main->QueuesStatus();
    QCOMPARE(window->windowTitle(), u"Upozornění front"_s);
    QCOMPARE(FrameTexts(window), u"Q1:Nový do prázdné lobrany#6|Q2:Nový naléhavý případ#7|"
                                 u"Q3:Přetížení pracovní doby#8"_s);
    // It grows downwards from where it was.
    QCOMPARE(window->frameGeometry().topLeft(), first.topLeft());
    SaveShot(window, u"queue-warnings-three"_s);
    // Kind 0 clears one queue; for the last warned queue the window closes.
    Main->ReceiveMessage(StationMessage::QueueAlert(1, 0));
    // Kind 0 for queue 1 removes only Q1's frame.
    QCOMPARE(FrameTexts(Main->QueuesStatus()),
             u"Q2:Nový naléhavý případ#7|Q3:Přetížení pracovní doby#8"_s);
    Main->ReceiveMessage(StationMessage::QueueAlert(2, 0));
    Main->ReceiveMessage(StationMessage::QueueAlert(3, 0));
    // With no queue warned any more, QueuesStatus() returns null.
    QVERIFY(!Main->QueuesStatus());
    // Closing the window forgets every warning; the next one comes alone.
    Main->ReceiveMessage(StationMessage::QueueAlert(1, 2) + StationMessage::QueueAlert(2, 2));
    // Two alerts packed into one message each take effect.
    QCOMPARE(FrameTexts(Main->QueuesStatus()),
             u"Q1:Nový naléhavý případ#7|Q2:Nový naléhavý případ#7"_s); // each record counts
    // Q2 now holds kind 1; closing the window below must clear it along with Q1.
    Main->ReceiveMessage(StationMessage::QueueAlert(2, 1));
    Main->QueuesStatus()->close();
    QCOMPARE(Main->QueueWarning(1), quint8(0));
    QCOMPARE(Main->QueueWarning(2), quint8(0));
    Main->ReceiveMessage(StationMessage::QueueAlert(3, 1));
    // The window opens again with only the new warning.
    QCOMPARE(FrameTexts(Main->QueuesStatus()), u"Q3:Nový do prázdné lobrany#6"_s);
    QVERIFY(Main->QueuesStatus()->isVisible());
    // A warning whose "Zobrazit" is cleared is neither stored nor shown.
    SetShown(u"AlertNewUrgent"_s, 4, false);
    // Mask 4 is Q2, whose AlertNewUrgent row was just cleared, so this kind-2 alert is dropped.
    Main->ReceiveMessage(StationMessage::QueueAlert(2, 2));
    QCOMPARE(Main->QueueWarning(2), quint8(0));
    QCOMPARE(FrameTexts(Main->QueuesStatus()), u"Q3:Nový do prázdné lobrany#6"_s);
    // Its sibling rows keep theirs.
    Main->ReceiveMessage(StationMessage::QueueAlert(2, 1));
    // Only the cleared row is filtered; kind 1 for the same queue is still stored.
    QCOMPARE(Main->QueueWarning(2), quint8(1));
}

// The queue's file cannot be written: the warning names the cause and the folder and stays,
// whatever else comes, until the file is written again.
void TstPrinterStatus::queueFileWarning() {
    const QString text = u"Nelze zapisovat do /var/lib/lobrana : disk je plný"_s;
    // The write warning is shown as Q1's frame with picture 4.
    Main->ReceiveMessage(StationMessage::QueueWriteWarning(1, text));
    QCOMPARE(Main->QueueWriteWarning(1), text);
    QCOMPARE(FrameTexts(Main->QueuesStatus()), u"Q1:"_s + text + u"#4"_s);
    QVERIFY(Main->QueuesStatus()->isVisible());
    // The next call clears the other warnings, not this one.
    Main->ReceiveMessage(StationMessage::QueueAlert(1, 2));
    // Kind 2 and then kind 0 arrive while the write warning is up; the frame still shows the write
    // warning afterwards.
    Main->ReceiveMessage(StationMessage::QueueAlert(1, 0));
    QCOMPARE(FrameTexts(Main->QueuesStatus()), u"Q1:"_s + text + u"#4"_s);
    SaveShot(Main->QueuesStatus(), u"queue-file-warning"_s);
    // Written again: the warning goes, and with it the window.
    Main->ReceiveMessage(StationMessage::QueueWriteWarning(1, {}));
    // An empty text clears the write warning.
    QCOMPARE(Main->QueueWriteWarning(1), QString());
    QVERIFY(!Main->QueuesStatus());
}

void TstPrinterStatus::badRecordsChangeNothing() {
    // Queues without a queue action, print boxes beyond the last, kinds nobody sends.
    Main->ReceiveMessage(StationMessage::QueueAlert(5, 1));
    // Only two queues exist, so keys 5 and 999 name none; kind 9 and key 0 are ignored too.
    Main->ReceiveMessage(StationMessage::QueueAlert(999, 2));
    Main->ReceiveMessage(StationMessage::QueueAlert(1, 9));
    Main->ReceiveMessage(StationMessage::QueueAlert(0, 1));
    QVERIFY(!Main->QueuesStatus());
    // Box numbers beyond the last unit are ignored, even with a fault and paper out.
    Report(999, 4, 3);
    Report(9, 4, 3);
    QVERIFY(!Main->PrinterStatus());
    // A record cut short is passed over.
    Main->ReceiveMessage(QByteArray("*pP001\x05Skř", 10));
    // The explicit length 10 ends the text inside the record, which must leave every box unknown.
    QVERIFY(!Main->PrinterStatus());
    for (int b = 0; b < TFormMainLobrana::MaxUnits; ++b)
        QVERIFY(!Main->PrintBox(b).Known);
    // Two records in one text (a server answers "*pX" with every box): each counts, in order,
    // so the second box's paper out reaches the desk.
    Main->ReceiveMessage(StationMessage::FullListMarker() +
                         StationMessage::PrintBoxState(1, u"A"_s, 0, 1) +
                         StationMessage::PrintBoxState(2, u"B"_s, 0, 3));
    // The full-list marker is followed by two box records, and both are applied in order.
    QVERIFY(Main->PrintBox(1).Known);
    QVERIFY(Main->PrintBox(2).Known);
    QCOMPARE(int(Main->PrintBox(2).Paper), 3);
    QCOMPARE(FrameTexts(Main->PrinterStatus()), u"A:Papíru je dostatek#1|B:Papír došel#3"_s);
}

void TstPrinterStatus::hiddenWhileTheServerIsAway() {
    // One box with paper out opens the printer window; the queue alert then opens the
    // queue-warning window.
    Run(u"1.0.3"_s);
    Main->ReceiveMessage(StationMessage::QueueAlert(1, 2));
    QVERIFY(PrinterVisible());
    // Hiding both windows also disables the tray action "Stav tiskárny" while the server is away.
    Main->HideWindows();
    QVERIFY(!PrinterVisible());
    QVERIFY(!Main->QueuesStatus()->isVisible());
    QVERIFY(!Main->StavTiskarny->isEnabled());
    // The first connection shows nothing by itself; a return does.
    Main->RestoreWindows(false);
    QVERIFY(!PrinterVisible());
    // Restoring with false re-enables the tray action but shows neither window.
    QVERIFY(Main->StavTiskarny->isEnabled());
    Main->HideWindows();
    Main->RestoreWindows(true);
    // Restoring with true brings back both windows hidden by HideWindows.
    QVERIFY(PrinterVisible());
    QVERIFY(Main->QueuesStatus()->isVisible());
    // A window the user had closed stays closed.
    Main->QueuesStatus()->close();
    // The queue window still exists after close(), so isVisible can be asked below; it is no
    // longer restored.
    Main->HideWindows();
    Main->RestoreWindows(true);
    QVERIFY(!Main->QueuesStatus()->isVisible());
}

QTEST_MAIN(TstPrinterStatus)
#include "tst_printerstatus.moc"
