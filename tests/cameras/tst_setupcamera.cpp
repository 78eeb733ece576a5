// The camera's setup page shows the camera's link: connected or not, the checks sent and
// answered, what the camera reported, and an error that tells a refused login from a camera that
// does not answer, against a small camera on loopback.

#include "camerafixture.h"
#include "testcamera.h"

#include "cameras/editors/setupcamera.h"

#include <QLabel>
#include <QLineEdit>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The page of the fixture's camera, loaded and shown as the setup window shows it.
std::unique_ptr<TSetupCamera> OpenPage(TCameraNode* camera) {
    auto page = std::make_unique<TSetupCamera>();
    page->Node = camera;
    TRegistry reg;
    camera->OpenKey(reg);
    page->LoadValues(reg);
    page->show();
    return page;
}

int Counted(const QLabel* label, const QString& lead) {
    const QString text = label->text();
    return text.startsWith(lead) ? text.mid(lead.size()).toInt() : -1;
}

} // namespace

class TestSetupCamera : public QObject {
    Q_OBJECT
private slots:
    void statusTellsTheFault_data();
    void statusTellsTheFault();
    void correctedPasswordClearsTheError();
};

void TestSetupCamera::statusTellsTheFault_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("status"); // what the camera answers a right login with
    QTest::addColumn<QString>("connect");
    QTest::addColumn<QString>("error"); // empty: no error shown
    QTest::addColumn<int>("received");
    QTest::newRow("answers") << u"tobmesk"_s << false << 200 << u"Připojeno"_s << QString() << 1;
    QTest::newRow("wrong password")
        << u"spatne"_s << false << 200 << u"Nepřipojeno"_s
        << u"Chyba: kamera odmítla uživatele nebo heslo (kód 401)."_s << 0;
    QTest::newRow("camera down")
        << u"tobmesk"_s << true << 200 << u"Nepřipojeno"_s
        << u"Chyba: kamera neodpovídá – je vypnutá, odpojená od sítě, nebo má jinou IP adresu."_s
        << 0;
    QTest::newRow("camera fault") << u"tobmesk"_s << false << 503 << u"Nepřipojeno"_s
                                  << u"Chyba: kamera odpověděla chybou s kódem 503."_s << 0;
}

void TestSetupCamera::statusTellsTheFault() {
    QFETCH(QString, password);
    QFETCH(bool, down);
    QFETCH(int, status);
    QFETCH(QString, connect);
    QFETCH(QString, error);
    QFETCH(int, received);
    TTestCamera server;
    const QString address = server.Address();
    if (status != 200) {
        server.Routes["/param.cgi"].Status = status;
        server.Routes["/param.cgi"].Reason = "Service Unavailable";
    }
    if (down)
        server.Close();
    TCameraFixture f([&](TRegistry& reg) {
        reg.WriteString(u"IPAddress"_s, address);
        reg.WriteString(u"Password"_s, password);
    });
    TCameraNode* camera = f.Camera();
    QVERIFY(camera);
    auto page = OpenPage(camera);
    // Before the first check: not connected, nothing sent, no error.
    QCOMPARE(page->Connect->text(), u"Nepřipojeno"_s);
    QCOMPARE(page->SendInfo->text(), u"Posláno: 0"_s);
    QVERIFY(!page->LastError->isVisible());

    // The page follows the node while it is shown.
    QVERIFY(f.TickUntil([&] { return camera->ReceivedCount > 0 || !camera->ErrorText.isEmpty(); }));
    QCOMPARE(page->Connect->text(), connect);
    QVERIFY(Counted(page->SendInfo, u"Posláno: "_s) >= 1);
    QCOMPARE(Counted(page->ReceiveInfo, u"Přijato: "_s), received);
    QCOMPARE(page->LastError->isVisible(), !error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(page->LastError->text(), error);
    // What the camera says of itself, only once it answered.
    QCOMPARE(page->RowsInfo->isVisible(), received > 0);
    QCOMPARE(page->VerzeSW->isVisible(), received > 0);
    if (received > 0) {
        QCOMPARE(page->RowsInfo->text(), u"Kamera: TestCam"_s);
        QCOMPARE(page->VerzeSW->text(), u"Verze firmwaru: 1.2.3"_s);
    }

    // A page opened later shows the same.
    auto later = OpenPage(camera);
    QCOMPARE(later->Connect->text(), connect);
    QCOMPARE(later->LastError->text(), page->LastError->text());
    QCOMPARE(later->LastError->isVisible(), !error.isEmpty());
}

void TestSetupCamera::correctedPasswordClearsTheError() {
    TTestCamera server;
    TCameraFixture f([&](TRegistry& reg) {
        reg.WriteString(u"IPAddress"_s, server.Address());
        reg.WriteString(u"Password"_s, u"spatne"_s);
    });
    TCameraNode* camera = f.Camera();
    auto page = OpenPage(camera);
    QVERIFY(f.TickUntil([&] { return page->LastError->isVisible(); }));
    QVERIFY(page->LastError->text().contains(u"heslo"_s));

    // The user types the right password and saves: the next check connects.
    page->Password->setText(u"tobmesk"_s);
    {
        TRegistry reg;
        camera->OpenKey(reg);
        page->SaveValues(reg);
    }
    QVERIFY(f.TickUntil([&] { return page->Connect->text() == u"Připojeno"_s; }));
    QVERIFY(!page->LastError->isVisible());
    QCOMPARE(Counted(page->ReceiveInfo, u"Přijato: "_s), 1);

    // The camera goes away: after a failed check the page says it does not answer.
    server.Close();
    QVERIFY(f.TickUntil([&] { return page->LastError->isVisible(); }));
    QVERIFY2(page->LastError->text().contains(u"neodpovídá"_s),
             qPrintable(page->LastError->text()));
    QCOMPARE(page->Connect->text(), u"Nepřipojeno"_s);
}

QTEST_MAIN(TestSetupCamera)
#include "tst_setupcamera.moc"
