#include "manual/rtf.h"

#include "codec/cp1250.h"

#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace Rtf {

QString TParagraph::Text() const {
    QString text;
    for (const TRun& run : Runs)
        text += run.Text;
    return text;
}

void TParagraph::Append(const TRun& run) {
    // Empty runs are not stored. A run with the same format as the last run is joined to it, so
    // "ab" bold then "c" bold becomes one run "abc".
    if (run.Text.isEmpty())
        return;
    if (!Runs.isEmpty() && Runs.last().SameFormat(run))
        Runs.last().Text += run.Text;
    else
        Runs.append(run);
}

QString TDocument::PlainText() const {
    QStringList lines;
    for (const TParagraph& p : Paragraphs)
        lines.append(p.Text());
    // The paragraphs are joined with "\n", without a newline after the last one.
    return lines.join(u'\n');
}

namespace {

// Groups nested deeper than this are not pushed but counted in TParser::Overflow, so the stack
// stays bounded, and their words change the enclosing state.
constexpr int MaxDepth = 512;
// Font sizes in half points: "\fs" outside 2..3276 is ignored, and FromTextDocument clamps to the
// same range. For example, 12 pt is 24.
constexpr int MinHalfPoints = 2;
constexpr int MaxHalfPoints = 3276;

// Where the text of a group goes.
enum class TDestination { Text, FontTable, Skip };

// The state of a group. Each '{' pushes a copy and each '}' pops it, so anything a group sets ends
// with the group. HalfPoints 24 is 12 pt.
struct TState {
    TDestination Destination = TDestination::Text;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int HalfPoints = 24;
    int Font = -1;
    int SkipCount = 1; // "\ucN": fallback characters after each "\uN"
    TAlignment Alignment = TAlignment::Left;
};

// Words whose group is left out whole: tables and texts that are not part of the page.
const QSet<QByteArray>& SkippedDestinations() {
    // A group that starts with one of these words, or with any word after "\*", is skipped to its
    // closing brace.
    static const QSet<QByteArray> words = {"colortbl",
                                           "stylesheet",
                                           "info",
                                           "pict",
                                           "object",
                                           "header",
                                           "headerl",
                                           "headerr",
                                           "headerf",
                                           "footer",
                                           "footerl",
                                           "footerr",
                                           "footerf",
                                           "footnote",
                                           "annotation",
                                           "listtable",
                                           "listoverridetable",
                                           "revtbl",
                                           "rsidtbl",
                                           "generator",
                                           "themedata",
                                           "colorschememapping",
                                           "latentstyles",
                                           "datastore",
                                           "pgdsctbl",
                                           "mmathPr",
                                           "filetbl",
                                           "nonshppict",
                                           "userprops",
                                           "xmlnstbl",
                                           "fldinst",
                                           "template",
                                           "xe",
                                           "tc",
                                           "txe",
                                           "rxe",
                                           "bkmkstart",
                                           "bkmkend",
                                           "atnid",
                                           "atnauthor",
                                           "shpinst",
                                           "private"};
    return words;
}

const QSet<QByteArray>& UnderlineWords() {
    // Every kind of underline is read as plain underline, since a run has only one underline flag.
    static const QSet<QByteArray> words = {
        "ul",         "uld",       "uldash",     "uldashd", "uldashdd", "uldb",
        "ulhwave",    "ulldash",   "ulth",       "ulthd",   "ulthdash", "ulthdashd",
        "ulthdashdd", "ulthldash", "ululdbwave", "ulw",     "ulwave"};
    return words;
}

// Windows-1252 where it differs from Latin-1.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// The Windows code page of an RTF font character set.
int CodePageOfCharset(int charset) {
    switch (charset) {
    case 0:
        return 1252;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    default:
        // Charsets not listed give 0, so the font keeps no code page of its own and its text uses
        // the document's code page.
        return 0; // the document's code page
    }
}

// Collects runs into paragraphs. Characters that a page cannot hold are dropped, so that what
// is read is also what is written back; a paragraph separator or a newline ends a paragraph.
class TBuilder {
public:
    void Text(const QString& text, const TRun& format, TAlignment alignment) {
        QString kept;
        // For example, "ab\ncd" gives a run "ab", ends the paragraph, and starts the next one with
        // "cd". Tab and line separator (0x2028) are kept; other controls, DEL and the object mark
        // are dropped.
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == 0x2029 || u == u'\n') {
                Add(kept, format);
                kept.clear();
                EndParagraph(alignment);
            } else if ((u >= 0x20 || u == u'\t') && u != 0x7F && u != 0xFFFC) {
                kept += c;
            }
        }
        Add(kept, format);
    }
    void EndParagraph(TAlignment alignment) {
        // A paragraph takes the alignment in effect when it ends, as "\qc" anywhere before "\par"
        // centres the whole paragraph.
        Current.Alignment = alignment;
        Paragraphs.append(Current);
        Current = TParagraph{};
    }
    // The last paragraph counts when it has text or is the only one: a final paragraph mark
    // does not open another.
    TDocument Finish(TAlignment alignment) {
        // For example, "a\par" gives one paragraph, not a second empty one, while empty input
        // still gives one empty paragraph.
        if (!Current.Runs.isEmpty() || Paragraphs.isEmpty())
            EndParagraph(alignment);
        TDocument document;
        document.Paragraphs = Paragraphs;
        return document;
    }

