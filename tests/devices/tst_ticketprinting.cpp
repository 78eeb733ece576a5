// Tickets from the button to the paper: the engine, the real ticket printer and the print box on
// a simulated bus that decodes every print job. Ticks are driven directly.
#include "devicefixture.h"
#include "support/dialogs.h"
#include "support/ink.h"

#include "app/wiring.h"
#include "tickets/designer/setupticket.h"
#include "tickets/designer/setupticketdialogs.h"
#include "tickets/ticketnodes.h"
#include "tickets/ticketprinter.h"
#include "tickets/ticketrender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QImage Gray(const QImage& image) {
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// The printed ticket is the library's drawing. Two drawings of the same large glyph in one
// process now and then place an edge a few dots apart on a scan line or two (seen in about
// one run in ten, never in a process that only draws tickets); any other difference, such as
// another number, text, layout or coding, changes thousands of dots.
bool SameDrawing(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return false;
    const QImage ga = Gray(a);
    const QImage gb = Gray(b);
    int differing = 0;
    for (int y = 0; y < ga.height(); ++y) {
        const uchar* ra = ga.constScanLine(y);
        const uchar* rb = gb.constScanLine(y);
        for (int x = 0; x < ga.width(); ++x)
            differing += ra[x] != rb[x];
    }
    if (differing > 0)
        qInfo("the drawings differ in %d dots", differing);
    return differing <= 32;
}

// The real ticket printer behind the engine's port, handing its tickets to the print boxes.
struct TTicketPrinting {
    TTicketPrinter Printer;
    TSetupTree& Tree;
    explicit TTicketPrinting(TDeviceFixture& f) : Tree(*f.Tree) {
        ConnectTicketPrinter(Printer);
        Tree.Ports().SetTickets(&Printer);
    }
    ~TTicketPrinting() { Tree.Ports().SetTickets(nullptr); }
};

QString ArtifactsDir(const QString& name) {
    return qEnvironmentVariable("LOBRANA_BUILD_DIR") + u"/artifacts/ticket-printing/"_s + name;
}

lobrana::devsim::TSimConfig PrintingSim(const QString& name) {
    QDir(ArtifactsDir(name)).removeRecursively();
    lobrana::devsim::TSimConfig config;
    config.ticketsDir = ArtifactsDir(name);
    return config;
}

// The decoded tickets the simulator wrote, in print order (empty jobs write none).
QList<QJsonObject> PrintedTickets(const TSimBus& bus) {
    QList<QJsonObject> tickets;
    for (const QJsonObject& o : bus.Events(u"ticket"_s))
        if (o.contains(u"file"_s))
            tickets.append(o);
    return tickets;
}

// Print headers of jobs with a drawing (not the 2-byte probes of a printer in error).
int DrawnHeaders(const TSimBus& bus) {
    int n = 0;
    for (const QJsonObject& o : bus.Events(u"print-header"_s))
        n += o.value(u"lines"_s).toInt() > 0;
    return n;
}

// What the tickets library draws for the candidate, as a printer decodes it.
QImage LibraryTicket(const TCandidate* candidate, bool crossed) {
    TFormPrint form;
    const TPrintJob job = MakeTicketPrintJob(form, candidate, crossed, TClock::Now());
    QString error;
    const QImage image = DecodePrintData(job.Data, &error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return image;
}

// The designer page of a layout node, loaded from the store as the setup window does.
std::unique_ptr<TSetupTicket> OpenDesigner(TSetupNode* node) {
    auto page = std::make_unique<TSetupTicket>();
    page->Node = node;
    TRegistry key;
    if (node->OpenKey(key))
        page->LoadValues(key);
    page->show();
    return page;
}

// "Ulož" of the setup window.
bool SaveDesigner(TSetupTicket& page) {
    TRegistry key;
    if (!page.CheckValues() || !page.Node->OpenKey(key))
        return false;
    page.SaveFailed = false;
    page.SaveValues(key);
    return !page.SaveFailed;
}

} // namespace

class TestTicketPrinting : public QObject {
    Q_OBJECT

