// The manual pages' rich text: what the window writes comes back equal through the file and
// the editor's document; files from other editors keep their text; damaged files give a
// result and no crash.

#include "manual/rtf.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace Rtf;

// Registers TDocument with the meta-type system so QTest::addColumn and QFETCH can carry whole
// documents in the data rows of roundTrip.
Q_DECLARE_METATYPE(Rtf::TDocument)

namespace {

// Builds a run with plain 16-point text by default (32 half-points), the same size Describe prints
// as "32".
TRun Run(const QString& text, int halfPoints = 32, bool bold = false, bool italic = false,
         bool underline = false) {
    TRun run;
    run.Text = text;
    run.HalfPoints = halfPoints;
    run.Bold = bold;
    run.Italic = italic;
    run.Underline = underline;
    return run;
}

// Runs are added one at a time through Append rather than set on Runs directly; an empty list
// gives a paragraph with no runs, as the "empty ones" rows need.
TParagraph Para(QList<TRun> runs, TAlignment alignment = TAlignment::Left) {
    TParagraph p;
    p.Alignment = alignment;
    for (const TRun& r : runs)
        p.Append(r);
    return p;
}

TDocument Doc(QList<TParagraph> paragraphs) {
    TDocument d;
    d.Paragraphs = paragraphs;
    return d;
}

// Gives a readable form for QCOMPARE failures: each run is "[flags size text]" and each paragraph
// is "alignment:runs", joined by " | ". For example, bold 36 half-points "Tučně" in a centred
// paragraph gives "1:[b36 Tučně]". The first arg() fills %1 to %3, so %4 takes the size and %5
// takes the text last, and a '%' inside the text is never read as a placeholder.
QString Describe(const TDocument& d) {
    QStringList out;
    for (const TParagraph& p : d.Paragraphs) {
        QStringList runs;
        for (const TRun& r : p.Runs)
            runs << u"[%1%2%3%4 %5]"_s
                        .arg(r.Bold ? u"b"_s : u""_s, r.Italic ? u"i"_s : u""_s,
                             r.Underline ? u"u"_s : u""_s)
                        .arg(r.HalfPoints)
                        .arg(r.Text);
        out << u"%1:%2"_s.arg(int(p.Alignment)).arg(runs.join(QString()));
    }
    return out.join(u" | "_s);
}

// Samples lie in the directory named by LOBRANA_RTF_SAMPLES, each .rtf beside a .txt that holds
// its expected UTF-8 text.
QString SamplePath(const QString& name) {
    return QDir(qEnvironmentVariable("LOBRANA_RTF_SAMPLES")).filePath(name);
}

// Gives an empty array when the file cannot be opened, and otherEditors fails on that.
QByteArray ReadSample(const QString& name) {
    QFile file(SamplePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstRtf : public QObject {
    Q_OBJECT
private slots:
    // Each row covers one feature. 37 half-points checks an odd size (18.5 points). The last two
    // rows hold characters that need escapes or lie outside a single-byte code page, including one
    // beyond the Basic Multilingual Plane.
    void roundTrip_data() {
        QTest::addColumn<TDocument>("document");
        QTest::newRow("Czech letters")
            << Doc({Para({Run(u"Příliš žluťoučký kůň úpěl ďábelské ódy"_s)}),
                    Para({Run(u"ĚŠČŘŽÝÁÍÉÚŮ ťďň ĹĽŔ ĺľŕ"_s)})});
        QTest::newRow("runs and sizes")
            << Doc({Para({Run(u"Tučně"_s, 36, true), Run(u" kurzíva"_s, 32, false, true),
                          Run(u" podtržené"_s, 32, false, false, true),
                          Run(u" vše"_s, 20, true, true, true), Run(u" 18,5 bodu"_s, 37)},
                         TAlignment::Center)});
        QTest::newRow("paragraphs, empty ones and alignment")
            << Doc({Para({Run(u"Nadpis"_s, 40, true)}, TAlignment::Center), Para({}),
                    Para({Run(u"vpravo"_s)}, TAlignment::Right),
                    Para({Run(u"do bloku"_s)}, TAlignment::Justify), Para({}, TAlignment::Center)});
        QTest::newRow("only an empty paragraph") << Doc({Para({})});
        QTest::newRow("spaces at the edges of runs")
            << Doc({Para({Run(u"  dvě mezery "_s), Run(u" a "_s, 32, true), Run(u"5 čísel 7"_s)})});
        QTest::newRow("characters RTF escapes")
            << Doc({Para({Run(u"a\\b{c}d\te\u2028f\u00a0g č5 Ω5 €9"_s)})});
        QTest::newRow("beyond Windows-1250")
            << Doc({Para({Run(u"„uvozovky“ – ‘x’ Ω ß 😀 中文"_s)})});
    }
    void roundTrip() {
        QFETCH(TDocument, document);
        // Through the file alone.
        const QByteArray file = Compose(document);
        // Every character that is not ASCII must reach the file as an escape, so no byte may have
        // its high bit set.
        for (char c : file)
            QVERIFY2(uchar(c) < 0x80, "RTF is 7-bit text");
        // Describe is compared first so a failure prints a readable difference; == then also
        // checks any fields Describe does not show.
        QCOMPARE(Describe(Parse(file)), Describe(document));
        QVERIFY(Parse(file) == document);
        // Through the editor's document, as the window saves and loads a page.
        QTextDocument shown;
        ToTextDocument(document, &shown);
        QCOMPARE(Describe(FromTextDocument(shown)), Describe(document));
        const QByteArray written = Write(shown);
        // The editor's path and the model's path must give the same file byte for byte.
        QCOMPARE(written, file);
        QTextDocument loaded;
        Read(written, &loaded);
        QCOMPARE(Describe(FromTextDocument(loaded)), Describe(document));
        // Loading a written file and writing it again must change nothing.
        QCOMPARE(Write(loaded), written);
    }

    void editedDocument() {
        // A document as the editor makes it: default font, typed text, a bold word.
        QTextDocument doc;
        QFont font(u"DejaVu Serif"_s);
        font.setPointSize(16);
        doc.setDefaultFont(font);
        doc.setPlainText(u"Vložte roli\nZavřete víko"_s);
        QTextCursor cursor(&doc);
        // NextWord with KeepAnchor selects "Vložte " with its trailing space, so the bold run ends
        // in a space. The 16-point default font comes out as 32 half-points, and the newline
        // starts a second paragraph.
        cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(bold);
        const TDocument model = FromTextDocument(doc);
        QCOMPARE(Describe(model), u"0:[b32 Vložte ][32 roli] | 0:[32 Zavřete víko]"_s);
        QTextDocument back;
        Read(Write(doc), &back);
        QCOMPARE(back.toPlainText(), doc.toPlainText());
        QVERIFY(FromTextDocument(back) == model);
    }

    void otherEditors_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("LibreOffice Writer") << u"libreoffice-writer"_s;
        QTest::newRow("WordPad, Czech text in a 1252 document") << u"wordpad"_s;
        QTest::newRow("fields, pictures, binary, tables, lists, \\uc") << u"mixed"_s;
    }
    void otherEditors() {
        QFETCH(QString, name);
        const QByteArray rtf = ReadSample(name + u".rtf"_s);
        QVERIFY(!rtf.isEmpty());
        const QString expected = QString::fromUtf8(ReadSample(name + u".txt"_s));
        const TDocument doc = Parse(rtf);
        QCOMPARE(doc.PlainText(), expected);
        // What is read is written back and read again unchanged.
        QVERIFY(Parse(Compose(doc)) == doc);
    }

    // The WordPad sample is 11-point text, so its runs show 22 half-points.
    void formatsOfOtherEditors() {
        const TDocument lo = Parse(ReadSample(u"libreoffice-writer.rtf"_s));
        QCOMPARE(lo.Paragraphs.size(), 4);
        QCOMPARE(lo.Paragraphs[0].Alignment, TAlignment::Center);
        QCOMPARE(Describe(Doc({lo.Paragraphs[0]})), u"1:[b32 Vložení nového papíru]"_s);
        QCOMPARE(lo.Paragraphs[1].Runs.last().Text, u"."_s);
        QVERIFY(lo.Paragraphs[1].Runs[1].Italic);
        QCOMPARE(lo.Paragraphs[1].Runs[1].Text, u"víko"_s);
        QVERIFY(lo.Paragraphs[2].Runs[1].Underline); // "\ulc" is the colour, not a second line
        QVERIFY(!lo.Paragraphs[2].Runs[2].Underline);
        QCOMPARE(lo.Paragraphs[1].Alignment, TAlignment::Left); // "\pard" ends the centring

        const TDocument wp = Parse(ReadSample(u"wordpad.rtf"_s));
        QCOMPARE(Describe(Doc({wp.Paragraphs[0]})), u"0:[b22 Tiskárna je přehřátá]"_s);
        QCOMPARE(Describe(Doc({wp.Paragraphs[1]})), u"0:[22 Nechte ji ][i22 vychladnout][22 .]"_s);
    }

    void plainTextFiles() {
        // Input without an RTF header is taken as plain text. A trailing CRLF adds no extra
        // paragraph, and bytes that are not valid UTF-8 still give the expected letters.
        QCOMPARE(Parse("Ahoj\nsv\xc4\x9bte\r\n"_ba).PlainText(), u"Ahoj\nsvěte"_s);
        QCOMPARE(Parse("p\xf8\xedli\x9a"_ba).PlainText(), u"příliš"_s);
        // Empty input still yields exactly one paragraph.
        QCOMPARE(Parse(QByteArray()).Paragraphs.size(), 1);
    }

    void damagedFiles_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        QTest::newRow("only the start") << "{\\rtf"_ba << QString();
        QTest::newRow("unclosed groups") << "{\\rtf1 a{\\b b{{{"_ba << u"ab"_s;
        QTest::newRow("text after the end") << "{\\rtf1 a}b}}}"_ba << u"a"_s;
        QTest::newRow("bad escapes") << "{\\rtf1 x\\'zq\\'4"_ba << u"xzq4"_s;
        QTest::newRow("\\u at the end") << "{\\rtf1 y\\u"_ba << u"y"_s;
        QTest::newRow("negative \\u") << "{\\rtf1 \\u-3913?}"_ba << u"\uf0b7"_s;
        QTest::newRow("huge numbers")
            << "{\\rtf1\\fs99999999999999999999 a\\uc99999999\\u269 b}"_ba << u"ač"_s;
        QTest::newRow("binary past the end") << "{\\rtf1 a\\bin999999 xyz}"_ba << u"a"_s;
        QTest::newRow("control bytes") << "{\\rtf1 a\x01\x7f\\'00\\'0a b}"_ba << u"a b"_s;
        // 100000 levels of nesting must be handled without running out of stack.
        QTest::newRow("deep nesting")
            << ("{\\rtf1 " + QByteArray(100000, '{') + "z" + QByteArray(100000, '}')) << u"z"_s;
        // A 5000-letter control word is dropped and the text after it is kept.
        QTest::newRow("a very long word")
            << ("{\\rtf1 \\" + QByteArray(5000, 'a') + " q}") << u"q"_s;
    }
    // Every damaged input must still give at least one paragraph, the expected text, and a result
    // that round-trips.
    void damagedFiles() {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        const TDocument doc = Parse(rtf);
        QVERIFY(!doc.Paragraphs.isEmpty());
        QCOMPARE(doc.PlainText(), text);
        QVERIFY(Parse(Compose(doc)) == doc);
    }
};

QTEST_MAIN(TstRtf)
#include "tst_rtf.moc"