private:
    void Add(const QString& text, const TRun& format) {
        TRun run = format;
        run.Text = text;
        Current.Append(run);
    }
    TParagraph Current;
    QList<TParagraph> Paragraphs;
};

class TParser {
public:
    explicit TParser(const QByteArray& bytes) : Bytes(bytes) {}

    TDocument Run() {
        Stack.reserve(16);
        qsizetype i = 0;
        const qsizetype n = Bytes.size();
        while (i < n && !Done) {
            const char c = Bytes[i];
            if (c == '{') {
                OpenGroup();
                ++i;
            } else if (c == '}') {
                CloseGroup();
                ++i;
            } else if (c == '\\') {
                i = ControlAt(i + 1);
            } else {
                // Raw line breaks in RTF are not text. Only "\par" or a backslash before a line
                // break ends a paragraph.
                if (c != '\r' && c != '\n')
                    Byte(static_cast<unsigned char>(c));
                ++i;
            }
        }
        // Bytes still pending at the end are decoded before the paragraphs are finished.
        Flush();
        return Builder.Finish(State().Alignment);
    }

private:
    // Outside every group, the state is Outside. When the outer group closes, Outside takes its
    // last state, so Finish uses the final alignment.
    TState& State() { return Stack.empty() ? Outside : Stack.back(); }

    void OpenGroup() {
        // Pending bytes are decoded before the state changes, so they keep the format they were
        // written in. A fallback count never crosses a brace.
        Flush();
        PendingSkip = 0;
        // For example, a '{' at depth 512 only raises Overflow, and its matching '}' lowers it
        // instead of popping the stack.
        if (Stack.size() >= MaxDepth) {
            ++Overflow;
            return;
        }
        TState copy = State();
        Stack.push_back(copy);
        // A "\*" counts only for the word right after it in the same group.
        Starred = false;
    }

    void CloseGroup() {
        Flush();
        PendingSkip = 0;
        Starred = false;
        if (Overflow > 0) {
            --Overflow;
            return;
        }
        if (Stack.empty())
            return;
        const TState closed = Stack.back();
        Stack.pop_back();
        if (Stack.empty()) {
            // The document's group has ended; anything after it is not part of it.
            Outside = closed;
            Done = true;
        }
    }

