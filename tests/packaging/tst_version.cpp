// One version for every program: what --version prints (before any window, engine or program
// folder) and what the About box shows.
#include "manual/formabout.h"

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TVersion : public QObject {
    Q_OBJECT

private slots:
    // LOBRANA_PROGRAMS is a colon-separated list of program paths. Every data row comes from it.
    void initTestCase() { QVERIFY(!qEnvironmentVariableIsEmpty("LOBRANA_PROGRAMS")); }

    void programsPrintTheVersion_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        const QString programs = qEnvironmentVariable("LOBRANA_PROGRAMS");
        // One row per path, named by the file name. The expected printed name is the file name,
        // except that "kamera" must print "Kamera".
        for (const QString& path : programs.split(u':', Qt::SkipEmptyParts)) {
            const QString name = QFileInfo(path).fileName();
            QTest::newRow(qPrintable(name)) << (name == u"kamera"_s ? u"Kamera"_s : name) << path;
        }
    }
    void programsPrintTheVersion() {
        QFETCH(QString, name);
        QFETCH(QString, program);
        // A fresh folder for each row. The folder, config and data paths inside it are never
        // created here, so finding one afterwards means the program made it.
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LOBRANA_HOME"_s, home.filePath(u"folder"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {u"--version"_s});
        // A program that does not finish within 30 s fails with its path as the message.
        QVERIFY2(p.waitForFinished(30000), qPrintable(program));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 u"%1 %2\n"_s.arg(name, QStringLiteral(LOBRANA_VERSION)));
        // Asking the version starts nothing: no program folder, no store.
        QVERIFY(!QFileInfo::exists(home.filePath(u"folder"_s)));
        QVERIFY(!QFileInfo::exists(home.filePath(u"config"_s)));
    }

    void aboutBoxShowsTheVersion() {
        TFormAbout about(nullptr);
        // The About form must hold a QLabel named "Version" whose text is "Verze " followed by the
        // build's version.
        auto* label = about.findChild<QLabel*>(u"Version"_s);
        QVERIFY(label);
        QCOMPARE(label->text(), u"Verze "_s + QStringLiteral(LOBRANA_VERSION));
    }
};

QTEST_MAIN(TVersion)
#include "tst_version.moc"
