// lobrana-reg: reads and writes the configuration store from the command line.
//
// Exit status: 0 done, 1 a key or value is missing or the store refused, 2 the command line is
// wrong (the message says what).

#include "store/registry.h"
#include "store/regtext.h"
#include "store/storepaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Printed to standard error with status 2 by Usage, and to standard output with status 0 by
// --help.
const char* const kUsage =
    "usage: lobrana-reg [--user] [--config NAME] COMMAND ...\n"
    "       lobrana-reg --version\n"
    "  list KEY                 subkey names of KEY\n"
    "  values KEY               name, type and data of every value of KEY\n"
    "  get KEY VALUE            the data of one value (status 1 when missing)\n"
    "  set KEY VALUE (--int N | --text S | --bool 0|1 | --datetime D | --binary HEX)\n"
    "  delete KEY [VALUE]       a value, or the key with its subtree\n"
    "  export [--with-secrets] KEY\n"
    "                           KEY and everything below it, as text on standard output;\n"
    "                           passwords only with --with-secrets\n"
    "  import                   restore an exported text from standard input\n"
    "KEY is relative to the configuration's root, with '\\' or '/' between names.\n"
    "D is a date and time as 2024-01-02T03:04:05 or a date-time number (days since\n"
    "1899-12-30); date-times are printed the first way.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Writes the UTF-8 bytes as they are and adds no newline, so each caller ends its own lines with