    // Parses the control word or symbol whose text begins at i (behind the backslash);
    // returns the position after it.
    qsizetype ControlAt(qsizetype i) {
        const qsizetype n = Bytes.size();
        if (i >= n)
            return i;
        const char c = Bytes[i];
        if (!IsLetter(c))
            return Symbol(i);
        qsizetype end = i;
        while (end < n && IsLetter(Bytes[end]))
            ++end;
        // Words are at most 32 letters; a longer one is no word this reader knows.
        const QByteArray word = end - i <= 32 ? Bytes.mid(i, end - i) : QByteArray("?");
        bool hasParam = false;
        long long param = 0;
        qsizetype p = end;
        bool negative = false;
        // A '-' counts as a sign only when a digit follows.
        if (p < n && Bytes[p] == '-' && p + 1 < n && IsDigit(Bytes[p + 1])) {
            negative = true;
            ++p;
        }
        const qsizetype digits = p;
        while (p < n && IsDigit(Bytes[p])) {
            // Only the first 10 digits count, so param never overflows, but all the digits are
            // consumed. The value is then bounded to the int range.
            if (p - digits < 10)
                param = param * 10 + (Bytes[p] - '0');
            ++p;
        }
        hasParam = p > digits;
        if (negative)
            param = -param;
        // One space after a word is its delimiter and not text.
        if (p < n && Bytes[p] == ' ')
            ++p;
        param = qBound(-2147483648LL, param, 2147483647LL);
        return Word(word, hasParam, int(param), p);
    }

    qsizetype Symbol(qsizetype i) {
        const char c = Bytes[i];
        if (c == '\'') {
            const int hi = i + 1 < Bytes.size() ? HexValue(Bytes[i + 1]) : -1;
            const int lo = i + 2 < Bytes.size() ? HexValue(Bytes[i + 2]) : -1;
            // "\'" must be followed by two hex digits. If it is not, only the quote is skipped,
            // and the digits that follow read as text.
            if (hi < 0 || lo < 0)
                return i + 1;
            // The byte joins Pending and is decoded later with the rest, so a lead byte and a
            // trail byte of a double-byte code page stay together.
            Byte(static_cast<unsigned char>(hi * 16 + lo));
            return i + 3;
        }
        if (c == '*') {
            Starred = true;
            return i + 1;
        }
        // Escaped braces and backslashes are literal text bytes.
        if (c == '\\' || c == '{' || c == '}') {
            Byte(static_cast<unsigned char>(c));
            return i + 1;
        }
        Flush();
        if (ConsumeFallback())
            return i + 1;
        switch (c) {
        case '~':
            Character(QChar(0x00A0));
            break;
        case '_':
            Character(QChar(0x2011));
            break;
        case '\n':
        case '\r':
            Paragraph();
            break;
        default:
            break; // "\-" (optional hyphen), "\:" and others: nothing to show
        }
        return i + 1;
    }

