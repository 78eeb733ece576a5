// The ticket element model, the stored layout record, the layout nodes and the repository.

#include "commands/commandfixture.h"
#include "engine/durablefile.h"

#include "tickets/ticketfonts.h"
#include "tickets/ticketlayout.h"
#include "tickets/ticketnodes.h"

#include <QFontInfo>
#include <QTest>
#include <QtEndian>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Tests how ticket layouts behave: label captions, font sizes across screen densities, stored
// layout records, the layout nodes of a queue and the named repository of layouts. Each test gets
// a new command fixture with the ticket nodes registered. Layouts are written either with
// WriteLayout or value by value through TRegistry into numbered subkeys ("000", "001", …) under a
// node's key. ReadLayout then rebuilds them, reporting the elements, any problems and whether the
// default layout was used. The helpers in the anonymous namespace turn element lists into
// comparable captions, build owning lists from freshly allocated elements, and draw a small
// picture file.
QStringList Captions(const TElementList& elements) {
    QStringList captions;
    for (const auto& e : elements)
        captions << (e->IsPicture() ? u"<picture>"_s : static_cast<TMyLabel&>(*e).Caption());
    return captions;
}

// Each raw pointer, allocated with new by the caller, becomes one entry of the list, kept in the
// order given.
TElementList Elements(std::initializer_list<TMyElement*> list) {
    TElementList elements;
    for (TMyElement* e : list)
        elements.emplace_back(e);
    return elements;
}

// The picture is 20 x 10, white with one black row at y = 5; later tests rely on this as the
// natural size. The path comes back only if the save succeeded; otherwise the result is an empty
// string that callers can test.
QString WritePicture(const QString& path) {
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < 20; ++x)
        image.setPixel(x, 5, qRgb(0, 0, 0));
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path, "BMP") ? path : QString();
}

} // namespace

// F is rebuilt in init before every test and dropped in cleanup, so no test sees state left by
// another.
class TestTicketLayout : public QObject {
    Q_OBJECT
    std::unique_ptr<TCommandFixture> F;

private slots:
    void init() {
        F = std::make_unique<TCommandFixture>();
        // Prepare is assigned before Start, so the ticket node registration is in place when the
        // fixture starts and each queue has its ticket layout node.
        F->Prepare = [](TSetupTree& tree) { RegisterTicketNodes(tree); };
        F->Start();
    }
    void cleanup() { F.reset(); }