// '\n'.
void Print(const QString& text) {
    QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Fail and Wrong both report through here, so every error line is prefixed with the tool name and
// ends in a newline.
void Complain(const QString& message) {
    std::fputs(("lobrana-reg: " + message.toUtf8() + "\n").constData(), stderr);
}

// A key or value that is missing, or a store that refused.
int Fail(const QString& message) {
    Complain(message);
    return 1;
}

// A wrong command line, said in one line.
int Wrong(const QString& message) {
    Complain(message + u" (lobrana-reg --help shows the usage)"_s);
    return 2;
}

// Puts the root key path of configuration 0 in front of the user's key. For example, if the root
// splits into R1 and R2, the key "Printers/Main" becomes "\R1\R2\Printers\Main". An empty key
// gives the root itself.
QString Absolute(const QString& key) {
    QStringList parts = TConfigStore::SplitPath(RootKeyPath(0)) + TConfigStore::SplitPath(key);
    return u'\\' + parts.join(u'\\');
}

// Date-times are shown in the ISO form, which is the same form that set --datetime accepts. Every
// other type uses DataText.
QString Printed(const TRegValue& v) {
    return v.Type == TValueType::DateTime ? RegText::IsoDateTime(v.Data.toDouble())
                                          : RegText::DataText(v, false);
}

// What a value of the type's option must look like, for the message about a bad one.
QString Expected(const QString& type) {
    // An empty result marks an unknown type. This includes "text", so SetValue has to allow "text"
    // separately.
    if (type == u"int"_s)
        return u"a whole number from -2147483648 to 2147483647"_s;
    if (type == u"bool"_s)
        return u"0 or 1"_s;
    if (type == u"datetime"_s)
        return u"a date and time as 2024-01-02T03:04:05 or a date-time number"_s;
    if (type == u"binary"_s)
        return u"hexadecimal digits in pairs"_s;
    return {};
}

// MinArgs and MaxArgs count the arguments after the command name. Main checks them before Run is
// called, so Run can index args[0] up to args[MinArgs-1] without checking bounds.
struct TCommand {
    const char* Name;
    const char* Arguments; // for the message about a wrong count
    qsizetype MinArgs, MaxArgs;
    int (*Run)(TConfigStore& store, const QStringList& args);
};

// FindKey returning 0 means the key is missing, which gives status 1. Subkey names go through
// Visible before they are printed.
int ListKeys(TConfigStore& store, const QStringList& args) {
    qint64 id = store.FindKey(Absolute(args[0]));
    if (!id)
        return Fail(u"no key %1"_s.arg(args[0]));
    for (const QString& name : store.SubkeyNames(id))
        Print(TConfigStore::Visible(name) + u'\n');
    return 0;
}

// Prints one tab-separated line per value: name, type name, then data.
int ListValues(TConfigStore& store, const QStringList& args) {
    qint64 id = store.FindKey(Absolute(args[0]));
    if (!id)
        return Fail(u"no key %1"_s.arg(args[0]));
    for (const TRegValue& v : store.Values(id))
        Print(TConfigStore::Visible(v.Name) + u'\t' + RegText::TypeName(v.Type) + u'\t' +
              Printed(v) + u'\n');
    return 0;
}

int GetValue(TConfigStore& store, const QStringList& args) {
    qint64 id = store.FindKey(Absolute(args[0]));
    if (!id)
        return Fail(u"no key %1"_s.arg(args[0]));
    TRegValue v;
    if (!store.ReadValue(id, args[1], v))
        return Fail(u"no value %1 in %2"_s.arg(args[1], args[0]));
    Print(Printed(v) + u'\n');
    return 0;
}

// Every check runs before CreateKey, so a refused type, data, depth, path, name or size leaves
// nothing created. For example, "--int" gives the type "int", "--text" is accepted through the
// explicit test, and "-int" fails the prefix check.
int SetValue(TConfigStore& store, const QStringList& args) {
    const QString option = args[2];
    const QString type = option.mid(2);
    if (!option.startsWith(u"--"_s) || (type != u"text"_s && Expected(type).isEmpty()))
        return Wrong(
            u"unknown value type %1; use --int, --text, --bool, --datetime or --binary"_s.arg(
                option));
    TRegValue v;
    if (!RegText::ParseData(type, args[3], false, v))
        return Wrong(u"%1 expects %2, not \"%3\""_s.arg(option, Expected(type), args[3]));
    const QString key = Absolute(args[0]);
    // The depth is counted on the absolute path, so the root's own names count towards
    // MaxKeyDepth.
    if (TConfigStore::SplitPath(key).size() > TConfigStore::MaxKeyDepth)
        return Wrong(u"the key path is deeper than %1 levels"_s.arg(TConfigStore::MaxKeyDepth));
    // What the store would refuse is refused here, with the key named.
    if (const QString fault = TConfigStore::PathFault(args[0], true); !fault.isEmpty())
        return Fail(u"key %1 refused: %2"_s.arg(TConfigStore::Visible(args[0]), fault));
    if (const QString fault = TConfigStore::NameFault(args[1]); !fault.isEmpty())
        return Fail(u"value name in %1 refused: %2"_s.arg(TConfigStore::Visible(args[0]), fault));
    if (const qsizetype bytes = TConfigStore::DataBytes(v.Type, v.Data);
        bytes > TConfigStore::MaxValueBytes)
        return Fail(u"value %1 of %2 refused: %3 bytes, more than 64 KB"_s.arg(
            args[1], args[0], QString::number(bytes)));
    // An id of 0 from CreateKey, or a failed write, both give status 1.
    qint64 id = store.CreateKey(key);
    if (!id || !store.WriteValue(id, args[1], v.Type, v.Data))
        return Fail(u"cannot write %1"_s.arg(args[1]));
    return 0;
}

int Delete(TConfigStore& store, const QStringList& args) {
    const QString key = Absolute(args[0]);
    qint64 id = store.FindKey(key);
    if (!id)
        return Fail(u"no key %1"_s.arg(args[0]));
    // A second argument means one value is deleted and the key stays. With only KEY, the key and
    // its subtree go.
    if (args.size() == 2) {
        if (!store.HasValue(id, args[1]))
            return Fail(u"no value %1 in %2"_s.arg(args[1], args[0]));
        return store.DeleteValue(id, args[1]) ? 0 : Fail(u"cannot delete %1"_s.arg(args[1]));
    }
    // The root itself is emptied, not deleted.
    const bool root = TConfigStore::SplitPath(args[0]).isEmpty();
    if (!(root ? store.ClearKey(key) : store.DeleteKey(key)))
        return Fail(u"cannot delete %1"_s.arg(args[0]));
    return 0;
}

// The arguments are copied because removeAll changes the list. This lets --with-secrets come
// before or after KEY, as long as exactly one other argument remains. Giving "--with-secrets"
// twice removes both copies, so the count check then fails.
int Export(TConfigStore& store, const QStringList& arguments) {
    QStringList args = arguments;
    const bool withSecrets = args.removeAll(u"--with-secrets"_s) > 0;
    if (args.size() != 1)
        return Wrong(u"export takes [--with-secrets] KEY"_s);
    QByteArray out;
    if (!RegText::Export(store, RootKeyPath(0), args[0], out))
        return Fail(u"no key %1"_s.arg(args[0]));
    // A backup leaves the passwords out unless the administrator asks for them; each value is
    // one line of the text.
    if (!withSecrets) {
        // Lines are lowercased before matching, so a value line starting with "Password"= or
        // "PASSWORD"= is dropped as well.
        QList<QByteArray> lines = out.split('\n');
        lines.removeIf(
            [](const QByteArray& line) { return line.toLower().startsWith("\"password\"="); });
        out = lines.join('\n');
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

int Import(TConfigStore& store, const QStringList&) {
    // The file is opened on the stdin handle, and the whole exported text is read in one call
    // before it is passed to Import.
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return Fail(u"cannot read standard input"_s);
    QString error;
    if (!RegText::Import(store, RootKeyPath(0), in.readAll(), &error))
        return Fail(u"import refused: %1"_s.arg(error));
    return 0;
}

// The table is searched by exact name in main. An entry's argument text is used only in the
// message about a wrong count.
const TCommand kCommands[] = {
    {"list", "KEY", 1, 1, ListKeys},          {"values", "KEY", 1, 1, ListValues},
    {"get", "KEY VALUE", 2, 2, GetValue},     {"set", "KEY VALUE --TYPE DATA", 4, 4, SetValue},
    {"delete", "KEY [VALUE]", 1, 2, Delete},  {"export", "[--with-secrets] KEY", 1, 2, Export},
    {"import", "no arguments", 0, 0, Import},
};

} // namespace

int main(int argc, char** argv) {
    UseOwnerOnlyFiles();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    THive hive = THive::Machine;
    // Global options are read only before the command name. The loop stops at the first argument
    // without "--", so later options such as --int or --with-secrets are left for the command. A
    // "--config" with nothing after it falls through to Usage.
    while (!args.isEmpty() && args.first().startsWith(u"--"_s)) {
        QString opt = args.takeFirst();
        if (opt == u"--user"_s) {
            hive = THive::User;
        } else if (opt == u"--config"_s && !args.isEmpty()) {
            SetConfigurationName(args.takeFirst());
        } else if (opt == u"--version"_s) {
            std::printf("lobrana-reg %s\n", LOBRANA_VERSION);
            return 0;
        } else if (opt == u"--help"_s) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            return Usage();
        }
    }
    if (args.isEmpty())
        return Usage();
    // The command name is removed here, so each Run receives only its own arguments.
    const QString name = args.takeFirst();
    for (const TCommand& command : kCommands) {
        if (name != QLatin1StringView(command.Name))
            continue;
        if (args.size() < command.MinArgs || args.size() > command.MaxArgs)
            return Wrong(u"%1 takes %2"_s.arg(name, QLatin1StringView(command.Arguments)));
        // The store is opened only after the name and argument count are checked, so a wrong
        // command line gives status 2 even when the store cannot be opened.
        TConfigStore& store = TConfigStore::Hive(hive);
        if (!store.IsOpen())
            return Fail(u"cannot open %1"_s.arg(store.FileName()));
        return command.Run(store, args);
    }
    // A command name that matches no table entry prints the usage and gives status 2.
    return Usage();
}