    qsizetype Word(const QByteArray& word, bool hasParam, int param, qsizetype next) {
        Flush();
        TState& s = State();
        if (word == "bin") {
            // Binary data: its bytes are not RTF.
            const qsizetype length = hasParam && param > 0 ? param : 0;
            return qMin<qsizetype>(Bytes.size(), next + length);
        }
        if (s.Destination == TDestination::Skip)
            return next;
        if (Starred) {
            // Any word after "\*" skips its group, as for the "{\*\generator ...}" group that
            // Compose writes.
            Starred = false;
            s.Destination = TDestination::Skip;
            return next;
        }
        if (SkippedDestinations().contains(word)) {
            // A table or text of its own: left out together with the rest of its group.
            s.Destination = TDestination::Skip;
            return next;
        }
        if (word == "fonttbl") {
            s.Destination = TDestination::FontTable;
            return next;
        }
        if (s.Destination == TDestination::FontTable) {
            // A "\fcharset" or "\cpg" belongs to the last "\fN" seen in the font table. Whichever
            // of the two comes later decides that font's code page.
            if (word == "f" && hasParam)
                DefiningFont = param;
            else if (word == "fcharset" && hasParam && DefiningFont >= 0 &&
                     CodePageOfCharset(param) != 0)
                FontCodePages[DefiningFont] = CodePageOfCharset(param);
            else if (word == "cpg" && hasParam && DefiningFont >= 0 && param > 0)
                FontCodePages[DefiningFont] = param;
            return next;
        }
        if (ConsumeFallback())
            return next;
        // With no parameter a toggle is on: "\b" and "\b1" switch bold on, "\b0" switches it off.
        const bool on = !hasParam || param != 0;
        if (word == "par" || word == "page" || word == "sect" || word == "row")
            Paragraph();
        else if (word == "line")
            Character(QChar(0x2028));
        else if (word == "tab" || word == "cell")
            Character(u'\t');
        else if (word == "pard")
            s.Alignment = TAlignment::Left;
        else if (word == "ql")
            s.Alignment = TAlignment::Left;
        else if (word == "qc")
            s.Alignment = TAlignment::Center;
        else if (word == "qr")
            s.Alignment = TAlignment::Right;
        else if (word == "qj")
            s.Alignment = TAlignment::Justify;
        else if (word == "plain") {
            // "\plain" resets character formatting to the defaults and returns to the default
            // font.
            s.Bold = s.Italic = s.Underline = false;
            s.HalfPoints = 24;
            s.Font = DefaultFont;
        } else if (word == "b")
            s.Bold = on;
        else if (word == "i")
            s.Italic = on;
        else if (UnderlineWords().contains(word))
            s.Underline = on;
        else if (word == "ulnone")
            s.Underline = false;
        else if (word == "fs") {
            if (hasParam && param >= MinHalfPoints && param <= MaxHalfPoints)
                s.HalfPoints = param;
        } else if (word == "f" && hasParam)
            s.Font = param;
        else if (word == "deff" && hasParam)
            DefaultFont = s.Font = param;
        else if (word == "ansicpg" && hasParam && param > 0)
            DocumentCodePage = param;
        else if (word == "pc")
            DocumentCodePage = 437;
        else if (word == "pca")
            DocumentCodePage = 850;
        else if (word == "uc" && hasParam)
            s.SkipCount = qBound(0, param, 8);
        else if (word == "u" && hasParam) {
            Character(QChar(char16_t(param < 0 ? param + 65536 : param)));
            PendingSkip = s.SkipCount;
        } else if (word == "emdash")
            Character(QChar(0x2014));
        else if (word == "endash")
            Character(QChar(0x2013));
        else if (word == "lquote")
            Character(QChar(0x2018));
        else if (word == "rquote")
            Character(QChar(0x2019));
        else if (word == "ldblquote")
            Character(QChar(0x201C));
        else if (word == "rdblquote")
            Character(QChar(0x201D));
        else if (word == "bullet")
            Character(QChar(0x2022));
        else if (word == "emspace" || word == "enspace" || word == "qmspace")
            Character(u' ');
        // Any other word changes nothing that a page shows.
        return next;
    }

    // A character of the fallback text after "\uN" is dropped.
    bool ConsumeFallback() {
        if (PendingSkip <= 0)
            return false;
        --PendingSkip;
        return true;
    }

    void Byte(unsigned char b) {
        // Bytes in font tables or skipped groups are not text.
        if (State().Destination != TDestination::Text)
            return;
        if (ConsumeFallback())
            return;
        // A tab byte breaks the pending bytes, so that it is not passed to the decoder.
        if (b == '\t') {
            Flush();
            Character(u'\t');
        } else if (b >= 0x20) {
            // Bytes below 0x20 are dropped. The rest waits in Pending for one decode.
            Pending.append(char(b));
        }
    }

    void Character(QChar c) {
        if (State().Destination != TDestination::Text)
            return;
        Append(QString(c));
    }

    void Append(const QString& text) {
        const TState& s = State();
        TRun format;
        format.Bold = s.Bold;
        format.Italic = s.Italic;
        format.Underline = s.Underline;
        format.HalfPoints = s.HalfPoints;
        // Each piece of text takes the current group's formatting and alignment.
        Builder.Text(text, format, s.Alignment);
    }

