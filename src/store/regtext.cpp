/*
 * RegText turns a key tree of a TConfigStore into a line-based text and back. Export checks that
 * the start key exists, then ExportKey walks the tree depth first, writing a bracketed header for
 * each key and a quoted-name=type:data line for each value, built with Quote, TypeName and
 * DataText. Import works in two phases. It first parses every line into a list of Parsed keys,
 * checking names, depth and sizes. Only then does it open a transaction, remove the old tree and
 * write each key and its values, rolling back on any write failure.
 */
#include "store/regtext.h"

#include "store/datetimenumber.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace RegText {

// Quote, backslash, newline, carriage return and tab get named escapes, and other characters below
// 0x20 and DEL get two hex digits, so U+0001 becomes \x01. Characters above 0x7f pass through
// unchanged and reach the file as UTF-8.
QString Quote(const QString& text) {
    QString out = u"\""_s;
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\""_s;
            break;
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += u"\\x%1"_s.arg(c.unicode(), 2, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

// On failure, out may already hold part of the text and pos is left where parsing stopped.
bool Unquote(const QString& line, qsizetype& pos, QString& out) {
    out.clear();
    if (pos >= line.size() || line[pos] != u'"')
        return false;
    for (++pos; pos < line.size(); ++pos) {
        QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return true;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        switch (line[pos].unicode()) {
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        case u'"':
            out += u'"';
            break;
        case u'\\':
            out += u'\\';
            break;
        case u'x': {
            bool ok = false;
            // The two characters after 'x' are the code; the size check makes sure the second
            // digit exists. Setting pos onto that digit lets the loop's increment step past it, so
            // for \x01 pos moves from 'x' to '1' and then beyond.
            uint code = line.mid(pos + 1, 2).toUInt(&ok, 16);
            if (!ok || pos + 2 >= line.size())
                return false;
            out += QChar(char16_t(code));
            pos += 2;
            break;
        }
        default:
            return false;
        }
    }
    // Running off the end of the line without a closing quote fails.
    return false;
}

// None maps to an empty name, which ParseData would refuse.
QString TypeName(TValueType type) {
    switch (type) {
    case TValueType::Integer:
        return u"int"_s;
    case TValueType::Text:
        return u"text"_s;
    case TValueType::Bool:
        return u"bool"_s;
    case TValueType::DateTime:
        return u"datetime"_s;
    case TValueType::Binary:
        return u"binary"_s;
    case TValueType::None:
        break;
    }
    return {};
}

// Date-times use 17 significant digits so the double reads back exactly. Binary becomes hex, two
// characters per byte.
QString DataText(const TRegValue& v, bool quoteText) {
    switch (v.Type) {
    case TValueType::Integer:
        return QString::number(v.Data.toInt());
    case TValueType::Bool:
        return v.Data.toBool() ? u"1"_s : u"0"_s;
    case TValueType::DateTime:
        return QString::number(v.Data.toDouble(), 'g', 17);
    case TValueType::Text:
        return quoteText ? Quote(v.Data.toString()) : v.Data.toString();
    case TValueType::Binary:
        return QString::fromLatin1(v.Data.toByteArray().toHex());
    case TValueType::None:
        break;
    }
    return {};
}

// Type and Data are set even when the data is malformed. Only an unknown type returns before
// touching v.
bool ParseData(const QString& type, const QString& data, bool quotedText, TRegValue& v) {
    bool ok = true;
    if (type == u"int"_s) {
        v.Type = TValueType::Integer;
        v.Data = QVariant(qint32(data.toInt(&ok)));
    } else if (type == u"bool"_s) {
        v.Type = TValueType::Bool;
        // Only the exact texts "0" and "1" are accepted.
        ok = data == u"0"_s || data == u"1"_s;
        v.Data = QVariant(data == u"1"_s);
    } else if (type == u"datetime"_s) {
        v.Type = TValueType::DateTime;
        double number = 0;
        ok = ParseDateTime(data, number);
        v.Data = QVariant(number);
    } else if (type == u"text"_s) {
        v.Type = TValueType::Text;
        QString text = data;
        if (quotedText) {
            qsizetype p = 0;
            // Unquote must consume all of data, so "\"a\"x" is refused.
            ok = Unquote(data, p, text) && p == data.size();
        }
        v.Data = QVariant(text);
    } else if (type == u"binary"_s) {
        v.Type = TValueType::Binary;
        QByteArray hex = data.toLatin1();
        // Odd lengths and non-hex characters are refused here before decoding, so "abc" fails.
        ok = hex.size() % 2 == 0 &&
             std::all_of(hex.begin(), hex.end(), [](char c) { return isxdigit(uchar(c)); });
        v.Data = QVariant(QByteArray::fromHex(hex));
    } else {
        return false;
    }
    return ok;
}

// Date-time numbers name the years 1 to 9999.
constexpr double kFirstDateTime = -693593.0;
// The range is half-open: kFirstDateTime is accepted, kEndDateTime is not.
constexpr double kEndDateTime = 2958466.0;

QString IsoDateTime(double number) {
    const QDateTime dt = DateTimeNumber::ToDateTime(number);
    // The pattern is chosen by the millisecond part, so a whole second prints without ".000".
    return dt.toString(dt.time().msec() ? u"yyyy-MM-ddTHH:mm:ss.zzz"_s : u"yyyy-MM-ddTHH:mm:ss"_s);
}

bool ParseDateTime(const QString& text, double& number) {
    bool ok = false;
    // A plain number is taken first, so "45000.5" is used as is. Only text that is not a number
    // goes through ISO parsing.
    number = text.toDouble(&ok);
    if (!ok) {
        QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid())
            return false;
        // UTC or offset times are moved to local time before conversion, so the number always
        // describes a local date-time.
        if (dt.timeSpec() != Qt::LocalTime)
            dt = dt.toLocalTime();
        number = DateTimeNumber::FromDateTime(dt);
    }
    // Both paths get the same range check; number keeps its value even when false is returned.
    return number >= kFirstDateTime && number < kEndDateTime;
}

namespace {

// relative is what the header shows; it is empty for the exported key itself, which gives "[]".
// Values come before subkeys, so each header is followed directly by its own values.
void ExportKey(TConfigStore& store, const QString& absolute, const QString& relative,
               QString& out) {
    qint64 id = store.FindKey(absolute);
    if (id == 0)
        return;
    out += u'[' + relative + u"]\n"_s;
    // Names that a restore would refuse (left by an older program) are left out, and said so.
    for (const TRegValue& v : store.Values(id)) {
        if (const QString fault = TConfigStore::NameFault(v.Name); !fault.isEmpty()) {
            qWarning("value left out of %s: %s", qPrintable(TConfigStore::Visible(absolute)),
                     qPrintable(fault));
            continue;
        }
        out += Quote(v.Name) + u'=' + TypeName(v.Type) + u':' + DataText(v, true);
        out += u'\n';
    }
    for (const QString& sub : store.SubkeyNames(id)) {
        // A refused subkey is skipped together with its whole subtree.
        if (const QString fault = TConfigStore::NameFault(sub); !fault.isEmpty()) {
            qWarning("key left out of %s: %s", qPrintable(TConfigStore::Visible(absolute)),
                     qPrintable(fault));
            continue;
        }
        ExportKey(store, absolute + u'\\' + sub, relative.isEmpty() ? sub : relative + u'\\' + sub,
                  out);
    }
}

// Both parts are split and joined again, so '/' separators and empty names are normalised. For
// example, "Lobrana/" and "Queues\002" give "\Lobrana\Queues\002", and two empty parts give "\".
QString Join(const QString& root, const QString& relative) {
    QStringList parts = TConfigStore::SplitPath(root) + TConfigStore::SplitPath(relative);
    return u'\\' + parts.join(u'\\');
}

// One key header, with its line number for error messages and the values that follow it.
struct Parsed {
    int Line;
    QString Key;
    QList<TRegValue> Values;
};

// The type is the text between '=' and the first ':' after it, so colons inside the data are kept.
// error must not be null.
bool ParseValue(const QString& line, TRegValue& v, QString* error) {
    qsizetype pos = 0;
    if (!Unquote(line, pos, v.Name)) {
        *error = u"malformed value name"_s;
        return false;
    }
    if (pos >= line.size() || line[pos] != u'=') {
        *error = u"'=' expected after the value name"_s;
        return false;
    }
    qsizetype colon = line.indexOf(u':', pos);
    if (colon < 0) {
        *error = u"value type expected"_s;
        return false;
    }
    QString type = line.mid(pos + 1, colon - pos - 1);
    // The type is checked here, so an unknown type gets its own message rather than "malformed
    // data".
    if (type != u"int"_s && type != u"bool"_s && type != u"datetime"_s && type != u"text"_s &&
        type != u"binary"_s) {
        *error = u"unknown value type '%1'"_s.arg(type);
        return false;
    }
    if (!ParseData(type, line.mid(colon + 1), true, v)) {
        *error = u"malformed %1 data"_s.arg(type);
        return false;
    }
    return true;
}

} // namespace

// The relative path is split and joined again, so "/Queues//002" is written as "[Queues\002]".
bool Export(TConfigStore& store, const QString& root, const QString& relative, QByteArray& out) {
    QString absolute = Join(root, relative);
    if (store.FindKey(absolute) == 0)
        return false;
    QString text = u"; Lobrana configuration\n"_s;
    ExportKey(store, absolute, TConfigStore::SplitPath(relative).join(u'\\'), text);
    out = text.toUtf8();
    return true;
}

bool Import(TConfigStore& store, const QString& root, const QByteArray& text, QString* error) {
    // Pointing error at a local string lets every later error assignment skip a null check.
    QString dummy;
    if (!error)
        error = &dummy;
    QList<Parsed> keys;
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Lines ending in CRLF are accepted by dropping the '\r'.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']')) {
                *error = u"line %1: ']' expected"_s.arg(i + 1);
                return false;
            }
            const QString key = line.mid(1, line.size() - 2);
            // emptyNames is set, so a header such as "[a\\b]" is refused instead of being silently
            // collapsed.
            if (const QString fault = TConfigStore::PathFault(key, true); !fault.isEmpty()) {
                *error = u"line %1: key %2: %3"_s.arg(i + 1).arg(TConfigStore::Visible(key), fault);
                return false;
            }
            // Depth is measured on the joined path, so the root's own names count toward
            // MaxKeyDepth.
            if (TConfigStore::SplitPath(Join(root, key)).size() > TConfigStore::MaxKeyDepth) {
                *error = u"line %1: the key path is deeper than %2 levels"_s.arg(i + 1).arg(
                    TConfigStore::MaxKeyDepth);
                return false;
            }
            keys.append({i + 1, key, {}});
            continue;
        }
        if (keys.isEmpty()) {
            *error = u"line %1: a value before the first key"_s.arg(i + 1);
            return false;
        }
        TRegValue v;
        if (!ParseValue(line, v, error)) {
            *error = u"line %1: %2"_s.arg(i + 1).arg(*error);
            return false;
        }
        if (const QString fault = TConfigStore::NameFault(v.Name); !fault.isEmpty()) {
            *error = u"line %1: key %2: %3"_s.arg(i + 1).arg(TConfigStore::Visible(keys.last().Key),
                                                             fault);
            return false;
        }
        // Oversized values are refused during parsing, before any transaction starts.
        if (TConfigStore::DataBytes(v.Type, v.Data) > TConfigStore::MaxValueBytes) {
            *error = u"line %1: value \"%2\" of key %3 is larger than 64 KB"_s.arg(i + 1).arg(
                v.Name, keys.last().Key);
            return false;
        }
        keys.last().Values.append(v);
    }
    if (keys.isEmpty()) {
        *error = u"no key in the text"_s;
        return false;
    }
    // Only the tree of the first header is removed. Later headers outside it are created beside
    // it, and their old values are kept unless a value of the same name overwrites them.
    QString top = Join(root, keys.first().Key);
    if (!store.Begin()) {
        *error = u"the configuration store cannot be written"_s;
        return false;
    }
    // The whole configuration is cleared below the root instead of deleting the root.
    const bool whole = TConfigStore::SplitPath(keys.first().Key).isEmpty();
    if (store.FindKey(top) != 0 && !(whole ? store.ClearKey(top) : store.DeleteKey(top))) {
        store.Rollback();
        *error = u"cannot delete the old content of %1"_s.arg(keys.first().Key);
        return false;
    }
    for (const Parsed& k : keys) {
        // Each key is created again, the first one included, since it was just removed.
        qint64 id = store.CreateKey(Join(root, k.Key));
        if (id == 0) {
            store.Rollback();
            *error = u"line %1: cannot create key %2"_s.arg(k.Line).arg(k.Key);
            return false;
        }
        for (const TRegValue& v : k.Values)
            if (!store.WriteValue(id, v.Name, v.Type, v.Data)) {
                store.Rollback();
                *error = u"line %1: cannot write value %2"_s.arg(k.Line).arg(v.Name);
                return false;
            }
    }
    if (!store.Commit()) {
        *error = u"the configuration store refused the change"_s;
        return false;
    }
    return true;
}

} // namespace RegText
