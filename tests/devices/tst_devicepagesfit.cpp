// The device pages and the demo panel on a real X server (1366x768, and 1920x1080 at 150 % in
// the scaled run): every page fits the setup window's panel without scrolling, no caption is
// cut, the demo panel lies on the screen whole, and a screenshot of each is kept.

#include "editors/pagefit.h"
#include "editors/pagefixture.h"
#include "support/xvfbmain.h"

#include "devices/displaynode.h"
#include "devices/doorlocknode.h"
#include "devices/editors/formdemo.h"
#include "devices/editors/setupprintbox.h"
#include "devices/printboxnode.h"
#include "engine/connectnode.h"
#include "engine/editors/uihelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

class TstDevicePagesFit : public QObject {
    Q_OBJECT
private slots:
    void pagesFit_data();
    void pagesFit();
    void demoPanelFits();
};

void TstDevicePagesFit::pagesFit_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("refused");
    for (const char* node : {"printbox", "display", "row", "doorlock", "displays", "doorlocks"})
        QTest::newRow(node) << QString::fromLatin1(node) << false;
    // A refused number shows its message inside the page too.
    QTest::newRow("display-refused") << u"display"_s << true;
    QTest::newRow("row-refused") << u"row"_s << true;
    QTest::newRow("doorlock-refused") << u"doorlock"_s << true;
}

void TstDevicePagesFit::pagesFit() {
    QFETCH(QString, node);
    QFETCH(bool, refused);
    TPageFixture f;
    auto* boxes = dynamic_cast<TPrintBoxesNode*>(f.Tree.PrintBoxesNode);
    TPrintBoxNode* box = boxes->PrintBoxes().value(0);
    QVERIFY(box);
    TDisplayNode* display = box->Displays->Displays().value(0);
    QVERIFY(display);
    f.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.Form.get()));
    f.Form->SelectNode(f.Tree.ConnectNode);
    if (node == u"doorlock"_s) {
        f.Form->SelectNode(box->DoorLocks);
        f.Form->AddExecute();
    } else if (node == u"doorlocks"_s) {
        // Both locks, one of them not set up yet.
        f.Form->SelectNode(box->DoorLocks);
        f.Form->AddExecute();
        box->DoorLocks->AddChildWithValues(box->DoorLocks->NextChildKey(), [](TRegistry& reg) {
            reg.WriteString(u"Name"_s, u"Dveře ordinace lékaře"_s);
            reg.WriteInteger(u"HWNumber"_s, 1);
            reg.WriteInteger(u"Queues"_s, 6);
            reg.WriteInteger(u"Sensor"_s, 2);
        });
        f.Form->SelectNode(box->DoorLocks);
    } else if (node == u"displays"_s) {
        f.Form->SelectNode(box->Displays);
    } else if (node == u"row"_s) {
        f.Form->SelectNode(display->Rows().value(0));
    } else if (node == u"display"_s) {
        f.Form->SelectNode(display);
    } else {
        f.Form->SelectNode(box);
    }
    TSetupFrame* page = f.Form->Editor;
    QVERIFY(page);
    if (refused) {
        const auto fields = page->findChildren<TNumberField*>();
        QVERIFY(!fields.isEmpty());
        for (TNumberField* field : fields)
            field->Edit->setText(u"1O"_s);
        f.Save();
        QVERIFY(fields.first()->Message->isVisible());
    }
    if (auto* boxPage = qobject_cast<TSetupPrintBox*>(page)) {
        // The widest state: searching, with an error shown.
        box->SetErrorText(u"Port /dev/serial/by-id/usb-FTDI_FT232R-if00-port0 nelze otevřít"_s);
        QTest::mouseClick(boxPage->FindPort, Qt::LeftButton);
    }
    CheckPageFits(*f.Form, page);
}

void TstDevicePagesFit::demoPanelFits() {
    TPageFixture f;
    TFormDemo::Toggle(&f.Tree);
    TFormDemo* demo = TFormDemo::Instance();
    QVERIFY(demo);
    QVERIFY(QTest::qWaitForWindowExposed(demo));
    QApplication::processEvents();
    QVERIFY(demo->screen()->availableGeometry().contains(demo->frameGeometry()));
    CheckCaptions(demo);
    demo->grab().save(ArtifactPath(u"demo-panel"_s + ShotSuffix()));
    TFormDemo::Toggle(&f.Tree);
    QVERIFY(!TFormDemo::Instance());
}

int main(int argc, char** argv) {
    return RunTestsOnXvfb<TstDevicePagesFit>(argc, argv);
}

#include "tst_devicepagesfit.moc"