    void Paragraph() {
        if (State().Destination == TDestination::Text)
            Builder.EndParagraph(State().Alignment);
    }

    void Flush() {
        if (Pending.isEmpty())
            return;
        const QByteArray bytes = Pending;
        Pending.clear();
        Append(Decode(bytes, CodePage()));
    }

    int CodePage() {
        // A font without a known code page, or no font (-1, which means the default font), falls
        // back to the document's code page.
        const int font = State().Font;
        const auto it = FontCodePages.find(font >= 0 ? font : DefaultFont);
        return it != FontCodePages.end() ? it->second : DocumentCodePage;
    }

    QString Decode(const QByteArray& bytes, int codePage) {
        // Code pages 1250 and 1252 are decoded here. Others use a QStringDecoder cached per code
        // page, and an unknown name gives Latin-1.
        if (codePage == 1250)
            return Cp1250::Decode(bytes);
        if (codePage == 1252) {
            QString text = QString::fromLatin1(bytes);
            for (QChar& c : text)
                if (c.unicode() >= 0x80 && c.unicode() < 0xA0)
                    c = QChar(Cp1252High[c.unicode() - 0x80]);
            return text;
        }
        auto& decoder = Decoders[codePage];
        if (!decoder) {
            const QByteArray name = "windows-" + QByteArray::number(codePage);
            decoder = std::make_unique<QStringDecoder>(codePage == 437   ? "IBM437"
                                                       : codePage == 850 ? "IBM850"
                                                                         : name.constData());
        }
        if (!decoder->isValid())
            return QString::fromLatin1(bytes);
        // The decoder is reused, so its state is reset and nothing left over from an earlier flush
        // joins this one.
        decoder->resetState();
        return decoder->decode(bytes);
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Bytes is a reference, so the array must outlive the parser. Parse keeps its argument alive
    // for the whole Run.
    const QByteArray& Bytes;
    std::vector<TState> Stack;
    TState Outside;
    int Overflow = 0;
    bool Done = false;
    bool Starred = false;
    int PendingSkip = 0;
    int DefaultFont = 0;
    int DefiningFont = -1;
    int DocumentCodePage = 1252;
    std::map<int, int> FontCodePages;
    std::map<int, std::unique_ptr<QStringDecoder>> Decoders;
    QByteArray Pending;
    TBuilder Builder;
};

TDocument ParsePlainText(const QByteArray& bytes) {
    // Stateless UTF-8 is tried first. If any byte sequence is invalid, the whole input is read as
    // Cp1250 instead.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = Cp1250::Decode(bytes);
    // Removing CR makes a CR LF pair one paragraph break.
    text.remove(u'\r');
    TBuilder builder;
    builder.Text(text, TRun{}, TAlignment::Left);
    return builder.Finish(TAlignment::Left);
}

void AppendEscaped(QByteArray& out, const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == 0x2028) {
            out += "\\line ";
        } else if (u == 0x00A0) {
            out += "\\~";
        } else if (u < 0x20 || u == 0x7F || u == 0xFFFC) {
            continue; // control characters and object marks are not text
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(qint16(u)));
            const unsigned char b = Cp1250::ByteOf(c);
            if (b != 0)
                out += "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
            else
                out += '?';
        }
    }
}

QByteArray AlignmentWord(TAlignment alignment) {
    switch (alignment) {
    case TAlignment::Center:
        return "\\qc";
    case TAlignment::Right:
        return "\\qr";
    case TAlignment::Justify:
        return "\\qj";
    case TAlignment::Left:
        break;
    }
    return "\\ql";
}

} // namespace

TDocument Parse(const QByteArray& bytes) {
    // Leading whitespace is allowed before "{\rtf".
    if (!bytes.trimmed().startsWith("{\\rtf"))
        return ParsePlainText(bytes);
    return TParser(bytes).Run();
}

