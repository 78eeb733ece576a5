// Tickets drawn for candidates, coded as print data and decoded again: the default layouts, the
// placement and scaling of texts, pictures, crossed and blank tickets, and what is not sent.

#include "commands/commandfixture.h"
#include "support/ink.h"

#include "tickets/ticketnodes.h"
#include "tickets/ticketprinter.h"
#include "tickets/ticketrender.h"
#include "tickets/ticketvalues.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

QRect InkBounds(const QImage& image, const QRect& box) {
    QRect bounds;
    const QRect r = box.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Black(image, x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The image as a printer would make it from the print data.
QImage Printed(const TPrintJob& job) {
    QString error;
    const QImage image = DecodePrintData(job.Data, &error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return image;
}

void KeepArtifact(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("LOBRANA_BUILD_DIR") + u"/artifacts/tickets"_s;
    QDir().mkpath(dir);
    image.save(dir + u'/' + name + u".png"_s, "PNG");
}

// The values of an element key, by name.
using TRawValues = QList<std::pair<QString, QVariant>>;

// Writes an element key value by value, as anything that reaches the store could.
void StoreRaw(const QString& key, const TRawValues& values) {
    TRegistry reg;
    QVERIFY(reg.OpenKey(key, true));
    for (const auto& [name, value] : values)
        QVERIFY(value.typeId() == QMetaType::QString ? reg.WriteString(name, value.toString())
                                                     : reg.WriteInteger(name, value.toInt()));
}

QString WriteImage(const QString& name, const QImage& image) {
    const QString path = AbsoluteFromProgram(u"Obrázky/"_s + name);
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path, "BMP") ? path : QString();
}

} // namespace

class TestTicketRender : public QObject {
    Q_OBJECT
    std::unique_ptr<TCommandFixture> F;
    TFormPrint Form;
    TQueueNode* Q = nullptr;

    const QDateTime Now = QDateTime(QDate(2025, 3, 3), QTime(8, 0));

    void StoreLayout(TSetupNode* node, TElementList elements) {
        QList<int> outside;
        QVERIFY(WriteLayout(node->KeyPath(), elements, &outside));
    }

private slots:
    void init() {
        F = std::make_unique<TCommandFixture>();
        F->Prepare = [](TSetupTree& tree) { RegisterTicketNodes(tree); };
        QVERIFY(PrepareProgramFolder()); // the shipped ticket font
        F->Start();
        Q = F->Queue(1);
    }
    void cleanup() { F.reset(); }

    void defaultLayouts_data() {
        QTest::addColumn<int>("unabledAction");
        QTest::addColumn<QList<QRect>>("boxes"); // where each text's ink lies, in dots
        QTest::addColumn<int>("numberBox");      // the box of the number; -1 none
        QTest::newRow("ticket") << 0
                                << QList<QRect>{{0, 0, 576, 80},
                                                {0, 80, 576, 40},
                                                {0, 120, 576, 60},
                                                {0, 180, 576, 320},
                                                {0, 500, 576, 70}}
                                << 3;
        QTest::newRow("refusal") << 1
                                 << QList<QRect>{{0, 0, 576, 80},
                                                 {0, 80, 576, 100},
                                                 {0, 180, 576, 60},
                                                 {0, 240, 576, 80},
                                                 {0, 320, 576, 60}}
                                 << -1;
        QTest::newRow("tomorrow") << 2
                                  << QList<QRect>{{0, 0, 576, 80},
                                                  {0, 80, 576, 40},
                                                  {0, 120, 576, 60},
                                                  {0, 180, 576, 320},
                                                  {0, 500, 576, 70}}
                                  << 3;
    }
    void defaultLayouts() {
        QFETCH(int, unabledAction);
        QFETCH(QList<QRect>, boxes);
        QFETCH(int, numberBox);
        Q->UnabledAction = quint8(unabledAction);
        Q->UpdateTicketNodes();
        F->Env.SetNow(QDateTime(QDate(2025, 3, 3), QTime(8, 7)));
        Q->NewCandidate(1, 1, {});
        TCandidate* c = Q->NewCandidate(1, 1, {});
        std::unique_ptr<TCandidate> tomorrow;
        if (unabledAction == 1) {
            c = Q->RefusalCandidate;
        } else if (unabledAction == 2) {
            tomorrow = std::make_unique<TCandidate>(nullptr, Q->TomorrowLayout);
            tomorrow->Number = c->Number;
            tomorrow->Issued = c->Issued;
            c = tomorrow.get();
        }
        const TPrintJob job = MakeTicketPrintJob(Form, c, false, Now);
        QVERIFY2(job.Error.isEmpty(), qPrintable(job.Error));
        QVERIFY(job.Problems.isEmpty());
        QCOMPARE(job.Mode, 1);
        QCOMPARE(job.Lines, Form.UsedHeight);
        const QImage printed = Printed(job);
        KeepArtifact(printed, QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(printed.height(), job.Lines);
        for (int y = 0; y < printed.height(); ++y)
            for (int x = 0; x < TicketWidth; ++x)
                if (Black(printed, x, y) != Black(Form.Platno, x, y))
                    QFAIL(qPrintable(u"printed pixel %1,%2 differs"_s.arg(x).arg(y)));

        // Every text has ink in its box, and there is none elsewhere.
        int inside = 0;
        for (const QRect& box : boxes) {
            const int ink = Ink(printed, box);
            QVERIFY2(ink > 400, qPrintable(u"box %1: %2"_s.arg(boxes.indexOf(box)).arg(ink)));
            inside += ink;
        }
        QCOMPARE(Ink(printed, printed.rect()), inside);
        if (numberBox >= 0) {
            // The number is large: at least 25 mm tall at 8 dots per millimetre.
            const QRect number = InkBounds(printed, boxes[numberBox]);
            QVERIFY2(number.height() >= 200, qPrintable(QString::number(number.height())));
            QVERIFY2(number.width() >= 300, qPrintable(QString::number(number.width())));
            QVERIFY(number.right() < TicketWidth - 1); // not cut at the edge
            // Another number changes that box only.
            c->Number = 888;
            const QImage other = Printed(MakeTicketPrintJob(Form, c, false, Now));
            QCOMPARE(other.copy(0, 0, 576, 180), printed.copy(0, 0, 576, 180));
            QVERIFY(other.copy(boxes[numberBox]) != printed.copy(boxes[numberBox]));
            const QRect wide = InkBounds(other, boxes[numberBox]);
            QVERIFY2(wide.left() > 0 && wide.right() < TicketWidth - 1,
                     qPrintable(u"888 from %1 to %2"_s.arg(wide.left()).arg(wide.right())));
        }
    }

    void textsKeepTheirPlace_data() {
        QTest::addColumn<int>("align"); // 0 left, 1 centre, 2 right
        QTest::newRow("left") << 0;
        QTest::newRow("centre") << 1;
        QTest::newRow("right") << 2;
    }
    void textsKeepTheirPlace() {
        QFETCH(int, align);
        TMyLabel sample(u"Arial"_s, 16, true, false, {}, {}, 10, 0, TMyLabel::Identification);
        const int w0 = sample.Width();
        const int left = align == 0 ? 0 : align == 1 ? (DesignWidth - w0) / 2 : DesignWidth - w0;
        TElementList layout;
        layout.emplace_back(
            new TMyLabel(u"Arial"_s, 16, true, false, {}, {}, 10, left, TMyLabel::Identification));
        StoreLayout(Q->TicketLayout, std::move(layout));
        TCandidate* c = Q->NewCandidate(1, 1, {});
        c->SetNote(u"Marie Svobodová-Dvořáková"_s); // longer than the sample
        const QImage printed = Printed(MakeTicketPrintJob(Form, c, false, Now));
        KeepArtifact(printed, u"align-"_s + QString::fromLatin1(QTest::currentDataTag()));
        const QRect ink = InkBounds(printed, printed.rect());
        QVERIFY(ink.width() > 2 * w0); // the longer value
        switch (align) {
        case 0:
            QVERIFY2(ink.left() <= 4, qPrintable(QString::number(ink.left())));
            break;
        case 1:
            QVERIFY2(qAbs(ink.center().x() - TicketWidth / 2) <= 4,
                     qPrintable(QString::number(ink.center().x())));
            break;
        default:
            QVERIFY2(ink.right() >= TicketWidth - 5, qPrintable(QString::number(ink.right())));
        }
    }

    void textScaling() {
        TMyLabel label(u"Arial"_s, 18, true, false, u"Vítejte v naší lobraně"_s, {}, 7, 22, 0);
        const int w0 = label.Width();
        Form.Clear();
        Form.DrawLabel(label);
        QVERIFY(label.PointSize < RoundHalfEven(18 * 2.2)); // 2.2 times was too wide
        QVERIFY(label.PointSize >= 36);
        QVERIFY(label.Width() <= 2 * w0);
        QCOMPARE(label.Top, 7); // the design value; drawn at 14
        QCOMPARE(Form.UsedHeight, 14 + label.Height());
        QCOMPARE(Ink(Form.Platno, QRect(0, 0, 576, 14)), 0);
    }

    // The font is scaled to the largest size at which the text stays within twice its design
    // width, from the sizes of a welcome line up to the largest a layout can hold.
    void fittingTakesTheLargestSizeThatFits_data() {
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("welcome") << u"Arial"_s << 18 << u"Vítejte v naší lobraně"_s;
        QTest::newRow("number") << u"Out Line"_s << 107 << u"999"_s;
        QTest::newRow("largest") << u"Arial"_s << MaxPointSize << u"Vstupte po vyvolání čísla"_s;
        QTest::newRow("smallest") << u"Arial"_s << MinPointSize << u"i"_s;
    }
    void fittingTakesTheLargestSizeThatFits() {
        QFETCH(QString, font);
        QFETCH(int, size);
        QFETCH(QString, text);
        TMyLabel label(font, size, true, false, text, {}, 0, 0, TMyLabel::Normal);
        const int w0 = label.Width();
        Form.Clear();
        Form.DrawLabel(label);
        const int fitted = label.PointSize;
        QVERIFY(fitted >= MinPointSize && fitted <= RoundHalfEven(size * 2.2));
        QVERIFY2(label.Width() <= 2 * w0 || fitted == MinPointSize,
                 qPrintable(u"%1 at %2"_s.arg(label.Width()).arg(fitted)));
        if (fitted < RoundHalfEven(size * 2.2)) {
            label.PointSize = fitted + 1;
            QVERIFY2(label.Width() > 2 * w0, qPrintable(QString::number(fitted)));
        }
        QVERIFY(Form.UsedHeight > 0 && Form.UsedHeight <= TicketHeight);
    }

    // Values no designer writes still print within the paper: a picture 10^9 design pixels
    // wide, texts at 2^31 or below zero, a font of 2^31 points.
    void storedValuesPrintWithinThePaper_data() {
        QTest::addColumn<TRawValues>("values");
        QTest::addColumn<QRect>("ink"); // where the ink lies; empty: anywhere on the paper
        QTest::addColumn<int>("lines");
        const int most = std::numeric_limits<int>::max();
        const int least = std::numeric_limits<int>::min();
        const QString bar = u"Obrázky/bar.bmp"_s; // all black
        QTest::newRow("picture 10^9 wide")
            << TRawValues{{u"Type"_s, -1},          {u"Top"_s, 10},    {u"Left"_s, 0},
                          {u"Width"_s, 1000000000}, {u"Height"_s, 20}, {u"File"_s, bar}}
            << QRect(0, 20, TicketWidth, 40) << 60;
        QTest::newRow("picture at 2^31")
            << TRawValues{{u"Type"_s, -1},    {u"Top"_s, most},    {u"Left"_s, most},
                          {u"Width"_s, most}, {u"Height"_s, most}, {u"File"_s, bar}}
            << QRect() << TicketHeight;
        QTest::newRow("picture before the paper")
            << TRawValues{{u"Type"_s, -1},  {u"Top"_s, least}, {u"Left"_s, -30},
                          {u"Width"_s, 40}, {u"Height"_s, 20}, {u"File"_s, bar}}
            << QRect(0, 0, 80, 40) << 40;
        QTest::newRow("text of 2^31 points at 2^31") << TRawValues{{u"Type"_s, 0},
                                                                   {u"First Text"_s, u"Vítejte"_s},
                                                                   {u"Font Name"_s, u"Arial"_s},
                                                                   {u"Font Size"_s, most},
                                                                   {u"Font Bold"_s, 1},
                                                                   {u"Font Italic"_s, 0},
                                                                   {u"Top"_s, most},
                                                                   {u"Left"_s, most}}
                                                     << QRect() << TicketHeight;
        QTest::newRow("number of 2^31 points at the top")
            << TRawValues{{u"Type"_s, 4},         {u"Font Name"_s, u"Out Line"_s},
                          {u"Font Size"_s, most}, {u"Font Bold"_s, 1},
                          {u"Font Italic"_s, 0},  {u"Top"_s, least},
                          {u"Left"_s, least}}
            << QRect() << -1;
    }
    void storedValuesPrintWithinThePaper() {
        QFETCH(TRawValues, values);
        QFETCH(QRect, ink);
        QFETCH(int, lines);
        QImage bar(20, 10, QImage::Format_RGB32);
        bar.fill(Qt::black);
        QVERIFY(!WriteImage(u"bar.bmp"_s, bar).isEmpty());
        StoreRaw(Q->TicketLayout->KeyPath() + u"\\000"_s, values);
        TCandidate* c = Q->NewCandidate(1, 1, {});
        const TPrintJob job = MakeTicketPrintJob(Form, c, false, Now);
        QVERIFY2(job.Error.isEmpty(), qPrintable(job.Error));
        QVERIFY(job.Problems.isEmpty());
        QVERIFY(job.Lines > 0 && job.Lines <= TicketHeight);
        if (lines > 0)
            QCOMPARE(job.Lines, lines);
        const QImage printed = Printed(job);
        QCOMPARE(printed.height(), job.Lines);
        if (!ink.isEmpty()) {
            QCOMPARE(InkBounds(printed, printed.rect()), ink);
            QCOMPARE(Ink(printed, ink), ink.width() * ink.height());
        }
    }

    // A text element that cannot be read (here the number, without its font size, or an
    // element without its kind) refuses the whole ticket: the box is told why, the log says
    // so, and the candidate stays. A missing picture beside it does not change that.
    void unreadableElementRefusesTheTicket_data() {
        QTest::addColumn<TRawValues>("broken");
        QTest::newRow("number without its size")
            << TRawValues{{u"Type"_s, 4},      {u"Font Name"_s, u"Out Line"_s},
                          {u"Font Bold"_s, 1}, {u"Font Italic"_s, 0},
                          {u"Top"_s, 40},      {u"Left"_s, 1}};
        QTest::newRow("element without its kind")
            << TRawValues{{u"First Text"_s, u"Vstupte"_s}, {u"Top"_s, 300}, {u"Left"_s, 0}};
    }
    void unreadableElementRefusesTheTicket() {
        QFETCH(TRawValues, broken);
        const QString key = Q->TicketLayout->KeyPath();
        TElementList layout;
        layout.emplace_back(
            new TMyLabel(u"Arial"_s, 18, true, false, u"Vítejte"_s, {}, 0, 0, TMyLabel::Normal));
        layout.emplace_back(
            new TMyImage(100, 100, 200, 0, AbsoluteFromProgram(u"Obrázky/x.bmp"_s)));
        StoreLayout(Q->TicketLayout, std::move(layout));
        StoreRaw(key + u"\\002"_s, broken);
        TCandidate* c = Q->NewCandidate(1, 1, {});

        TTicketPrinter printer;
        int sent = 0;
        QStringList refused;
        printer.Deliver = [&](TSetupNode*, const TPrintJob&) { ++sent; };
        printer.Refuse = [&](TSetupNode*, const QString& error) { refused << error; };
        TTestItemNode box(F->Tree.get(), nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"ticket 100 for .* not sent: "
                                                              u"Lístek nelze vytisknout.*002"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"ticket 100: .*002"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"ticket 100: .*x\\.bmp"_s));
        printer.RenderTicket(&box, c, false);
        QCOMPARE(sent, 0);
        QCOMPARE(refused, QStringList{u"Lístek nelze vytisknout: jeho prvek 002 nelze přečíst"_s});
        QVERIFY(Q->FindCandidate(c->Number));

        // Mended, the same candidate's ticket prints.
        TRegistry reg;
        QVERIFY(reg.OpenKey(key + u"\\002"_s, false));
        QVERIFY(reg.WriteInteger(u"Type"_s, 4));
        QVERIFY(reg.WriteInteger(u"Font Size"_s, 60));
        QVERIFY(reg.WriteInteger(u"Font Bold"_s, 1));
        QVERIFY(reg.WriteInteger(u"Font Italic"_s, 0));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"without an element.*x\\.bmp"_s));
        printer.RenderTicket(&box, c, false);
        QCOMPARE(sent, 1);
    }

    void crossedAndBlank_data() {
        QTest::addColumn<bool>("withCandidate");
        QTest::newRow("ticket") << true;
        QTest::newRow("blank") << false;
    }
    void crossedAndBlank() {
        QFETCH(bool, withCandidate);
        TCandidate* c = withCandidate ? Q->NewCandidate(1, 1, {}) : nullptr;
        const TPrintJob plain = MakeTicketPrintJob(Form, c, false, Now);
        const TPrintJob crossed = MakeTicketPrintJob(Form, c, true, Now);
        QCOMPARE(plain.Mode, 1);
        QCOMPARE(crossed.Mode, 2);
        QCOMPARE(crossed.Lines, plain.Lines);
        if (!withCandidate) {
            QCOMPARE(plain.Lines, 576);
            QCOMPARE(Ink(Printed(plain), QRect(0, 0, 576, 576)), 0);
        }
        const QImage image = Printed(crossed);
        KeepArtifact(image, u"crossed-"_s + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(image.height(), crossed.Lines);
        const int h = crossed.Lines;
        for (int i = 0; i <= 20; ++i) {
            const int y = std::min(h - 1, h * i / 20);
            const int x = std::min(575, TicketWidth * i / 20);
            QVERIFY2(Ink(image, QRect(x - 3, y - 3, 7, 7)) > 0, qPrintable(u"\\ at %1"_s.arg(i)));
            QVERIFY2(Ink(image, QRect(575 - x - 3, y - 3, 7, 7)) > 0,
                     qPrintable(u"/ at %1"_s.arg(i)));
        }
    }

    void picturesAndMissingFiles() {
        // A picture black on its left half, over a text: AND keeps the text where it is white.
        QImage half(100, 20, QImage::Format_RGB32);
        half.fill(Qt::white);
        QPainter(&half).fillRect(0, 0, 50, 20, Qt::black);
        const QString picture = WriteImage(u"half.bmp"_s, half);
        const QString gone = WriteImage(u"gone.bmp"_s, half);
        QVERIFY(QFile::remove(gone));
        TElementList layout;
        layout.emplace_back(new TMyLabel(u"Arial"_s, 20, true, false, u"MMMMMMMMMMM"_s, {}, 200, 0,
                                         TMyLabel::Normal));
        layout.emplace_back(new TMyImage(288, 40, 200, 0, picture));
        layout.emplace_back(new TMyImage(100, 100, 0, 0, gone));
        StoreLayout(Q->TicketLayout, std::move(layout));
        TCandidate* c = Q->NewCandidate(1, 1, {});

        TTicketPrinter printer;
        QList<TPrintJob> sent;
        QStringList refused;
        printer.Deliver = [&](TSetupNode*, const TPrintJob& job) { sent << job; };
        printer.Refuse = [&](TSetupNode*, const QString& error) { refused << error; };
        TTestItemNode box(F->Tree.get(), nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"gone\\.bmp"_s));
        printer.RenderTicket(&box, c, false);
        QCOMPARE(sent.size(), 1);
        QVERIFY(refused.isEmpty());
        QCOMPARE(sent[0].Problems.size(), 1);
        const QImage image = Printed(sent[0]);
        KeepArtifact(image, u"picture"_s);
        QCOMPARE(sent[0].Lines, 480); // the picture's bottom: 2 x (200 + 40)
        QCOMPARE(Ink(image, QRect(0, 400, 288, 80)), 288 * 80);
        QVERIFY(Ink(image, QRect(300, 400, 276, 80)) > 1000); // the text shows through
        QCOMPARE(Ink(image, QRect(0, 0, 576, 400)), 0);       // nothing of the lost picture
    }

    void tooBigIsNotSent() {
        QImage checks(288, 660, QImage::Format_RGB32);
        for (int y = 0; y < 660; ++y)
            for (int x = 0; x < 288; ++x)
                checks.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        TElementList layout;
        layout.emplace_back(new TMyImage(288, 660, 0, 0, WriteImage(u"checks.bmp"_s, checks)));
        StoreLayout(Q->TicketLayout, std::move(layout));
        TCandidate* c = Q->NewCandidate(1, 1, {});
        TTicketPrinter printer;
        int sent = 0;
        QStringList refused;
        printer.Deliver = [&](TSetupNode*, const TPrintJob&) { ++sent; };
        printer.Refuse = [&](TSetupNode*, const QString& error) { refused << error; };
        TTestItemNode box(F->Tree.get(), nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"not sent.*příliš velký"_s));
        printer.RenderTicket(&box, c, false);
        QCOMPARE(sent, 0);
        QCOMPARE(refused.size(), 1);
        QVERIFY(refused[0].startsWith(u"Lístek je pro tiskárnu příliš velký"_s));
        QVERIFY(Q->FindCandidate(c->Number)); // the candidate stays
    }

    void pressPrintsThroughThePort() {
        TTicketPrinter printer;
        QList<TPrintJob> sent;
        printer.Deliver = [&](TSetupNode*, const TPrintJob& job) { sent << job; };
        F->Tree->Ports().SetTickets(&printer);
        F->Buttons->CreateButton(u"Lékař"_s, 0, 1, 1);
        TTestItemNode box(F->Tree.get(), nullptr);
        F->Buttons->PressButton(0, &box);
        // The ticket follows once the candidate is on disk.
        QTRY_COMPARE(sent.size(), 1);
        F->Tree->Ports().SetTickets(&F->Ports);
        QCOMPARE(sent[0].Mode, 1);
        QVERIFY(sent[0].Data.endsWith(QByteArray::fromHex("1003")));
        QCOMPARE(Printed(sent[0]).height(), sent[0].Lines);
    }

    void repositoryRoundTripRendersTheSame() {
        TElementList layout;
        layout.emplace_back(new TMyLabel(u"Arial"_s, 14, false, true, u"Pořadí"_s, u"v řadě"_s, 5,
                                         30, TMyLabel::Position));
        layout.emplace_back(
            new TMyLabel(u"Out Line"_s, 60, true, false, {}, {}, 40, 40, TMyLabel::Number));
        StoreLayout(Q->TicketLayout, std::move(layout));
        TCandidate* c = Q->NewCandidate(1, 1, {});
        const TPrintJob before = MakeTicketPrintJob(Form, c, false, Now);

        const QString key = Q->TicketLayout->KeyPath();
        TLayoutRead stored = ReadLayout(key, BuildTicketLayout);
        QList<int> outside;
        QVERIFY(TTicketsRepository::Save(u"Vzor"_s, stored.Elements, &outside));
        TRegistry reg;
        QVERIFY(reg.OpenKey(key, false));
        ClearSubkeys(reg);
        QVERIFY(ReadLayout(key, BuildTicketLayout).IsDefault);
        QVERIFY(WriteLayout(key, TTicketsRepository::Load(u"Vzor"_s, BuildTicketLayout).Elements,
                            &outside));
        const TPrintJob after = MakeTicketPrintJob(Form, c, false, Now);
        QCOMPARE(after.Data, before.Data);
        QCOMPARE(after.Lines, before.Lines);
    }

    // A press draws its layout from memory: read once, then again only when a stored value
    // changed (here, from this connection, from another one, or undone) or a picture file did.
    // Each drawing is the one a fresh read would give.
    void layoutIsReadOnceUntilItChanges() {
        QImage black(40, 40, QImage::Format_RGB32);
        black.fill(Qt::black);
        const QString picture = WriteImage(u"square.bmp"_s, black);
        TElementList layout;
        layout.emplace_back(
            new TMyLabel(u"Out Line"_s, 60, true, false, {}, {}, 0, 0, TMyLabel::Number));
        layout.emplace_back(new TMyImage(40, 40, 300, 0, picture));
        StoreLayout(Q->TicketLayout, std::move(layout));
        const QString key = Q->TicketLayout->KeyPath();
        TCandidate* first = Q->NewCandidate(1, 1, {});
        TCandidate* second = Q->NewCandidate(1, 1, {});

        // What a form that has read nothing before draws: the store and the files as they are.
        const auto same = [&](const TPrintJob& job, const TCandidate* c) {
            TFormPrint fresh;
            const TPrintJob expected = MakeTicketPrintJob(fresh, c, false, Now);
            return job.Data == expected.Data && job.Problems == expected.Problems;
        };
        const TPrintJob one = MakeTicketPrintJob(Form, first, false, Now);
        const int reads = Form.Layouts.Reads();
        const TPrintJob two = MakeTicketPrintJob(Form, second, false, Now);
        QVERIFY(two.Data != one.Data); // another number
        QVERIFY(same(two, second));
        // The kept elements are not changed by drawing: the first ticket comes out as before.
        QCOMPARE(MakeTicketPrintJob(Form, first, false, Now).Data, one.Data);
        QCOMPARE(Form.Layouts.Reads(), reads);
        QCOMPARE(Ink(Printed(one), QRect(0, 600, 80, 80)), 80 * 80);

        // A value written through this program's store.
        TRegistry reg;
        QVERIFY(reg.OpenKey(key + u"\\001"_s, false));
        QVERIFY(reg.WriteInteger(u"Left"_s, 100));
        TPrintJob job = MakeTicketPrintJob(Form, first, false, Now);
        QCOMPARE(Form.Layouts.Reads(), reads + 1);
        QVERIFY(same(job, first));
        QCOMPARE(Ink(Printed(job), QRect(200, 600, 80, 80)), 80 * 80);

        // A value written by another connection to the file (lobrana-reg, another program).
        {
            TConfigStore other(TConfigStore::HiveFileName(THive::Machine));
            TRegistry foreign(other);
            QVERIFY(foreign.OpenKey(key + u"\\001"_s, false));
            QVERIFY(foreign.WriteInteger(u"Left"_s, 200));
        }
        job = MakeTicketPrintJob(Form, first, false, Now);
        QCOMPARE(Form.Layouts.Reads(), reads + 2);
        QVERIFY(same(job, first));
        QCOMPARE(Ink(Printed(job), QRect(400, 600, 80, 80)), 80 * 80);

        // A write that is undone: drawn while it stood, then as before it.
        TConfigStore& store = TConfigStore::Hive(THive::Machine);
        QVERIFY(store.Begin());
        QVERIFY(reg.WriteInteger(u"Left"_s, 0));
        QCOMPARE(Ink(Printed(MakeTicketPrintJob(Form, first, false, Now)), QRect(0, 600, 80, 80)),
                 80 * 80);
        store.Rollback();
        job = MakeTicketPrintJob(Form, first, false, Now);
        QVERIFY(same(job, first));
        QCOMPARE(Ink(Printed(job), QRect(400, 600, 80, 80)), 80 * 80);

        // The picture file replaced by a smaller picture, then removed.
        const int before = Form.Layouts.Reads();
        QImage half(20, 40, QImage::Format_RGB32);
        half.fill(Qt::white);
        QPainter(&half).fillRect(0, 0, 10, 40, Qt::black);
        QVERIFY(half.save(picture, "BMP"));
        job = MakeTicketPrintJob(Form, first, false, Now);
        QCOMPARE(Form.Layouts.Reads(), before + 1);
        QVERIFY(same(job, first));
        QCOMPARE(Ink(Printed(job), QRect(400, 600, 80, 80)), 40 * 80);
        QVERIFY(QFile::remove(picture));
        job = MakeTicketPrintJob(Form, first, false, Now);
        QCOMPARE(job.Problems.size(), 1);
        QVERIFY(same(job, first));
        QCOMPARE(Ink(Printed(job), QRect(0, 560, 576, 200)), 0);
        QCOMPARE(Form.Layouts.Reads(), before + 2);
    }

    void appointmentWindow_data() {
        QTest::addColumn<QList<int>>("calls"); // minutes of the day of first calls
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("window");
        QTest::newRow("no history") << QList<int>{} << QTime(8, 25) << QString();
        QTest::newRow("one call") << QList<int>{480} << QTime(8, 25) << QString();
        // Every 10 minutes, last at 8:20; one ahead: expected 8:40, one gap either side.
        QTest::newRow("steady") << QList<int>{480, 490, 500} << QTime(8, 25) << u"8:30-8:50"_s;
        // The same pace, the patient at 8:42: the window does not start at 8:40, before them.
        QTest::newRow("starts at the ticket's time")
            << QList<int>{480, 490, 500} << QTime(8, 42, 30) << u"8:42-9:00"_s;
        // After a long pause the window starts with the ticket and is at least 15 minutes wide.
        QTest::newRow("after a pause")
            << QList<int>{480, 484, 488} << QTime(12, 1) << u"12:01-12:20"_s;
        QTest::newRow("past midnight") << QList<int>{480, 490, 500} << QTime(23, 50) << QString();
    }
    void appointmentWindow() {
        QFETCH(QList<int>, calls);
        QFETCH(QTime, now);
        QFETCH(QString, window);
        for (int minute : calls) {
            TCandidate* done = Q->NewCandidate(1, 1, {});
            done->State = TCandidate::Done;
            done->FirstCall = minute / 1440.0;
        }
        Q->NewCandidate(1, 1, {});
        const QDateTime at(QDate(2025, 3, 3), now);
        F->Env.SetNow(at); // the ticket's own time
        TCandidate* c = Q->NewCandidate(1, 1, {});
        QCOMPARE(c->CurrentPosition(), 2);
        QCOMPARE(AppointmentWindow(*c, at), window);
        TMyLabel label(u"Arial"_s, 13, true, false, u"Termín"_s, {}, 0, 0, TMyLabel::Appointment);
        label.FillValues(TicketValuesFor(*c, at));
        QCOMPARE(label.Caption(), window.isEmpty() ? u"Termín"_s : u"Termín "_s + window);
    }

    // Without an estimate (the first tickets of the day) "Termín" prints nothing of its own:
    // an element of that kind alone leaves the paper white; once two calls give a pace, it
    // prints the window.
    void appointmentWithoutEstimatePrintsNoSample() {
        TElementList layout;
        layout.emplace_back(
            new TMyLabel(u"Arial"_s, 13, true, false, {}, {}, 0, 0, TMyLabel::Appointment));
        StoreLayout(Q->TicketLayout, std::move(layout));
        TCandidate* c = Q->NewCandidate(1, 1, {});
        const TPrintJob first = MakeTicketPrintJob(Form, c, false, Now);
        QVERIFY2(first.Error.isEmpty(), qPrintable(first.Error));
        QCOMPARE(Ink(Printed(first), QRect(0, 0, TicketWidth, first.Lines)), 0);
        for (const int minute : {470, 475}) {
            TCandidate* done = Q->NewCandidate(1, 1, {});
            done->State = TCandidate::Done;
            done->FirstCall = minute / 1440.0;
        }
        QVERIFY(!AppointmentWindow(*c, Now).isEmpty());
        const TPrintJob later = MakeTicketPrintJob(Form, c, false, Now);
        QVERIFY(Ink(Printed(later), QRect(0, 0, TicketWidth, later.Lines)) > 200);
    }
};

QTEST_MAIN(TestTicketRender)
#include "tst_ticketrender.moc"
