/*
 * Tests a registry-style configuration store kept in SQLite. TRegistry opens a key path and reads
 * or writes typed values through a TConfigStore. That store is either a shared per-hive store from
 * Hive, or a connection opened on a file name. RegText exports a named subtree to text and imports
 * such text back under a parent path. Several tests reach past these classes through Handle() to
 * force states by hand: a read-only connection, short busy waits, and rows inserted or enlarged
 * directly in the keys and vals tables.
 */
#include "support/testenv.h"

#include "store/registry.h"
#include "store/regtext.h"

#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

// Each private slot is a Qt Test function, and a slot ending in _data supplies the rows for the
// test of the same name.
class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before every test function, so each test starts with a new TTestEnv.
    void init() { Env = std::make_unique<TTestEnv>(); }
    // Runs after every test function and destroys the environment that init created.
    void cleanup() { Env.reset(); }

    void valuesKeepTheirTypes() {
        TRegistry reg;
        // With true as its second argument, OpenKey creates any missing level of the path; one
        // call here builds all three levels.
        QVERIFY(reg.OpenKey(u"\\Software\\Test\\Příliš žluťoučký"_s, true));
        QVERIFY(reg.WriteInteger(u"Count Out"_s, -5));
        QVERIFY(reg.WriteString(u"Name"_s, u"K lékaři"_s));
        QVERIFY(reg.WriteBool(u"Blink"_s, true));
        QVERIFY(reg.WriteDateTime(u"Day"_s, 46000.25));
        // The explicit length of 3 keeps the leading zero byte, because a QByteArray built from a
        // bare char pointer would stop at that zero.
        QVERIFY(reg.WriteBinaryData(u"Block"_s, QByteArray("\x00\x01\xff", 3)));
        // Every open hive is closed, so the reads below go through a newly opened hive instead of
        // the one just written to.
        TConfigStore::CloseHives();

        TRegistry again;
        // With false, the key must already exist, so this checks that lookups accept forward
        // slashes and ignore letter case, including accented capitals.
        QVERIFY(again.OpenKey(u"/software/test/PŘÍLIŠ ŽLUŤOUČKÝ"_s, false));
        QCOMPARE(again.ReadInteger(u"count out"_s), -5);
        QCOMPARE(again.ReadString(u"NAME"_s), u"K lékaři"_s);
        QCOMPARE(again.ReadBool(u"Blink"_s), true);
        // The comparison is exact, so the day count must come back as the very same double.
        QCOMPARE(again.ReadDateTime(u"Day"_s), 46000.25);
        QCOMPARE(again.ReadBinaryData(u"Block"_s), QByteArray("\x00\x01\xff", 3));
        // The type recorded at write time is reported, not one guessed from the stored bytes.
        QCOMPARE(again.GetDataType(u"Day"_s), TValueType::DateTime);
        // Names keep the case they were written with, in name order.
        QCOMPARE(again.GetValueNames(),
                 QStringList({u"Blink"_s, u"Block"_s, u"Count Out"_s, u"Day"_s, u"Name"_s}));
        // The path is reported as spelled in this OpenKey call, with its slashes turned into
        // backslashes, and not in the case used when the key was created.
        QCOMPARE(again.CurrentPath(), u"\\software\\test\\PŘÍLIŠ ŽLUŤOUČKÝ"_s);
    }

    // Reads of absent names return the caller's default, and a registry whose OpenKey failed has
    // no current key, so its reads give defaults and its writes fail.
    void missingValuesKeepDefaults() {
        TRegistry reg;
        QVERIFY(reg.OpenKey(u"\\A"_s, true));
        reg.WriteString(u"Text"_s, u"7"_s);
        QCOMPARE(reg.ReadInteger(u"Missing"_s, 42), 42);
        QCOMPARE(reg.ReadInteger(u"Text"_s, 3), 3); // a value of another type is not converted
        QCOMPARE(reg.ReadString(u"Missing"_s, u"x"_s), u"x"_s);
        QCOMPARE(reg.ReadBool(u"Missing"_s, true), true);
        QVERIFY(!reg.ValueExists(u"Missing"_s));
        // DeleteValue returns false when there was nothing to remove.
        QVERIFY(!reg.DeleteValue(u"Missing"_s));
        TRegistry closed;
        QVERIFY(!closed.OpenKey(u"\\No\\Such\\Key"_s, false));
        QCOMPARE(closed.ReadInteger(u"x"_s, 9), 9);
        QVERIFY(!closed.WriteInteger(u"x"_s, 1));
        // The failed open with false created nothing, so not even the first level of its path
        // exists.
        QVERIFY(!closed.KeyExists(u"\\No"_s));
    }

    // CreateKey builds every level of the path it is given, key listings come back in
    // case-insensitive name order, and DeleteKey removes the whole subtree with its values.
    void subkeysInNameOrderAndDeletedWithSubtree() {
        TRegistry reg;
        for (const char* name : {"010", "002", "Time Table", "001", "b"})
            QVERIFY(reg.CreateKey(u"\\Q\\"_s + QString::fromLatin1(name) + u"\\Deep\\Deeper"_s));
        QVERIFY(reg.OpenKey(u"\\Q\\002\\Deep"_s, false));
        // A value deep in one subtree, used below to show that deleting 002 takes it along.
        reg.WriteInteger(u"v"_s, 1);
        QVERIFY(reg.OpenKey(u"\\Q"_s, false));
        // The order ignores case: in plain code-unit order "Time Table" would sort before "b",
        // since 'T' sorts before 'b'.
        QCOMPARE(reg.GetKeyNames(),
                 QStringList({u"001"_s, u"002"_s, u"010"_s, u"b"_s, u"Time Table"_s}));
        // "\q\B" matches the existing "\Q\b" once case is ignored, so CreateKey either refuses it
        // or reuses the existing key, and either way there are still 5 subkeys.
        QVERIFY(!reg.CreateKey(u"\\q\\B"_s) || reg.GetKeyNames().size() == 5);
        // Removes 002 together with Deep, Deeper and the value v.
        QVERIFY(reg.DeleteKey(u"\\Q\\002"_s));
        QVERIFY(!reg.KeyExists(u"\\Q\\002\\Deep"_s));
        QVERIFY(reg.CreateKey(u"\\Q\\002\\Deep"_s));
        QVERIFY(reg.OpenKey(u"\\Q\\002\\Deep"_s, false));
        QVERIFY(!reg.ValueExists(u"v"_s)); // nothing of the old subtree came back
    }

    // ClearSubkeys works on a registry's current key and leaves that key's own values in place,
    // while ClearValues takes a path instead.
    void clearSubkeysAndValues() {
        TRegistry reg;
        QVERIFY(reg.OpenKey(u"\\T\\000"_s, true));
        reg.WriteInteger(u"DayOfWeek"_s, 1);
        QVERIFY(reg.OpenKey(u"\\T\\001"_s, true));
        reg.WriteInteger(u"DayOfWeek"_s, 2);
        QVERIFY(reg.OpenKey(u"\\T"_s, false));
        reg.WriteInteger(u"Kept"_s, 1);
        // reg is at \T here, so 000 and 001 go with their DayOfWeek values, and Kept stays.
        ClearSubkeys(reg);
        QCOMPARE(reg.GetKeyNames(), QStringList());
        QCOMPARE(reg.ReadInteger(u"Kept"_s), 1);
        // The path names the same key that reg has open, so reg sees the values gone.
        ClearValues(u"\\T"_s);
        QCOMPARE(reg.GetValueNames(), QStringList());
        ClearValues(u"\\Missing"_s); // harmless
    }

    // Two processes share one file: each sees the other's changes, and a key deleted by one
    // is created again when the other writes into it.
    void twoConnectionsShareOneFile() {
        // The file sits in the per-test directory that the environment provides.
        QString file = Env->Path() + u"/shared.db"_s;
        // Two TConfigStore objects opened on one file name are two separate connections to it.
        TConfigStore a(file), b(file);
        TRegistry ra(a), rb(b);
        QVERIFY(ra.OpenKey(u"\\K\\Sub"_s, true));
        QVERIFY(ra.WriteInteger(u"v"_s, 1));
        QVERIFY(rb.OpenKey(u"\\K\\Sub"_s, false));
        QCOMPARE(rb.ReadInteger(u"v"_s), 1);
        // The delete goes through connection a while rb still has \K\Sub open.
        QVERIFY(ra.DeleteKey(u"\\K"_s));
        // rb's open key no longer exists, so the read falls back to the default.
        QCOMPARE(rb.ReadInteger(u"v"_s, -1), -1);
        QVERIFY(!rb.KeyExists(u"\\K\\Sub"_s));
        QVERIFY(rb.WriteInteger(u"w"_s, 2));
        // check reads through connection a, so it shows that the key rb recreated is visible from
        // the other connection.
        TRegistry check(a);
        QVERIFY(check.OpenKey(u"\\K\\Sub"_s, false));
        QCOMPARE(check.ReadInteger(u"w"_s), 2);
    }

    // A nested transaction rolled back on purpose undoes only its own part.
    void transactionsNest() {
        // Hive returns a reference to a shared store for that hive, and CloseHives is what drops
        // it.
        TConfigStore& store = TConfigStore::Hive(THive::Machine);
        TRegistry reg(store);
        // BeginBatch opens the outer transaction, and each Begin below opens a level nested inside
        // it.
        store.BeginBatch();
        QVERIFY(reg.OpenKey(u"\\N"_s, true));
        reg.WriteInteger(u"kept"_s, 1);
        QVERIFY(store.Begin());
        reg.WriteInteger(u"undone"_s, 2);
        QVERIFY(reg.CreateKey(u"\\N\\Undone"_s));
        // Undoes only what happened since the Begin before it: the value "undone" and the key
        // \N\Undone, but not "kept".
        store.Rollback();
        QVERIFY(store.Begin());
        reg.WriteInteger(u"committed"_s, 3);
        QVERIFY(store.Commit());
        // The outer level commits here, and a fresh connection then reads back only what was
        // committed.
        store.EndBatch();
        TConfigStore other(store.FileName());
        TRegistry check(other);
        QVERIFY(check.OpenKey(u"\\N"_s, false));
        QCOMPARE(check.GetValueNames(), QStringList({u"committed"_s, u"kept"_s}));
        QCOMPARE(check.GetKeyNames(), QStringList());
    }

    // A batch takes the write lock as it begins: another connection's write waits for it (and
    // here, with a short wait, gives up) instead of making the batch's writes fail half-way.
    void batchHoldsTheWriteLockFromItsStart() {
        TConfigStore& store = TConfigStore::Hive(THive::Machine);
        TConfigStore other(store.FileName());
        // Caps how long the other connection waits for a lock at 50 ms before its statement fails.
        sqlite3_busy_timeout(other.Handle(), 50);
        TRegistry reg(store), rival(other);
        QVERIFY(reg.OpenKey(u"\\B"_s, true));
        QVERIFY(rival.OpenKey(u"\\B"_s, false));
        QVERIFY(store.BeginBatch());
        // Nothing has been written yet, so the rival's write failing next shows that the lock was
        // taken by BeginBatch itself and not by a first write.
        QCOMPARE(reg.ReadInteger(u"a"_s, -1), -1);
        QVERIFY(!rival.WriteInteger(u"rival"_s, 1));
        QVERIFY(reg.WriteInteger(u"a"_s, 1));
        QVERIFY(reg.WriteInteger(u"b"_s, 2));
        QVERIFY(store.EndBatch());
        // EndBatch released the lock, so the rival's write now goes through.
        QVERIFY(rival.WriteInteger(u"rival"_s, 3));
        TConfigStore third(store.FileName());
        TRegistry check(third);
        QVERIFY(check.OpenKey(u"\\B"_s, false));
        QCOMPARE(check.GetValueNames(), QStringList({u"a"_s, u"b"_s, u"rival"_s}));
    }

    // A write that fails inside a batch, or a batch that cannot begin, leaves nothing of the
    // batch behind, refuses its later writes and reports at its end.
    void failedBatchIsUndoneWhole() {
        TConfigStore& store = TConfigStore::Hive(THive::Machine);
        TRegistry reg(store);
        QVERIFY(reg.OpenKey(u"\\F"_s, true));
        QVERIFY(reg.WriteInteger(u"before"_s, 1));
        QVERIFY(store.BeginBatch());
        QVERIFY(reg.WriteInteger(u"first"_s, 1));
        // Makes every write on this connection fail inside SQLite, so the next write fails in the
        // middle of the batch.
        sqlite3_exec(store.Handle(), "PRAGMA query_only=1", nullptr, nullptr, nullptr);
        QVERIFY(!reg.WriteInteger(u"second"_s, 2));
        sqlite3_exec(store.Handle(), "PRAGMA query_only=0", nullptr, nullptr, nullptr);
        // Writes are allowed again, yet the batch stays failed and refuses all further changes
        // until it ends.
        QVERIFY(!reg.WriteInteger(u"third"_s, 3));
        QVERIFY(!reg.CreateKey(u"\\F\\Sub"_s));
        QVERIFY(!reg.DeleteValue(u"before"_s));
        // EndBatch reports the failure, and the earlier write "first" is undone with everything
        // else.
        QVERIFY(!store.EndBatch());

        TConfigStore other(store.FileName());
        QVERIFY(other.Begin()); // holds the write lock
        // A 50 ms wait lets BeginBatch give up quickly while other holds the write lock.
        sqlite3_busy_timeout(store.Handle(), 50);
        // The batch could not begin, but it still counts as open: writes are refused and EndBatch
        // reports false.
        QVERIFY(!store.BeginBatch());
        QVERIFY(!reg.WriteInteger(u"locked"_s, 4));
        QVERIFY(!store.EndBatch());
        QVERIFY(other.Commit());
        // A long wait again, so the write below is not cut short by a lock.
        sqlite3_busy_timeout(store.Handle(), 10000);

        QVERIFY(reg.WriteInteger(u"after"_s, 5));
        TRegistry check(other);
        QVERIFY(check.OpenKey(u"\\F"_s, false));
        // Only "before" and "after" remain, since "first" was rolled back and "locked" was never
        // stored.
        QCOMPARE(check.GetValueNames(), QStringList({u"after"_s, u"before"_s}));
        QCOMPARE(check.GetKeyNames(), QStringList());
    }

    // Export, delete, import, then export again; the second text must match the first byte for
    // byte, covering escapes, control characters, full-precision doubles, an empty blob, a false
    // flag and a key with no values.
    void textFormRoundTrip() {
        TConfigStore& store = TConfigStore::Hive(THive::Machine);
        TRegistry reg(store);
        QVERIFY(reg.OpenKey(u"\\Root\\Queues\\002\\Statistics"_s, true));
        reg.WriteInteger(u"Sum Square"_s, 123456);
        reg.WriteString(u"Poznámka"_s, u"Řádek 1\n\"uvozovky\" \\ tab\t\x01 konec"_s);
        // Compared exactly after the round trip, so the text form must carry every digit of the
        // double.
        reg.WriteDateTime(u"When"_s, 46365.123456789012);
        reg.WriteBinaryData(u"Empty"_s, {});
        reg.WriteBool(u"Off"_s, false);
        QVERIFY(reg.CreateKey(u"\\Root\\Queues\\Empty key"_s));
        QByteArray first;
        QVERIFY(RegText::Export(store, u"\\Root"_s, u"Queues"_s, first));
        // The subtree is deleted first, so the import has to rebuild all of it from the text
        // alone.
        QVERIFY(reg.DeleteKey(u"\\Root\\Queues"_s));
        QString error;
        QVERIFY2(RegText::Import(store, u"\\Root"_s, first, &error), qPrintable(error));
        QByteArray second;
        QVERIFY(RegText::Export(store, u"\\Root"_s, u"Queues"_s, second));
        QCOMPARE(second, first);
        QVERIFY(reg.OpenKey(u"\\Root\\Queues\\002\\Statistics"_s, false));
        QCOMPARE(reg.ReadDateTime(u"When"_s), 46365.123456789012);
        // Read back with a lower-case name, so the exact string must survive the text form and
        // still be found.
        QCOMPARE(reg.ReadString(u"poznámka"_s), u"Řádek 1\n\"uvozovky\" \\ tab\t\x01 konec"_s);
    }

    // Each row is text that Import must reject, leaving the existing data as it was.
    void malformedTextChangesNothing_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("value before key") << QByteArray("\"a\"=int:1\n");
        QTest::newRow("bad int") << QByteArray("[Queues]\n\"a\"=int:x\n");
        QTest::newRow("bad hex") << QByteArray("[Queues]\n\"a\"=binary:0g\n");
        // The quote that opens the value name never closes before the equals sign.
        QTest::newRow("open quote") << QByteArray("[Queues]\n\"a=text:\"b\"\n");
        QTest::newRow("unknown type") << QByteArray("[Queues]\n\"a\"=float:1\n");
        QTest::newRow("no key at all") << QByteArray("; nothing\n");
        QTest::newRow("unclosed key") << QByteArray("[Queues\n");
        // A valid key comes first, so a failed import must also undo the lines before the bad one.
        QTest::newRow("key ..") << QByteArray("[Queues]\n[Queues\\..\\x]\n\"a\"=int:1\n");
        QTest::newRow("key .") << QByteArray("[Queues\\.]\n");
        // The doubled backslash gives an empty name between the separators.
        QTest::newRow("empty key name") << QByteArray("[Queues\\\\x]\n");
        QTest::newRow("key with ESC") << QByteArray("[Queues\\a\x1b[31mb]\n");
        QTest::newRow("empty value name") << QByteArray("[Queues]\n\"\"=int:1\n");
        QTest::newRow("value name with ESC") << QByteArray("[Queues]\n\"a\\x1b\"=int:1\n");
        // 65537 bytes is one byte more than 64 KB (65536), and the valid "a" before it must not
        // survive the failure.
        QTest::newRow("text over 64 KB")
            << "[Queues]\n\"a\"=int:1\n\"big\"=text:\"" + QByteArray(65537, 'x') + "\"\n";
        QTest::newRow("binary over 64 KB")
            << "[Queues]\n\"big\"=binary:" + QByteArray(65537, 'x').toHex() + "\n";
    }
    // A value is stored first; a rejected import must give a non-empty error and leave that value
    // readable.
    void malformedTextChangesNothing() {
        QFETCH(QByteArray, text);
        TConfigStore& store = TConfigStore::Hive(THive::Machine);
        TRegistry reg(store);
        QVERIFY(reg.OpenKey(u"\\Root\\Queues"_s, true));
        reg.WriteInteger(u"kept"_s, 7);
        QString error;
        QVERIFY(!RegText::Import(store, u"\\Root"_s, text, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(reg.OpenKey(u"\\Root\\Queues"_s, false));
        QCOMPARE(reg.ReadInteger(u"kept"_s), 7);
    }

    // Keys deeper than the store's bound are refused, by a backup with a clear message and
    // nothing changed.
    void deepKeysAreRefused() {
        TConfigStore& store = TConfigStore::Hive(THive::Machine);
        TRegistry reg(store);
        QVERIFY(reg.OpenKey(u"\\Root\\Queues"_s, true));
        reg.WriteInteger(u"kept"_s, 7);
        // "\Root" and 62 names below it are 63 levels; one more is still allowed, two are not.
        const QString allowed = u"Queues"_s + u"\\d"_s.repeated(62);
        // The store's own CreateKey accepts this depth, and, as the next line shows, returns 0
        // when it refuses a path.
        QVERIFY(store.CreateKey(u"\\Root\\"_s + allowed));
        QCOMPARE(store.CreateKey(u"\\Root\\"_s + allowed + u"\\e"_s), 0);

        const QByteArray text =
            "[Queues]\n\"a\"=int:1\n[" + (allowed + u"\\e"_s).toUtf8() + "]\n\"b\"=int:2\n";
        QString error;
        QVERIFY(!RegText::Import(store, u"\\Root"_s, text, &error));
        QCOMPARE(error, u"line 3: the key path is deeper than 64 levels"_s);
        QVERIFY(reg.OpenKey(u"\\Root\\Queues"_s, false));
        QCOMPARE(reg.GetValueNames(), QStringList({u"kept"_s}));
    }

    // A subtree far deeper than SQLite's cascade can follow (left by an older program, here
    // made by hand) is deleted whole, and a backup restores over it.
    void deepSubtreeIsDeletedWhole() {
        TConfigStore& store = TConfigStore::Hive(THive::Machine);
        QVERIFY(store.CreateKey(u"\\Root\\Queues"_s));
        // FindKey returns a key's id, which the chain below uses as the parent of its first new
        // key.
        const qint64 top = store.FindKey(u"\\Root\\Queues"_s);
        // Inserts a chain of 1500 keys: the key for i = 1 hangs under Queues, and each later one
        // under the key made just before it; for example, id 100002 gets parent 99999 + 2 =
        // 100001.
        const char* chain = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < 1500) "
                            "INSERT INTO keys(id, parent, name, fold) "
                            "SELECT 100000 + i, CASE i WHEN 1 THEN ?1 ELSE 99999 + i END, 'd', "
                            "x'64' FROM n";
        sqlite3_stmt* s = nullptr;
        QCOMPARE(sqlite3_prepare_v2(store.Handle(), chain, -1, &s, nullptr), SQLITE_OK);
        sqlite3_bind_int64(s, 1, top);
        QCOMPARE(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        // Looking up all 1500 levels proves that the hand-made chain is linked from top to bottom.
        QVERIFY(store.FindKey(u"\\Root\\Queues"_s + u"\\d"_s.repeated(1500)) != 0);

        QString error;
        // Importing [Queues] replaces that key's subtree, so the 1500-level chain must be removed
        // whole for the check below to find no subkeys.
        QVERIFY2(RegText::Import(store, u"\\Root"_s, "[Queues]\n\"a\"=int:1\n", &error),
                 qPrintable(error));
        QCOMPARE(store.SubkeyNames(store.FindKey(u"\\Root\\Queues"_s)), QStringList());
        QVERIFY(store.CreateKey(u"\\Root\\Deep"_s));
        QVERIFY(store.CreateKey(u"\\Root\\Deep\\x\\y"_s));
        TRegistry reg(store);
        QVERIFY(reg.OpenKey(u"\\Root\\Deep\\x"_s, false));
        QVERIFY(reg.WriteInteger(u"v"_s, 1));
        // Deleting an ordinary subtree that holds a value leaves neither keys nor values behind,
        // which the row counts below confirm.
        QVERIFY(store.DeleteKey(u"\\Root\\Deep"_s));
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(store.Handle(),
                           "SELECT (SELECT count(*) FROM keys), "
                           "(SELECT count(*) FROM vals)",
                           -1, &count, nullptr);
        QCOMPARE(sqlite3_step(count), SQLITE_ROW);
        // The root, "Root", "Queues" and its value are all that is left.
        QCOMPARE(sqlite3_column_int(count, 0), 3);
        QCOMPARE(sqlite3_column_int(count, 1), 1);
        sqlite3_finalize(count);
    }

    // Names that would confuse a path or a terminal, and values over 64 KB, are refused by the
    // store's own writes; a refused write fails alone and a batch around it keeps the rest.
    void refusedNamesAndSizes_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const QString ok = u"x"_s;
        QTest::newRow("key ..") << u"\\Root\\A\\..\\B"_s << ok << ok;
        QTest::newRow("key .") << u"\\Root\\."_s << ok << ok;
        QTest::newRow("key with ESC") << u"\\Root\\a\x1b]2;b"_s << ok << ok;
        QTest::newRow("key with a C1 control") << u"\\Root\\a\u009bb"_s << ok << ok;
        QTest::newRow("empty value name") << u"\\Root"_s << QString() << ok;
        QTest::newRow("value name with a newline") << u"\\Root"_s << u"a\nb"_s << ok;
        // 65537 one-byte characters are 65537 UTF-8 bytes, one past 64 KB.
        QTest::newRow("text over 64 KB") << u"\\Root"_s << ok << QString(65537, u'x');
        // 33000 characters of two bytes each: within the count, over the bytes.
        QTest::newRow("text over 64 KB as UTF-8") << u"\\Root"_s << ok << QString(33000, u'ř');
    }
    void refusedNamesAndSizes() {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, text);
        TConfigStore& store = TConfigStore::Hive(THive::Machine);
        TRegistry reg(store);
        {
            // The batch is built with no store argument, and End reports whether it finished well,
            // which the reads after the block confirm.
            TStoreBatch batch;
            QVERIFY(reg.OpenKey(u"\\Root"_s, true));
            QVERIFY(reg.WriteInteger(u"before"_s, 1));
            TRegistry bad(store);
            // The || stops early, so for a bad key the refused OpenKey is the whole test, and for
            // a bad name or text the write is.
            const bool refused = !bad.OpenKey(key, true) || !bad.WriteString(name, text);
            QVERIFY(refused);
            // A refused write leaves the batch usable, unlike the failing write in
            // failedBatchIsUndoneWhole that doomed its batch.
            QVERIFY(reg.WriteInteger(u"after"_s, 2));
            QVERIFY(batch.End());
        }
        QVERIFY(reg.OpenKey(u"\\Root"_s, false));
        QCOMPARE(reg.GetValueNames(), QStringList({u"after"_s, u"before"_s}));
        // None of the refused key paths left a key behind under \Root.
        QCOMPARE(reg.GetKeyNames(), QStringList());
    }

    // The largest value is kept whole.
    void valueOf64KbIsKept() {
        TRegistry reg;
        QVERIFY(reg.OpenKey(u"\\Root"_s, true));
        // A value of exactly MaxValueBytes is accepted and read back in full.
        const QByteArray bytes(TConfigStore::MaxValueBytes, '\xab');
        QVERIFY(reg.WriteBinaryData(u"b"_s, bytes));
        QCOMPARE(reg.ReadBinaryData(u"b"_s), bytes);
    }

    // A huge value already in a file (an older program, or made by hand) is read as missing: the
    // reader keeps its default, the other values read as before; opened again, the file has it
    // set aside whole; a backup leaves it out and restores.
    void hugeStoredValueReadsAsMissing() {
        TConfigStore& store = TConfigStore::Hive(THive::Machine);
        TRegistry reg(store);
        QVERIFY(reg.OpenKey(u"\\Root\\Queues"_s, true));
        QVERIFY(reg.WriteString(u"Name"_s, u"K sestře"_s));
        QVERIFY(reg.WriteString(u"Huge"_s, u"small for now"_s));
        QVERIFY(reg.WriteBinaryData(u"Blob"_s, "small"));
        sqlite3_stmt* s = nullptr;
        QCOMPARE(
            sqlite3_prepare_v2(store.Handle(),
                               "UPDATE vals SET data = CASE type WHEN 2 THEN hex(zeroblob(?1)) "
                               "ELSE zeroblob(?1) END WHERE name IN ('Huge', 'Blob')",
                               -1, &s, nullptr),
            SQLITE_OK);
        // 8 MiB is 8388608 bytes; as hex text for one stored type it is twice as many characters,
        // and either form is far past 65536.
        sqlite3_bind_int(s, 1, 8 * 1024 * 1024);
        QCOMPARE(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);

        QVERIFY(reg.OpenKey(u"\\Root\\Queues"_s, false));
        // The oversized value reads as missing, so the caller's default comes back.
        QCOMPARE(reg.ReadString(u"Huge"_s, u"default"_s), u"default"_s);
        QCOMPARE(reg.ReadBinaryData(u"Blob"_s, "default"), QByteArray("default"));
        QCOMPARE(reg.ReadString(u"Name"_s), u"K sestře"_s);
        // Values set aside are left out of the name list as well.
        QCOMPARE(reg.GetValueNames(), QStringList({u"Name"_s}));
        // Opened again, the file has them set aside, whole, where no lookup passes them.
        TConfigStore::CloseHives();
        // Reopening the hive is when the oversized rows have been moved out of vals into
        // oversized_vals, which the query then checks.
        TConfigStore& again = TConfigStore::Hive(THive::Machine);
        sqlite3_stmt* count = nullptr;
        QCOMPARE(
            sqlite3_prepare_v2(again.Handle(),
                               "SELECT (SELECT count(*) FROM vals WHERE length(data) > 65536), "
                               "(SELECT group_concat(name) FROM oversized_vals "
                               "WHERE length(data) > 65536)",
                               -1, &count, nullptr),
            SQLITE_OK);
        QCOMPARE(sqlite3_step(count), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(count, 0), 0);
        const QString aside =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(count, 1)));
        sqlite3_finalize(count);
        // group_concat gives no fixed order here, so either order is accepted.
        QVERIFY2(aside == u"Huge,Blob"_s || aside == u"Blob,Huge"_s, qPrintable(aside));
        TRegistry reopened(again);
        QVERIFY(reopened.OpenKey(u"\\Root\\Queues"_s, false));
        QCOMPARE(reopened.ReadString(u"Huge"_s, u"default"_s), u"default"_s);
        QCOMPARE(reopened.GetValueNames(), QStringList({u"Name"_s}));
        QByteArray text;
        QVERIFY(RegText::Export(again, u"\\Root"_s, u"Queues"_s, text));
        // The export stays small, which shows that the set-aside values are left out of it.
        QVERIFY(text.size() < 1000);
        QString error;
        QVERIFY2(RegText::Import(again, u"\\Root"_s, text, &error), qPrintable(error));
        QVERIFY(reopened.OpenKey(u"\\Root\\Queues"_s, false));
        QCOMPARE(reopened.ReadString(u"Name"_s), u"K sestře"_s);
    }

    // Emptying the whole configuration keeps its root key.
    void wholeConfigurationImportKeepsTheRoot() {
        TConfigStore& store = TConfigStore::Hive(THive::Machine);
        TRegistry reg(store);
        QVERIFY(reg.OpenKey(u"\\Root\\Old\\Sub"_s, true));
        reg.WriteInteger(u"old"_s, 1);
        QVERIFY(reg.OpenKey(u"\\Root"_s, false));
        reg.WriteInteger(u"old"_s, 1);
        QString error;
        // "[]" names \Root itself, so its own values and subkeys are replaced: "old" and Old go,
        // while "new" and New come in.
        QVERIFY2(RegText::Import(store, u"\\Root"_s, "[]\n\"new\"=int:2\n[New]\n", &error),
                 qPrintable(error));
        QVERIFY(reg.OpenKey(u"\\Root"_s, false));
        QCOMPARE(reg.GetValueNames(), QStringList({u"new"_s}));
        QCOMPARE(reg.GetKeyNames(), QStringList({u"New"_s}));
    }

private:
    // Owned test environment, recreated by init and released by cleanup.
    std::unique_ptr<TTestEnv> Env;
};

// Generates main with a non-GUI application object, then runs every test function of TestRegistry.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
