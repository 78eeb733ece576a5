// The page "Obrazovka" through its controls: what it saves, what it refuses, and that the
// node follows at once.

#include "screenkit.h"

#include "engine/operatorside.h"
#include "engine/userprompt.h"
#include "screen/editors/setupscreen.h"
#include "support/testnodes.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTcpServer>

using namespace Qt::StringLiterals;
using namespace ScreenKit;

class TestSetupScreen : public QObject {
    Q_OBJECT
private slots:
    void savesAndAppliesAtOnce() {
        TTestEnv env;
        TScriptedPrompt prompt;
        TComputer c;
        c.Tree.Ports().SetPrompt(&prompt);
        TScreenNode* node = c.Screen();
        TSetupScreen page;
        page.Node = node;
        TRegistry key;
        QVERIFY(node->OpenKey(key));
        page.LoadValues(key);
        QVERIFY(page.Enabled->isChecked());
        QCOMPARE(page.Port->text(), QString::number(c.ScreenPort));
        QCOMPARE(page.Duration->value(), 15);
        QVERIFY(page.State->text().startsWith(u"Běží na portu"_s));

        // A port that cannot work is refused and nothing changes.
        page.Port->setText(u"70000"_s);
        page.SaveValues(key);
        QCOMPARE(prompt.Asked.size(), 1);
        QCOMPARE(node->Port, c.ScreenPort);
        page.Port->setText(QString::number(c.ScreenPort));
        page.Address->setText(u"not an address"_s);
        page.SaveValues(key);
        QCOMPARE(prompt.Asked.size(), 2);

        // Switched off: the port closes; on again on a new port: it listens there.
        page.Address->setText(u"127.0.0.1"_s);
        page.Enabled->setChecked(false);
        page.SaveValues(key);
        QVERIFY(!node->IsListening());
        QCOMPARE(page.State->text(), u"Vypnuto"_s);
        QVERIFY(RawRequest(c.ScreenPort, "GET / HTTP/1.1\r\n\r\n", 500).isEmpty());
        const quint16 port = FreePort();
        page.Enabled->setChecked(true);
        page.Port->setText(QString::number(port));
        page.Duration->setValue(5);
        page.SaveValues(key);
        QVERIFY(node->IsListening());
        QCOMPARE(node->Duration, 50);
        QVERIFY(RawRequest(port, "GET / HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200 OK"));
        QCOMPARE(key.ReadInteger(u"Port"_s), int(port));
        QVERIFY(key.ReadBool(u"Enabled"_s, false));
    }

    // A port that another program holds: the page and the program's state say so in Czech,
    // and once the port is free the screen runs and the state is clear again.
    void busyPortIsTold() {
        struct TOperator : IOperatorSide {
            QStringList Problems;
            void ReceiveMessage(const QByteArray&) override {}
            void SetLinkState(int) override {}
            void SetDevicesState(int) override {}
            void HideWindows() override {}
            void RestoreWindows(bool) override {}
            void MarkRunning() override {}
            void QuitIfStation() override {}
            void SetScreenProblem(const QString& text) override { Problems << text; }
        } desk;
        TTestEnv env;
        TComputer c;
        c.Tree.Operator = &desk;
        TScreenNode* node = c.Screen();
        TSetupScreen page;
        page.Node = node;
        TRegistry key;
        QVERIFY(node->OpenKey(key));
        page.LoadValues(key);
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress(u"127.0.0.1"_s)));
        const QString port = QString::number(holder.serverPort());
        page.Port->setText(port);
        page.SaveValues(key);
        QVERIFY(node->Failed());
        QVERIFY2(page.State->text().startsWith(u"Port "_s + port + u" nelze otevřít"_s),
                 qPrintable(page.State->text()));
        QVERIFY(!desk.Problems.isEmpty());
        QVERIFY2(desk.Problems.last().startsWith(u"Obrazovka v čekárně neběží: Port "_s + port),
                 qPrintable(desk.Problems.last()));
        // Freed: the next try (every 10 s) listens, and the program's state is clear.
        holder.close();
        c.Tick(100);
        QVERIFY(node->IsListening());
        QCOMPARE(desk.Problems.last(), QString());
        c.Tree.Operator = nullptr;
    }
};

QTEST_MAIN(TestSetupScreen)
#include "tst_setupscreen.moc"
