// The engine's pages in the setup window on a real X server (1366x768, and 1920x1080 at 150 %
// in the scaled run): the window stays on the screen, every page fits its panel without
// scrolling, no caption is cut, and a screenshot of each page is kept.

#include "editors/pagefit.h"
#include "pagefixture.h"
#include "support/xvfbmain.h"

#include "engine/connectnode.h"
#include "engine/editors/setupqueue.h"
#include "engine/editors/uihelpers.h"
#include "engine/statisticsnode.h"
#include "engine/timetablenode.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

class TstPagesFit : public QObject {
    Q_OBJECT
private slots:
    void pagesFit_data();
    void pagesFit();
};

void TstPagesFit::pagesFit_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("refused");
    for (const char* node :
         {"connect", "queues", "queue", "timetable", "statistics", "button", "buttons", "ticket"})
        QTest::newRow(node) << QString::fromLatin1(node) << false;
    // A refused number shows its message inside the page too.
    QTest::newRow("queue-refused") << u"queue"_s << true;
    QTest::newRow("statistics-refused") << u"statistics"_s << true;
}

void TstPagesFit::pagesFit() {
    QFETCH(QString, node);
    QFETCH(bool, refused);
    TPageFixture f;
    TQueueNode* queue = f.Queue(1);
    TSetupNode* target = node == u"connect"_s      ? static_cast<TSetupNode*>(f.Tree.ConnectNode)
                         : node == u"queues"_s     ? f.Tree.QueuesNode
                         : node == u"queue"_s      ? queue
                         : node == u"timetable"_s  ? queue->TimeTable
                         : node == u"statistics"_s ? static_cast<TSetupNode*>(queue->Statistics)
                         : node == u"ticket"_s     ? queue->TicketLayout
                         : node == u"buttons"_s    ? static_cast<TSetupNode*>(f.Tree.ButtonsNode)
                                                   : f.Tree.ButtonsNode->ButtonAt(0);
    if (node == u"ticket"_s)
        QVERIFY(PrepareProgramFolder()); // the ticket number's font
    if (node == u"connect"_s) {
        // A server shows the most of the page.
        TRegistry key;
        QVERIFY(target->OpenKey(key));
        key.WriteInteger(u"ComputerType"_s, 1);
    }
    f.Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.Form.get()));
    f.Form->SelectNode(target);
    TSetupFrame* page = f.Form->Editor;
    QVERIFY(page);
    if (refused) {
        const auto fields = page->findChildren<TNumberField*>();
        QVERIFY(!fields.isEmpty());
        for (TNumberField* field : fields)
            if (field->isEnabled())
                field->Edit->setText(u"1O"_s);
        f.Save();
        QVERIFY(fields.first()->Message->isVisible());
    }
    CheckPageFits(*f.Form, page);
}

int main(int argc, char** argv) {
    return RunTestsOnXvfb<TstPagesFit>(argc, argv);
}

#include "tst_pagesfit.moc"