    // The rows show how the first text, the value of the kind and the last text are joined with
    // single spaces. For example, position 3 with "Jste" and "ve frontě" gives "Jste 3. ve
    // frontě". Without a first text no leading space is left, and plain text (kind 0) drops its
    // last text.
    void captions_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("position"); // 0: the sample stays
        QTest::addColumn<QString>("caption");
        QTest::newRow("plain text hides its last text")
            << 0 << u"Vítejte"_s << u"navíc"_s << 3 << u"Vítejte"_s;
        QTest::newRow("position sample")
            << 2 << u"Jste"_s << u"ve frontě"_s << 0 << u"Jste 999. ve frontě"_s;
        QTest::newRow("third candidate")
            << 2 << u"Jste"_s << u"ve frontě"_s << 3 << u"Jste 3. ve frontě"_s;
        QTest::newRow("no first text")
            << 2 << QString() << u"ve frontě"_s << 3 << u"3. ve frontě"_s;
        QTest::newRow("number") << 4 << QString() << QString() << 3 << u"17"_s;
        QTest::newRow("arrival") << 1 << u"Příchod"_s << QString() << 3
                                 << u"Příchod 5.3.2024 v 8:07"_s;
        QTest::newRow("appointment prints nothing in the middle without a window")
            << 3 << u"Termín"_s << u"hod."_s << 3 << u"Termín hod."_s;
        QTest::newRow("identification prints the note")
            << 5 << QString() << QString() << 3 << u"paní Nováková"_s;
    }
    void captions() {
        QFETCH(int, kind);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(int, position);
        QFETCH(QString, caption);
        // Arguments are font name, point size, bold, italic, first text, last text, top, left and
        // kind.
        TMyLabel label(u"Arial"_s, 13, true, false, first, last, 0, 0, kind);
        // The caption is filled only when position is above zero; otherwise the label keeps its
        // sample caption. All values are set at once, so each kind shows that it picks only its
        // own field.
        if (position > 0) {
            TTicketValues values;
            values.Number = 17;
            values.Position = position;
            values.Arrival =
                DateTimeNumber::FromDateTime(QDateTime(QDate(2024, 3, 5), QTime(8, 7)));
            values.Note = u"paní Nováková"_s;
            label.FillValues(values);
        }
        QCOMPARE(label.Caption(), caption);
    }

    // Stored size is points x dpi / 96 rounded half to even: 10 at 120 dpi gives 12.5, stored as
    // 12; 14 gives 17.5, stored as 18; 13 at 144 gives 19.5, stored as 20. Reading back rounds to
    // nearest: 8 x 96 / 72 = 10.67 gives 11, so at 72 dpi the round trip turns 10 into 11.
    void fontSizes_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("readBack");
        QTest::newRow("96 dpi keeps the size") << 18 << 96 << 18 << 18;
        QTest::newRow("120 dpi, 12.5 to even") << 10 << 120 << 12 << 10;
        QTest::newRow("120 dpi, 17.5 to even") << 14 << 120 << 18 << 14;
        QTest::newRow("144 dpi") << 13 << 144 << 20 << 13;
        QTest::newRow("72 dpi, 7.5 to even") << 10 << 72 << 8 << 11;
    }
    void fontSizes() {
        QFETCH(int, points);
        QFETCH(int, dpi);
        QFETCH(int, stored);
        QFETCH(int, readBack);
        QCOMPARE(StoredFontSize(points, dpi), stored);
        QCOMPARE(PointSizeFromStored(stored, dpi), readBack);
    }

    // Stored values are whatever the store holds (an import, another program, a damaged file):
    // as they are read, positions stay on the canvas, pictures no larger than it, font sizes
    // sane, also where the size is converted for a screen of another density.
    void storedValuesAreKeptOnTheCanvas_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("stored"); // size or width, height, top, left
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QList<int>>("read"); // point size or width, height; top, left
        // The int extremes check that clamping happens without overflow, including the 48 dpi row,
        // where converting the largest size would double it.
        const int most = std::numeric_limits<int>::max();
        const int least = std::numeric_limits<int>::min();
        QTest::newRow("text as stored")
            << 2 << QList<int>{13, 0, 60, 71} << 96 << QList<int>{13, 60, 71};
        QTest::newRow("text at 2^31") << 0 << QList<int>{most, 0, most, most} << 96
                                      << QList<int>{MaxPointSize, DesignHeight, DesignWidth};
        QTest::newRow("text below zero")
            << 4 << QList<int>{least, 0, least, -1} << 96 << QList<int>{MinPointSize, 0, 0};
        QTest::newRow("largest size on a 48 dpi screen")
            << 0 << QList<int>{most, 0, 0, 0} << 48 << QList<int>{MaxPointSize, 0, 0};
        QTest::newRow("picture 10^9 wide") << -1 << QList<int>{1000000000, 1000000000, 10, 5} << 96
                                           << QList<int>{DesignWidth, DesignHeight, 10, 5};
        QTest::newRow("picture before the canvas")
            << -1 << QList<int>{40, 20, -100, least} << 96 << QList<int>{40, 20, 0, 0};
        QTest::newRow("picture of its natural size")
            << -1 << QList<int>{0, least, most, 3} << 96 << QList<int>{20, 10, DesignHeight, 3};
    }
    void storedValuesAreKeptOnTheCanvas() {
        QFETCH(int, type);
        QFETCH(QList<int>, stored);
        QFETCH(int, dpi);
        QFETCH(QList<int>, read);
        // The element is written as subkey "000" of the first queue's ticket layout key, the same
        // place WriteLayout uses.
        const QString key = F->Queue(1)->TicketLayout->KeyPath();
        const QString picture = WritePicture(AbsoluteFromProgram(u"Obrázky/znak.bmp"_s));
        TRegistry reg;
        // Opening with true creates the subkey, so the record can be built value by value just as
        // another program might store it.
        QVERIFY(reg.OpenKey(key + u"\\000"_s, true));
        QVERIFY(reg.WriteInteger(u"Type"_s, type));
        // A negative type marks a picture, which stores a size and a file; other types are labels,
        // which store a first text and font values.
        if (type < 0) {
            QVERIFY(reg.WriteInteger(u"Width"_s, stored[0]));
            QVERIFY(reg.WriteInteger(u"Height"_s, stored[1]));
            QVERIFY(reg.WriteString(u"File"_s, picture));
        } else {
            QVERIFY(reg.WriteString(u"First Text"_s, u"Vítejte"_s));
            QVERIFY(reg.WriteString(u"Font Name"_s, u"Arial"_s));
            QVERIFY(reg.WriteInteger(u"Font Size"_s, stored[0]));
            QVERIFY(reg.WriteInteger(u"Font Bold"_s, 1));
            QVERIFY(reg.WriteInteger(u"Font Italic"_s, 0));
        }
        QVERIFY(reg.WriteInteger(u"Top"_s, stored[2]));
        QVERIFY(reg.WriteInteger(u"Left"_s, stored[3]));

        // Out-of-range values are expected to be clamped quietly, so no problem may be reported
        // for any row.
        const TLayoutRead layout = ReadLayout(key, BuildTicketLayout, dpi);
        QVERIFY2(layout.Problems.isEmpty(), qPrintable(layout.Problems.join(u'\n')));
        QCOMPARE(layout.Elements.size(), size_t(1));
        const TMyElement& element = *layout.Elements[0];
        if (type < 0) {
            QVERIFY(static_cast<const TMyImage&>(element).IsLoaded());
            QCOMPARE(QSize(element.Width(), element.Height()), QSize(read[0], read[1]));
        } else {
            QCOMPARE(static_cast<const TMyLabel&>(element).PointSize, read[0]);
        }
        // Top and left are always the last two expected values, whether the row holds three values
        // (label) or four (picture).
        QCOMPARE(element.Top, read[read.size() - 2]);
        QCOMPARE(element.Left, read[read.size() - 1]);
    }

    // A picture file larger than a ticket could ever need is not loaded, whatever its header
    // asks for: this one claims 30000 x 30000 pixels and holds none.
    void oversizedPictureIsNotLoaded() {
        // The 62 bytes are a 14-byte file header, a 40-byte information header and two 4-byte
        // palette entries, with no pixel data following.
        QByteArray bmp(62, '\0');
        const auto put = [&](int at, quint32 value) { qToLittleEndian(value, bmp.data() + at); };
        bmp[0] = 'B';
        bmp[1] = 'M';
        // The claimed file size adds the pixel data: 30000 one-bit pixels make 3750 bytes per row,
        // already a multiple of four so no row padding, times 30000 rows.
        put(2, 62 + 3750u * 30000u);
        // Pixel data is declared to start right after the palette, at offset 62.
        put(10, 62);
        put(14, 40);
        put(18, 30000);
        put(22, 30000);
        put(26, 1 | (1 << 16)); // one plane, one bit per pixel
        // The second palette entry at offset 58 is white; the first, at 54, stays zero and so is
        // black.
        put(58, 0xFFFFFF);
        const QString path = AbsoluteFromProgram(u"Obrázky/obr.bmp"_s);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bmp) == bmp.size());
        file.close();
        // TMyImage takes width, height, top, left and file.
        const TMyImage image(100, 50, 0, 0, path);
        QVERIFY(!image.IsLoaded());
        // A picture that is not loaded keeps the size it was given.
        QCOMPARE(QSize(image.Width(), image.Height()), QSize(100, 50));
    }

    void fontsResolve() {
        QVERIFY(PrepareProgramFolder()); // copies the shipped ticket font
        // Arial is expected to resolve to Liberation Sans in the test environment.
        QCOMPARE(QFontInfo(TTicketFonts::Make(u"Arial"_s, 13, false, false)).family(),
                 u"Liberation Sans"_s);
        QVERIFY(QFileInfo::exists(AbsoluteFromProgram(u"Font/Out Line Font.ttf"_s)));
        const QFont number = TTicketFonts::Make(u"Out Line"_s, 107, true, false);
        // Making the "Out Line" font has to use the family installed from the shipped font file,
        // and that family name must not be empty.
        QCOMPARE(QFontInfo(number).family(), TTicketFonts::InstallOutLine());
        QVERIFY(!TTicketFonts::InstallOutLine().isEmpty());
        // 107 x 96 / 72 = 142.67, which rounds to 143 pixels.
        QCOMPARE(number.pixelSize(), 143); // 107 points at 96 per inch
    }

    // The sample pictures reach the program folder on first start and load there as black
    // drawings on white that fit the canvas; copies twice their size go to the build's artifacts.
    void shippedPictures_data() {
        QTest::addColumn<QString>("name");
        // One row for each sample picture, named by its file name.
        for (const QString& name : {u"Logo ordinace.bmp"_s, u"Vypněte telefon.bmp"_s,
                                    u"Posaďte se.bmp"_s, u"Dezinfikujte si ruce.bmp"_s})
            QTest::newRow(name.toUtf8().constData()) << name;
    }
    void shippedPictures() {
        QFETCH(QString, name);
        QVERIFY(PrepareProgramFolder());
        const QString file = u"Obrázky/"_s + name;
        // A 1-bit Windows bitmap whose colour table holds black, then white.
        const QByteArray bmp = ReadWholeFile(AbsoluteFromProgram(file));
        QVERIFY(bmp.size() > 62 && bmp.startsWith("BM"));
        // Offset 28 is the bits-per-pixel field, which must be 1.
        QCOMPARE(qFromLittleEndian<quint16>(bmp.constData() + 28), quint16(1));
        // The palette follows the 14-byte file header and the information header, whose own size
        // is read at offset 14.
        const qsizetype palette = 14 + qFromLittleEndian<quint32>(bmp.constData() + 14);
        QCOMPARE(bmp.mid(palette, 8), QByteArray::fromHex("00000000ffffff00"));
        // A zero width and height ask for the picture's natural size.
        const TMyImage image(0, 0, 0, 0, file);
        QVERIFY(image.IsLoaded());
        QVERIFY(image.Width() <= DesignWidth && image.Height() <= DesignHeight);
        // Index 0 counts as black because the first palette entry, checked above, is black.
        const QImage& bits = image.Bitmap();
        qsizetype black = 0;
        for (int y = 0; y < bits.height(); ++y)
            for (int x = 0; x < bits.width(); ++x)
                black += bits.pixelIndex(x, y) == 0;
        // Ink on paper: some black, but less than half (an inverted drawing fails).
        QVERIFY2(
            black > 0 && black < qsizetype(bits.width()) * bits.height() / 2,
            qPrintable(u"%1 of %2 x %3 black"_s.arg(black).arg(bits.width()).arg(bits.height())));
        const QString artifacts =
            qEnvironmentVariable("LOBRANA_BUILD_DIR") + u"/artifacts/pictures"_s;
        QVERIFY(QDir().mkpath(artifacts));
        // Doubled copies are saved as PNG under the picture's base name for people to inspect.
        QVERIFY(bits.scaled(bits.size() * 2)
                    .save(artifacts + u"/"_s + QFileInfo(name).completeBaseName() + u".png"_s));
    }

    void layoutNodes() {
        // A fresh queue has only its ticket layout node; the deny and tomorrow nodes exist only
        // once UnabledAction asks for them.
        TQueueNode* q = F->Queue(1);
        auto* ticket = dynamic_cast<TTicketNode*>(q->TicketLayout);
        QVERIFY(ticket);
        QCOMPARE(ticket->Caption, u"Pořadový lístek na dnešek"_s);
        QCOMPARE(ticket->TitleText, u"pořadového lístku na dnešek"_s);
        QCOMPARE(ticket->KeyPath(), q->KeyPath() + u"\\Ticket"_s);
        QCOMPARE(ticket->ImageIndex, 13);
        QCOMPARE(ticket->EditorClass, u"TSetupTicket"_s);
        QVERIFY(!q->DenyLayout && !q->TomorrowLayout);

        // Nodes follow UnabledAction only after UpdateTicketNodes is called. With value 1 a deny
        // node appears and the refusal candidate points to it; with 2 that node is removed and a
        // tomorrow node appears.
        q->UnabledAction = 1;
        q->UpdateTicketNodes();
        QCOMPARE(q->DenyLayout->ClassName(), u"TDenyTicketNode"_s);
        QCOMPARE(q->DenyLayout->Caption, u"Informativní lístek o odmítnutí"_s);
        QCOMPARE(q->DenyLayout->KeyName, u"Deny Ticket"_s);
        QCOMPARE(q->RefusalCandidate->Layout, q->DenyLayout);
        q->UnabledAction = 2;
        q->UpdateTicketNodes();
        QVERIFY(!q->DenyLayout);
        QCOMPARE(q->TomorrowLayout->TitleText, u"pořadového lístku na zítřek"_s);
        QCOMPARE(q->TomorrowLayout->KeyName, u"Tomorrow Ticket"_s);
    }

    void defaultLayouts_data() {
        QTest::addColumn<int>("unabledAction");
        QTest::addColumn<QStringList>("captions");
        // Sample captions use nines in place of the values, since no ticket values are filled when
        // a default layout is read.
        const QStringList ticket = {u"Vítejte v naší lobraně"_s, u"Příchod 99.99.9999 v 99:99"_s,
                                    u"Jste 999. ve frontě"_s, u"999"_s,
                                    u"Vstupte po vyvolání čísla"_s};
        QTest::newRow("ticket") << 0 << ticket;
        QTest::newRow("refusal") << 1
                                 << QStringList{u"Dnes vás již bohužel"_s, u"nestihneme ošetřit."_s,
                                                u"Přijďte jiný pracovní den"_s,
                                                u"v ordinační hodiny."_s,
                                                u"Děkujeme za pochopení"_s};
        QTest::newRow("tomorrow") << 2 << ticket;
    }
    void defaultLayouts() {
        QFETCH(int, unabledAction);
        QFETCH(QStringList, captions);
        TQueueNode* q = F->Queue(1);
        q->UnabledAction = quint8(unabledAction);
        q->UpdateTicketNodes();
        // Each unabled action is read through the layout node that action uses; 0 falls through to
        // the ticket layout.
        TSetupNode* node = unabledAction == 1   ? q->DenyLayout
                           : unabledAction == 2 ? q->TomorrowLayout
                                                : q->TicketLayout;
        // Nothing is stored under a fresh node's key, so the read falls back to the node's default
        // builder and reports IsDefault.
        const TLayoutRead read = ReadLayout(node->KeyPath(), DefaultLayoutOf(node));
        QVERIFY(read.IsDefault);
        QCOMPARE(Captions(read.Elements), captions);
        const auto& number = static_cast<const TMyLabel&>(*read.Elements[3]);
        // Element 3 is the number only in ticket and tomorrow layouts; in the refusal layout it is
        // just another line of text.
        if (unabledAction != 1) {
            QCOMPARE(number.FontName, u"Out Line"_s);
            QCOMPARE(number.PointSize, 107);
            QCOMPARE(number.Top, 90);
        } else {
            QVERIFY(!static_cast<const TMyLabel&>(*read.Elements[2]).Bold);
        }
    }

    // The label stores nine values: Type, First Text, Last Text, Font Name, Font Size, Font Bold,
    // Font Italic, Top and Left. The picture stores six: Type, Width, Height, File, Top and Left.
    void storedRecord() {
        const QString key = F->Queue(1)->TicketLayout->KeyPath();
        const QString picture = WritePicture(AbsoluteFromProgram(u"Obrázky/logo.bmp"_s));
        QVERIFY(!picture.isEmpty());
        TElementList elements = Elements({new TMyLabel(u"Arial"_s, 14, true, true, u"Jste"_s,
                                                       u"ve frontě"_s, 30, 12, TMyLabel::Position),
                                          new TMyImage(40, 20, 100, 10, picture)});
        QList<int> outside;
        // outside collects the indices of elements that leave the canvas; here both fit, so the
        // write succeeds.
        QVERIFY(WriteLayout(key, elements, &outside));

        TRegistry reg;
        QVERIFY(reg.OpenKey(key + u"\\000"_s, false));
        QCOMPARE(reg.GetValueNames().size(), 9);
        QCOMPARE(reg.ReadInteger(u"Type"_s), 2);
        QCOMPARE(reg.ReadInteger(u"Font Italic"_s), 1);
        QVERIFY(!reg.ValueExists(u"Middle Text"_s));
        QVERIFY(reg.OpenKey(key + u"\\001"_s, false));
        QCOMPARE(reg.ReadInteger(u"Type"_s), -1);
        QCOMPARE(reg.ReadString(u"File"_s), u"Obrázky/logo.bmp"_s); // relative to the folder
        QCOMPARE(reg.GetValueNames().size(), 6);

        const TLayoutRead read = ReadLayout(key, BuildTicketLayout);
        QVERIFY(!read.IsDefault);
        QVERIFY(read.Problems.isEmpty());
        // The position label reads back with its sample value, because no ticket values are
        // filled.
        QCOMPARE(Captions(read.Elements), (QStringList{u"Jste 999. ve frontě"_s, u"<picture>"_s}));
        const auto& label = static_cast<const TMyLabel&>(*read.Elements[0]);
        QCOMPARE(label.Left, 12);
        QVERIFY(label.Bold && label.Italic);
        const auto& image = static_cast<const TMyImage&>(*read.Elements[1]);
        QVERIFY(image.IsLoaded());
        // QRect takes left, top, width and height, so this is the image's left 10, top 100 and
        // size 40 x 20.
        QCOMPARE(QRect(image.Left, image.Top, image.Width(), image.Height()),
                 QRect(10, 100, 40, 20));

        // Fewer elements leave no stale keys behind.
        elements.pop_back();
        QVERIFY(WriteLayout(key, elements, &outside));
        QVERIFY(reg.OpenKey(key, false));
        QCOMPARE(reg.GetKeyNames(), QStringList{u"000"_s});

        // An element that cannot be read is named and skipped; the others stay.
        QVERIFY(reg.OpenKey(key + u"\\001"_s, true));
        // Subkey 001 gets text but no Type, and 002 gets a Type with nothing else. Each yields one
        // problem, and only element 000 survives the read.
        QVERIFY(reg.WriteString(u"First Text"_s, u"bez typu"_s));
        QVERIFY(reg.OpenKey(key + u"\\002"_s, true));
        QVERIFY(reg.WriteInteger(u"Type"_s, 0));
        const TLayoutRead broken = ReadLayout(key, BuildTicketLayout);
        QCOMPARE(broken.Elements.size(), size_t(1));
        QCOMPARE(broken.Problems.size(), 2);
        // The first problem must name the missing "Type" value so the broken entry can be found.
        QVERIFY2(broken.Problems[0].contains(u"\"Type\""_s), qPrintable(broken.Problems[0]));
    }

    void pictureFollowsTheProgramFolder() {
        const QString key = F->Queue(1)->TicketLayout->KeyPath();
        const QString picture = WritePicture(AbsoluteFromProgram(u"Obrázky/znak.bmp"_s));
        QList<int> outside;
        QVERIFY(WriteLayout(key, Elements({new TMyImage(0, 0, 0, 0, picture)}), &outside));
        // The program folder moves; the stored relative path finds the picture again.
        const QString moved = F->Env.Path() + u"/moved"_s;
        // After the move the environment points to the new folder, and the hives are closed so the
        // next read starts from the changed location.
        QVERIFY(QDir().rename(ProgramFolder(), moved));
        qputenv("LOBRANA_HOME", moved.toLocal8Bit());
        TConfigStore::CloseHives();
        const TLayoutRead read = ReadLayout(key, BuildTicketLayout);
        QCOMPARE(read.Elements.size(), size_t(1));
        const auto& image = static_cast<const TMyImage&>(*read.Elements[0]);
        QVERIFY(image.IsLoaded());
        // The stored relative path is resolved against the moved folder, giving an absolute file
        // name there.
        QCOMPARE(image.FileName, moved + u"/Obrázky/znak.bmp"_s);
        QCOMPARE(QSize(image.Width(), image.Height()), QSize(20, 10)); // natural size
    }

    void outsideTheCanvasIsNotSaved() {
        const QString key = F->Queue(1)->TicketLayout->KeyPath();
        const QString picture = WritePicture(AbsoluteFromProgram(u"Obrázky/a.bmp"_s));
        QList<int> outside;
        // Left 188 plus width 100 ends exactly on the canvas edge, which still counts as inside.
        QVERIFY(WriteLayout(key, Elements({new TMyImage(100, 10, 0, 188, picture)}), &outside));
        QVERIFY(outside.isEmpty()); // right edge exactly at 288
        // Element 1 ends at 289 and element 2 starts at top -1, so both are outside; element 0
        // fits.
        TElementList tooWide =
            Elements({new TMyImage(100, 10, 0, 0, picture), new TMyImage(100, 10, 5, 189, picture),
                      new TMyImage(10, 10, -1, 0, picture)});
        // A refused write reports every outside index and leaves the earlier record unchanged, as
        // the following read shows.
        QVERIFY(!WriteLayout(key, tooWide, &outside));
        QCOMPARE(outside, (QList<int>{1, 2}));
        const TLayoutRead kept = ReadLayout(key, BuildTicketLayout);
        QCOMPARE(kept.Elements.size(), size_t(1));
        QCOMPARE(kept.Elements[0]->Left, 188);
    }

    void repository() {
        // The repository starts empty in each fresh fixture.
        QVERIFY(TTicketsRepository::Names().isEmpty());
        QList<int> outside;
        TElementList layout = Elements({new TMyLabel(u"Arial"_s, 20, true, false, u"Ordinace"_s, {},
                                                     0, 10, TMyLabel::Normal)});
        QVERIFY(TTicketsRepository::Save(u"Chřipka"_s, layout, &outside));
        QVERIFY(TTicketsRepository::Save(u"Běžný"_s, layout, &outside));
        // Names with a backslash, or made of blanks only, are refused.
        QVERIFY(!TTicketsRepository::Save(u"a\\b"_s, layout, &outside));
        QVERIFY(!TTicketsRepository::Save(u" "_s, layout, &outside));
        // Names come back sorted, not in the order saved.
        QCOMPARE(TTicketsRepository::Names(), (QStringList{u"Běžný"_s, u"Chřipka"_s}));
        QCOMPARE(TTicketsRepository::KeyPath(u"Běžný"_s),
                 RootKeyPath(0) + u"\\Tickets Repository\\Běžný"_s);
        // A stored entry loads its own elements; the builder passed in is used only when nothing
        // is stored.
        QCOMPARE(Captions(TTicketsRepository::Load(u"Chřipka"_s, BuildDenyLayout).Elements),
                 QStringList{u"Ordinace"_s});
        // An entry without elements gives the default of the node being edited.
        const TLayoutRead empty = TTicketsRepository::Load(u"Nový"_s, BuildDenyLayout);
        QVERIFY(empty.IsDefault);
        QCOMPARE(Captions(empty.Elements).value(0), u"Dnes vás již bohužel"_s);
        QVERIFY(TTicketsRepository::Remove(u"Chřipka"_s));
        // Removing a name with no stored entry still succeeds.
        QVERIFY(TTicketsRepository::Remove(u"Nový"_s));
        QCOMPARE(TTicketsRepository::Names(), QStringList{u"Běžný"_s});
        TRegistry reg;
        // Removing an entry also removes its element subkeys.
        QVERIFY(!reg.KeyExists(TTicketsRepository::KeyPath(u"Chřipka"_s) + u"\\000"_s));
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs every private slot as a
// test.
QTEST_MAIN(TestTicketLayout)
#include "tst_ticketlayout.moc"
