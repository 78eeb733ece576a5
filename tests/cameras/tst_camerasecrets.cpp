// The camera's password stays with the program's user: a private program folder and store,
// and backups without passwords unless asked for.
#include "support/testenv.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Returns only the nine permission bits of the path, or -1 when stat fails; a folder created as
// drwxr-xr-x gives 0755, so comparing with 0700 or 0600 checks that group and others get nothing.
int Mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

class TestCameraSecrets : public QObject {
    Q_OBJECT
private slots:
    // The program home is pointed at a folder that does not exist yet, so PrepareProgramFolder has
    // to create it. Each hive file is created by its first write, and each one must then have mode
    // 0600.
    void programFolderAndStoreArePrivate() {
        TTestEnv env;
        const QString home = env.Path() + u"/fresh"_s;
        qputenv("LOBRANA_HOME", home.toLocal8Bit());
        // Closes any hives still open from earlier, so the next access to the store uses the new
        // home.
        TConfigStore::CloseHives();
        QVERIFY(PrepareProgramFolder());
        QCOMPARE(Mode(home), 0700);
        TRegistry reg;
        QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Cameras\\001"_s, true));
        QVERIFY(reg.WriteString(u"Password"_s, u"tajne"_s));
        QCOMPARE(Mode(TConfigStore::HiveFileName(THive::Machine)), 0600);
        TRegistry user(THive::User);
        QVERIFY(user.OpenKey(RootKeyPath(3), true));
        QVERIFY(user.WriteInteger(u"Visible"_s, 1));
        QCOMPARE(Mode(TConfigStore::HiveFileName(THive::User)), 0600);
    }

    // A folder made before the first start is made private when this user owns it; one of
    // another owner is left as it is and the log says so.
    void folderMadeBeforeTheFirstStart_data() {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("own") << false;
        QTest::newRow("another owner's") << true;
    }
    void folderMadeBeforeTheFirstStart() {
        QFETCH(bool, foreign);
        TTestEnv env;
        const QString home = env.Path() + u"/made"_s;
        QVERIFY(QDir().mkpath(home));
        QVERIFY(::chmod(QFile::encodeName(home).constData(), 0755) == 0);
        // The folder starts open to others, so the own-folder row can only pass if
        // RestrictProgramFolder tightens it.
        if (foreign) {
            // Only the superuser can give a folder away.
            if (::chown(QFile::encodeName(home).constData(), 65534, 65534) != 0)
                QSKIP("cannot make a folder of another owner here");
            // The foreign row expects exactly this warning; QtTest fails the row if the warning
            // does not appear.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(u"belongs to another user.*make it 700"_s));
        }
        qputenv("LOBRANA_HOME", home.toLocal8Bit());
        TConfigStore::CloseHives();
        // Returns true only when the folder was made private; a foreign folder keeps its 0755.
        QCOMPARE(RestrictProgramFolder(), !foreign);
        QCOMPARE(Mode(home), foreign ? 0755 : 0700);
    }

    void exportLeavesPasswordsOutUnlessAsked() {
        TTestEnv env;
        {
            TRegistry reg;
            QVERIFY(reg.OpenKey(RootKeyPath(0) + u"\\Cameras\\001"_s, true));
            reg.WriteString(u"Password"_s, u"tajne"_s);
            reg.WriteString(u"User"_s, u"admin"_s);
        }
        // The hives are closed after writing and before the external program reads the same store.
        TConfigStore::CloseHives();
        // Starts the program named by LOBRANA_REG, waits up to ten seconds and returns only what
        // it wrote to standard output.
        auto run = [](const QStringList& args) {
            QProcess p;
            p.start(QString::fromLocal8Bit(qgetenv("LOBRANA_REG")), args);
            p.waitForFinished(10000);
            return p.readAllStandardOutput();
        };
        const QByteArray plain = run({u"export"_s, u"Cameras"_s});
        QVERIFY(plain.contains("\"User\"=text:\"admin\""));
        // Both the value name and the secret text are checked, so neither a masked entry nor a
        // renamed one would pass.
        QVERIFY(!plain.contains("Password"));
        QVERIFY(!plain.contains("tajne"));
        const QByteArray full = run({u"export"_s, u"--with-secrets"_s, u"Cameras"_s});
        QVERIFY(full.contains("\"Password\"=text:\"tajne\""));
    }
};

QTEST_MAIN(TestCameraSecrets)
#include "tst_camerasecrets.moc"