    static bool WaitConnected(TCPUNode* node) {
        return QTest::qWaitFor([&] { return node->ConnectState == TLinkNode::Connected; }, 8000);
    }

    // The fixture started with layout nodes under every queue and the shipped ticket font.
    static void StartWithTickets(TDeviceFixture& f) {
        RegisterTicketNodes(*f.Tree);
        QVERIFY(PrepareProgramFolder());
        f.Start();
        QVERIFY(f.Box);
    }

private slots:
    // A press prints the candidate's ticket (or, for a closed queue that refuses, the refusal
    // ticket) exactly as the tickets library draws it, and the printer goes through its cycle:
    // printing, the cut after the first report, ready after the next.
    void pressPrintsTicket_data() {
        QTest::addColumn<bool>("closed");
        QTest::newRow("ticket") << false;
        QTest::newRow("refusal") << true;
    }
    void pressPrintsTicket() {
        QFETCH(bool, closed);
        // The ticket and the library's drawing of it must see the same minute.
        const QDateTime frozen = QDateTime::currentDateTime();
        TClock::SetSource([frozen] { return frozen; });
        auto restore = qScopeGuard([] { TClock::SetSource({}); });
        TDeviceFixture f;
        TTicketPrinting printing(f);
        StartWithTickets(f);
        TQueueNode* queue = f.Tree->QueuesNode->QueueByNumber(1);
        if (closed) {
            queue->UnabledAction = 1;
            queue->UpdateTicketNodes();
            queue->SetActive(false);
            QVERIFY(queue->RefusalCandidate);
        }
        TSimBus bus(f.LinkPath(u"bus"_s),
                    PrintingSim(QString::fromLatin1(QTest::currentDataTag())));
        f.ConnectTo(bus.link);
        QVERIFY(WaitConnected(f.Box));

        QVERIFY(bus.Command(u"press 0"_s));
        QVERIFY(QTest::qWaitFor([&] { return !PrintedTickets(bus).isEmpty(); }, 10000));
        const QJsonObject ticket = PrintedTickets(bus).first();
        QVERIFY2(!ticket.contains(u"error"_s), qPrintable(ticket.value(u"error"_s).toString()));
        QCOMPARE(ticket.value(u"bytes"_s).toInt(), ticket.value(u"header_bytes"_s).toInt());
        const QImage printed(ticket.value(u"file"_s).toString());
        QVERIFY(!printed.isNull());

        const TCandidate* candidate = closed ? queue->RefusalCandidate : queue->FindCandidate(100);
        QVERIFY(candidate);
        QCOMPARE(f.Box->LastCandidate, candidate);
        QCOMPARE(int(queue->Candidates.size()), closed ? 0 : 1);
        const QImage expected = LibraryTicket(candidate, false);
        QCOMPARE(printed.size(), expected.size());
        QVERIFY(SameDrawing(printed, expected));
        // A drawing, not a blank ticket; an ordinary one carries the large number.
        QVERIFY(Ink(printed, QRect(0, 0, 576, 80)) > 400);
        if (!closed)
            QVERIFY(Ink(printed, QRect(0, 180, 576, 320)) > 5000);

        // Printing, then the cut 00 64 after the printer's report, then ready again.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto cuts = bus.Events(u"cut"_s);
                return !cuts.isEmpty() && cuts.last().value(u"data"_s).toString() == u"00 64"_s;
            },
            5000));
        QVERIFY(
            QTest::qWaitFor([&] { return f.Box->PrinterState == 0 && !f.Box->Printing; }, 5000));
        QCOMPARE(PrintedTickets(bus).size(), 1);
    }

    // A layout designed in the designer for one queue, kept in the repository and loaded into
    // another queue, prints the same ticket in both, dot for dot what the preview showed.
    void designedLayoutPrints() {
        TDeviceFixture f;
        TTicketPrinting printing(f);
        StartWithTickets(f);
        TQueueNode* doctor = f.Tree->QueuesNode->QueueByNumber(1);
        TQueueNode* nurse = f.Tree->QueuesNode->QueueByNumber(2);

        // The surgery's name above its logo, nothing else.
        QImage logo(120, 60, QImage::Format_RGB32);
        logo.fill(Qt::white);
        QPainter(&logo).fillRect(10, 10, 100, 40, Qt::black);
        const QString logoFile = AbsoluteFromProgram(u"Obrázky/logo.bmp"_s);
        QVERIFY(logo.save(logoFile, "BMP"));
        auto page = OpenDesigner(doctor->TicketLayout);
        page->SelectAll->trigger();
        page->Delete->trigger();
        QVERIFY(page->Elements().empty());
        QTest::mouseClick(page->Canvas, Qt::RightButton, {}, QPoint(20, 10));
        page->CanvasMenu->close();
        OnDialog<TSetupTicketText>([](TSetupTicketText* t) {
            t->Edit->selectAll();
            t->Edit->insert(u"MUDr. Jana Nováková"_s);
            t->BOk->click();
        });
        page->NewText->trigger();
        QTest::mouseClick(page->Canvas, Qt::RightButton, {}, QPoint(0, 60));
        page->CanvasMenu->close();
        const auto chooser = TSetupTicket::PictureChooser();
        auto restore = qScopeGuard([chooser] { TSetupTicket::PictureChooser() = chooser; });
        TSetupTicket::PictureChooser() = [logoFile](QWidget*, const QString&) { return logoFile; };
        OnDialog<TSetupTicketImage>([](TSetupTicketImage* d) {
            d->Proportional->setChecked(true);
            for (QLineEdit* edit : {d->EditLeft, d->EditWidth})
                edit->clear();
            QTest::keyClicks(d->EditLeft, u"84"_s);
            QTest::keyClicks(d->EditWidth, u"120"_s);
            d->BOk->click();
        });
        page->NewImage->trigger();
        QCOMPARE(int(page->Elements().size()), 2);
        const TMyElement& picture = page->Elements().back()->Element();
        QCOMPARE(QRect(picture.Left, picture.Top, picture.Width(), picture.Height()),
                 QRect(84, 60, 120, 60));
        QVERIFY(SaveDesigner(*page));
        OnDialog<TFormSetupTicketSave>([](TFormSetupTicketSave* s) {
            s->TicketName->setCurrentText(u"Ordinace"_s);
            s->BOk->click();
        });
        page->SaveTicket->trigger();
        QCOMPARE(TTicketsRepository::Names(), QStringList{u"Ordinace"_s});
        QImage preview;
        OnDialog<TFormTicketPreview>([&](TFormTicketPreview* p) {
            preview = p->Printed;
            p->accept();
        });
        page->Preview->trigger();
        QVERIFY(!preview.isNull());
        page.reset();

        auto other = OpenDesigner(nurse->TicketLayout);
        QCOMPARE(int(other->Elements().size()), 5);
        for (QAction* a : other->LoadSaveMenu->actions())
            if (a->text() == u"Načtení lístku Ordinace"_s)
                a->trigger();
        QCOMPARE(int(other->Elements().size()), 2);
        QVERIFY(SaveDesigner(*other));
        other.reset();

        TSimBus bus(f.LinkPath(u"bus"_s), PrintingSim(u"designed"_s));
        f.ConnectTo(bus.link);
        QVERIFY(WaitConnected(f.Box));
        for (int button : {0, 1}) {
            QVERIFY(QTest::qWaitFor([&] { return f.Box->PrinterState == 0 && !f.Box->Printing; },
                                    5000));
            QVERIFY(bus.Command(u"press %1"_s.arg(button)));
            QVERIFY(QTest::qWaitFor([&] { return PrintedTickets(bus).size() > button; }, 10000));
        }
        QCOMPARE(int(doctor->Candidates.size()), 1);
        QCOMPARE(int(nurse->Candidates.size()), 1);
        for (const QJsonObject& ticket : PrintedTickets(bus)) {
            const QImage printed(ticket.value(u"file"_s).toString());
            QCOMPARE(printed.size(), preview.size());
            QVERIFY(SameDrawing(printed, preview));
        }
        // The name and the logo's bar are on the paper.
        QVERIFY(Ink(preview, QRect(0, 0, 576, 60)) > 500);
        QCOMPARE(Ink(preview, QRect(188, 140, 200, 80)), 200 * 80);
    }

    // After a printer error the printer comes back through a crossed test ticket of the last
    // candidate, sent on the 101st tick after the printer reported ready. A test ticket that
    // cannot be coded is not sent: the box shows why and the printer is ready again.
    void recoveryTestTicket_data() {
        QTest::addColumn<bool>("tooBig");
        QTest::newRow("printed") << false;
        QTest::newRow("too big") << true;
    }
    void recoveryTestTicket() {
        QFETCH(bool, tooBig);
        TDeviceFixture f;
        TTicketPrinting printing(f);
        StartWithTickets(f);
        TQueueNode* queue = f.Tree->QueuesNode->QueueByNumber(1);
        if (tooBig) {
            // A picture of single dots codes far beyond what the print box takes.
            QImage checks(288, 660, QImage::Format_RGB32);
            for (int y = 0; y < 660; ++y)
                for (int x = 0; x < 288; ++x)
                    checks.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            const QString file = AbsoluteFromProgram(u"Obrázky/checks.bmp"_s);
            QDir().mkpath(QFileInfo(file).path());
            QVERIFY(checks.save(file, "BMP"));
            TElementList layout;
            layout.emplace_back(new TMyImage(288, 660, 0, 0, file));
            QList<int> outside;
            QVERIFY(WriteLayout(queue->TicketLayout->KeyPath(), layout, &outside));
        }
        TSimBus bus(f.LinkPath(u"bus"_s),
                    PrintingSim(QString::fromLatin1(QTest::currentDataTag())));
        f.ConnectTo(bus.link);
        QVERIFY(WaitConnected(f.Box));
        TPrintBoxNode* box = f.Box;
        box->LastCandidate = queue->NewCandidate(1, 1, {});

        // The printer is unavailable: a job is refused with 10.
        QVERIFY(bus.Command(u"fault 10"_s));
        box->SendTicket(2, 0, TPrintBoxNode::PrinterPrinting, QByteArray("\x10\x03", 2));
        QVERIFY(QTest::qWaitFor([&] { return box->AlertState == 3; }, 5000));
        QVERIFY(bus.Command(u"fault none"_s));
        QVERIFY(QTest::qWaitFor([&] { return box->PrinterState == 0; }, 5000));
        const int drawn = DrawnHeaders(bus);
        f.Tick(100);
        QCOMPARE(box->AlertState, 3);
        QCOMPARE(DrawnHeaders(bus), drawn);
        if (tooBig)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"not sent.*příliš velký"_s));
        f.Tick(1);
        QCOMPARE(box->AlertState, 0);
        if (tooBig) {
            QVERIFY(box->ErrorText.startsWith(u"Lístek je pro tiskárnu příliš velký"_s));
            QCOMPARE(box->PrinterState, int(TPrintBoxNode::PrinterReady));
            QVERIFY(queue->FindCandidate(100));
            QTest::qWait(300); // nothing may follow on the line
            QCOMPARE(DrawnHeaders(bus), drawn);
            return;
        }
        QCOMPARE(box->PrinterState, int(TPrintBoxNode::PrinterTestTicket));
        QVERIFY(QTest::qWaitFor([&] { return !PrintedTickets(bus).isEmpty(); }, 10000));
        const QImage printed(PrintedTickets(bus).first().value(u"file"_s).toString());
        QVERIFY(SameDrawing(printed, LibraryTicket(box->LastCandidate, true)));
        // Both diagonals reach the corners of the used height.
        const int bottom = printed.height() - 1;
        for (const QPoint p : {QPoint(1, 1), QPoint(574, 1), QPoint(1, bottom - 1),
                               QPoint(574, bottom - 1), QPoint(288, printed.height() / 2)})
            QVERIFY2(Black(printed, p.x(), p.y()), qPrintable(u"%1,%2"_s.arg(p.x()).arg(p.y())));
        QVERIFY(QTest::qWaitFor([&] { return box->PrinterState == 0; }, 5000));
    }
};

QTEST_MAIN(TestTicketPrinting)
#include "tst_ticketprinting.moc"