QByteArray Compose(const TDocument& document) {
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1250\\deff0\\uc1"
                     "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset238 Times New Roman;}}\n"
                     "{\\*\\generator Lobrana;}\\viewkind4\n";
    for (const TParagraph& paragraph : document.Paragraphs) {
        // "\pard" resets the paragraph's properties before its alignment is set.
        out += "\\pard" + AlignmentWord(paragraph.Alignment);
        for (const TRun& run : paragraph.Runs) {
            // Each run is a group of its own, so bold, italic and underline end with it without
            // any "\b0". The size is always written, and the space ends the word before the text.
            out += '{';
            if (run.Bold)
                out += "\\b";
            if (run.Italic)
                out += "\\i";
            if (run.Underline)
                out += "\\ul";
            out += "\\fs" + QByteArray::number(run.HalfPoints) + ' ';
            AppendEscaped(out, run.Text);
            out += '}';
        }
        out += "\\par\n";
    }
    out += "}\n";
    return out;
}

TDocument FromTextDocument(const QTextDocument& document) {
    const qreal defaultSize =
        document.defaultFont().pointSizeF() > 0 ? document.defaultFont().pointSizeF() : 12.0;
    TDocument result;
    result.Paragraphs.clear();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        TParagraph paragraph;
        // Only the horizontal bits count. Left, or no alignment at all, keeps the run's default of
        // Left.
        const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            paragraph.Alignment = TAlignment::Center;
        else if (a & Qt::AlignRight)
            paragraph.Alignment = TAlignment::Right;
        else if (a & Qt::AlignJustify)
            paragraph.Alignment = TAlignment::Justify;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            TRun run;
            run.Text = fragment.text();
            run.Text.remove(QChar::ObjectReplacementCharacter);
            run.Bold = format.fontWeight() >= QFont::DemiBold;
            run.Italic = format.fontItalic();
            run.Underline = format.fontUnderline();
            // A fragment without its own size uses the document's size. For example, 16 pt gives
            // 32 half points.
            const qreal size = format.hasProperty(QTextFormat::FontPointSize)
                                   ? format.fontPointSize()
                                   : defaultSize;
            run.HalfPoints = qBound(MinHalfPoints, qRound(size * 2), MaxHalfPoints);
            paragraph.Append(run);
        }
        result.Paragraphs.append(paragraph);
    }
    if (result.Paragraphs.isEmpty())
        result.Paragraphs.append(TParagraph{});
    return result;
}

void ToTextDocument(const TDocument& document, QTextDocument* target) {
    // After clear() one empty block remains. The first paragraph formats that block and each later
    // one inserts a new block.
    target->clear();
    QTextCursor cursor(target);
    // Everything is inserted in one edit block, so the load is a single undo step.
    cursor.beginEditBlock();
    bool first = true;
    for (const TParagraph& paragraph : document.Paragraphs) {
        QTextBlockFormat block;
        switch (paragraph.Alignment) {
        case TAlignment::Left:
            block.setAlignment(Qt::AlignLeft);
            break;
        case TAlignment::Center:
            block.setAlignment(Qt::AlignHCenter);
            break;
        case TAlignment::Right:
            block.setAlignment(Qt::AlignRight);
            break;
        case TAlignment::Justify:
            block.setAlignment(Qt::AlignJustify);
            break;
        }
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        first = false;
        for (const TRun& run : paragraph.Runs) {
            QTextCharFormat format;
            format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.Italic);
            format.setFontUnderline(run.Underline);
            // Half points become points. For example, 28 gives 14 pt.
            format.setFontPointSize(run.HalfPoints / 2.0);
            cursor.insertText(run.Text, format);
        }
    }
    cursor.endEditBlock();
}

QByteArray Write(const QTextDocument& document) {
    return Compose(FromTextDocument(document));
}

void Read(const QByteArray& bytes, QTextDocument* target) {
    ToTextDocument(Parse(bytes), target);
}

} // namespace Rtf
