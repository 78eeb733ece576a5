// The device pages and the demo panel, driven through their controls with the print box on the
// device simulator: each page loads what the store holds, saves what was typed in one batch,
// and the node takes it at once; number fields refuse what is no number of their range.

#include "devicepagefixture.h"
#include "support/dialogs.h"

#include "devices/editors/formdemo.h"
#include "devices/editors/setupdisplay.h"
#include "devices/editors/setupdoorlock.h"
#include "devices/editors/setupprintbox.h"
#include "devices/editors/setuprow.h"
#include "engine/editors/uihelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

void Type(TNumberField* field, const QString& text) {
    field->Edit->selectAll();
    QTest::keyClick(field->Edit, Qt::Key_Delete);
    QTest::keyClicks(field->Edit, text);
}

void Choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Chooses printing into the file in the print dialog's own fields, and prints.
void PrintToFile(QPrintDialog* dialog, const QString& file) {
    auto* printers = dialog->findChild<QComboBox*>(u"printers"_s);
    auto* name = dialog->findChild<QLineEdit*>(u"filename"_s);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(printers && name && buttons);
    // Printing into a file is the list's last entry.
    printers->setCurrentIndex(printers->count() - 1);
    QVERIFY(name->isEnabled());
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    // Letters beyond ASCII arrive as text, the way an input method hands them over.
    for (QChar c : file) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(name, &press);
    }
    QCOMPARE(name->text(), file);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Double-clicks the line of the list.
void DoubleClick(QTreeWidget* list, int line) {
    const QPoint at = list->visualItemRect(list->topLevelItem(line)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The texts of a line of the list.
QStringList Line(const QTreeWidget* list, int line) {
    QStringList texts;
    const QTreeWidgetItem* item = list->topLevelItem(line);
    for (int c = 0; item && c < list->columnCount(); ++c)
        texts << item->text(c);
    return texts;
}

// Clicks the check box of the line, where the user clicks it.
void ClickCheck(QAbstractItemView* view, const QModelIndex& index) {
    view->scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}

TRowNode* RowOf(TDisplayNode* display, int row) {
    for (TRowNode* r : display->Rows())
        if (r->Row == row)
            return r;
    return nullptr;
}

// The gray values of the PDF's first page at 30 dots an inch; the page count through pdfinfo.
int PdfPages(const QString& file) {
    QProcess info;
    info.start(u"pdfinfo"_s, {file});
    if (!info.waitForFinished(10000))
        return -1;
    for (const QByteArray& line : info.readAllStandardOutput().split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

int InkedPixels(const QString& file, const QString& dir) {
    const QString prefix = dir + u"/page"_s;
    if (QProcess::execute(u"pdftoppm"_s,
                          {u"-r"_s, u"30"_s, u"-gray"_s, u"-singlefile"_s, file, prefix}) != 0)
        return -1;
    const QImage page(prefix + u".pgm"_s);
    int inked = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            inked += qGray(page.pixel(x, y)) < 128;
    return inked;
}

} // namespace

class TstDevicePages : public QObject {
    Q_OBJECT
private slots:
    void printBoxPageShowsStatusAndSaves();
    void printBoxPageKeepsAnUnlistedPort();
    void portSearchFindsTheSimulator();
    void portSearchWithoutAnswerEnds();
    void displayNumberMovesTheBusDevice();
    void rowSettingsReachTheDisplay();
    void rowListsChangingRooms();
    void doorLockPageSavesAndLoads();
    void lockMadeBySensorIsNamedToldAndBound();
    void containerPagesListTheirItems();
    void numberFieldsRefuseBadInput_data();
    void numberFieldsRefuseBadInput();
    void demoPanelPressesPrintsAndFollows();
    void demoPanelCancelledDialogAsksNoMore();
};

void TstDevicePages::printBoxPageShowsStatusAndSaves() {
    TDevicePageFixture f;
    QVERIFY(f.Box);
    auto* page = f.Open<TSetupPrintBox>(f.Box);
    QVERIFY(page);
    // No port yet: the box is closed, it may be searched for and demonstrated; a box without a
    // stored speed runs, and shows, 57600.
    QCOMPARE(page->Connect->text(), u"Port neotevřen"_s);
    QVERIFY(page->FindPort->isVisible());
    QVERIFY(page->Demo->isVisible());
    QCOMPARE(page->ComSpeed->currentText(), u"57600"_s);
    QCOMPARE(page->ComSpeed->count(), 16);
    QCOMPARE(page->ComSpeed->itemText(0), u"110"_s);
    QCOMPARE(page->ComSpeed->itemText(15), u"256000"_s);

    // The simulator's path typed as a port of its own, another speed, no tickets.
    page->ComPort->setEditText(f.Sim->DevicePath());
    Choose(page->ComSpeed, u"19200"_s);
    page->PrintTicket->click();
    page->BlinkOnStop->click();
    f.Page.Save();
    TRegistry key;
    QVERIFY(f.Box->OpenKey(key));
    QCOMPARE(key.ReadString(u"ComDevice"_s), f.Sim->DevicePath());
    QCOMPARE(key.ReadInteger(u"ComSpeed"_s), 19200);
    QCOMPARE(key.ReadBool(u"PrintTicket"_s, true), false);
    QCOMPARE(key.ReadBool(u"BlinkOnStop"_s, true), false);
    QVERIFY(!f.Box->PrintTicket);
    QVERIFY(!f.Box->BlinkOnStop);
    QCOMPARE(f.Box->Speed, lobrana::devices::TcmBaudrate::br19200);

    // The box answers: the live labels follow without reloading the page.
    QVERIFY(f.TickUntil([&] { return page->Connect->text() == u"Připojeno"_s; }));
    QVERIFY(!page->FindPort->isVisible());
    QVERIFY(!page->Demo->isVisible());
    QVERIFY(f.TickUntil([&] { return f.Box->SentCount > 1; }));
    QCOMPARE(page->SendInfo->text(), u"Posláno: %1"_s.arg(f.Box->SentCount));
    QVERIFY(f.TickUntil([&] { return page->VerzeSW->isVisible(); }));
    QVERIFY(page->VerzeSW->text().startsWith(u"verze SW: 1.0"_s));
    QVERIFY(f.TickUntil([&] { return page->Printer->text() == u"Papíru je dostatek"_s; }));

    // Loading again shows what was stored.
    page = f.Open<TSetupPrintBox>(f.Box);
    QCOMPARE(page->ComPort->currentText(), f.Sim->DevicePath());
    QCOMPARE(page->ComSpeed->currentText(), u"19200"_s);
    QVERIFY(!page->PrintTicket->isChecked());
    QVERIFY(!page->BlinkOnStop->isChecked());
}

void TstDevicePages::printBoxPageKeepsAnUnlistedPort() {
    // A stored port that the list does not offer (a number from an older configuration) is
    // shown as its path, and saving the name keeps it.
    TDevicePageFixture f;
    TRegistry key;
    QVERIFY(f.Box->OpenKey(key));
    key.WriteInteger(u"ComPort"_s, 7);
    key.WriteInteger(u"ComSpeed"_s, 12345);
    auto* page = f.Open<TSetupPrintBox>(f.Box);
    QCOMPARE(page->ComPort->currentText(), u"/dev/ttyS6"_s);
    // An unknown speed is run, and shown, as 57600.
    QCOMPARE(page->ComSpeed->currentText(), u"57600"_s);
    page->Jmeno->setText(u"Skříňka u dveří"_s);
    f.Page.Save();
    QVERIFY(f.Box->OpenKey(key));
    QCOMPARE(TPrintBoxNode::PortNameOf(key), u"/dev/ttyS6"_s);
    QCOMPARE(f.Box->Caption, u"Skříňka u dveří"_s);
}

void TstDevicePages::portSearchFindsTheSimulator() {
    // Four ports listed under stable names: two silent terminals, the simulator, one more.
    TSilentPty silent[3];
    QTemporaryDir dev;
    QVERIFY(QDir().mkpath(dev.filePath(u"serial/by-id"_s)));
    TDevicePageFixture f;
    const QString names[4] = {u"usb-A_first-if00-port0"_s, u"usb-B_second-if00-port0"_s,
                              u"usb-C_printbox-if00-port0"_s, u"usb-D_last-if00-port0"_s};
    const QString targets[4] = {silent[0].Path, silent[1].Path, f.Sim->DevicePath(),
                                silent[2].Path};
    for (int i = 0; i < 4; ++i)
        QVERIFY(QFile::link(targets[i], dev.filePath(u"serial/by-id/"_s + names[i])));
    TSetupPrintBox::DevRoot = dev.path();
    auto* page = f.Open<TSetupPrintBox>(f.Box);
    TSetupPrintBox::DevRoot = u"/dev"_s;
    QCOMPARE(page->ComPort->count(), 4);
    Choose(page->ComSpeed, u"57600"_s);

    QTest::mouseClick(page->FindPort, Qt::LeftButton);
    QVERIFY(page->Searching());
    QVERIFY(page->LFindPort->isVisible());
    QVERIFY(!page->FindPort->isVisible());
    QVERIFY(f.TickUntil([&] { return !page->Searching(); }, 4 * TSetupPrintBox::SearchTicks + 20));
    QCOMPARE(f.Box->ConnectState, int(TLinkNode::Connected));
    const QString found = dev.filePath(u"serial/by-id/"_s + names[2]);
    QCOMPARE(page->ComPort->currentText(), found);
    TRegistry key;
    QVERIFY(f.Box->OpenKey(key));
    QCOMPARE(key.ReadString(u"ComDevice"_s), found);
    QCOMPARE(key.ReadInteger(u"ComSpeed"_s), 57600);
    QVERIFY(!page->LFindPort->isVisible());
    QVERIFY(!f.Page.Prompt.Asked.contains(u"Port nenalezen"_s));
}

void TstDevicePages::portSearchWithoutAnswerEnds() {
    TSilentPty silent[2];
    QTemporaryDir dev;
    QVERIFY(QDir().mkpath(dev.filePath(u"serial/by-id"_s)));
    for (int i = 0; i < 2; ++i)
        QVERIFY(QFile::link(silent[i].Path, dev.filePath(u"serial/by-id/port%1"_s.arg(i))));
    TDevicePageFixture f;
    TSetupPrintBox::DevRoot = dev.path();
    auto* page = f.Open<TSetupPrintBox>(f.Box);
    TSetupPrintBox::DevRoot = u"/dev"_s;
    QTest::mouseClick(page->FindPort, Qt::LeftButton);
    // Each port gets its 30 ticks; then the search gives up on the last one, which stays saved.
    f.Tick(2 * TSetupPrintBox::SearchTicks - 1, 0);
    QVERIFY(page->Searching());
    f.Tick(1, 0);
    QVERIFY(!page->Searching());
    QVERIFY(f.Page.Prompt.Asked.contains(u"Port nenalezen"_s));
    QVERIFY(page->FindPort->isVisible());
    QVERIFY(!page->LFindPort->isVisible());
    TRegistry key;
    QVERIFY(f.Box->OpenKey(key));
    QCOMPARE(key.ReadString(u"ComDevice"_s), dev.filePath(u"serial/by-id/port1"_s));
}

void TstDevicePages::displayNumberMovesTheBusDevice() {
    lobrana::devsim::TSimConfig config;
    config.displays = {{1, 2}, {7, 2}};
    TDevicePageFixture f(config);
    f.ConnectBox();
    auto* page = f.Open<TSetupDisplay>(f.Display);
    QVERIFY(page);
    QCOMPARE(page->HWNumber->Text(), u"1"_s);
    QVERIFY(f.TickUntil([&] { return page->Connect->text() == u"Připojeno"_s; }));
    QVERIFY(f.TickUntil([&] { return page->RowsInfo->text() == u"Počet řádek: 2"_s; }));

    Type(page->HWNumber, u"7"_s);
    page->Brightness->setValue(5);
    f.Page.Save();
    TRegistry key;
    QVERIFY(f.Display->OpenKey(key));
    QCOMPARE(key.ReadInteger(u"HWNumber"_s), 7);
    QCOMPARE(key.ReadInteger(u"Brightness"_s), 250);
    QCOMPARE(f.Display->HWNumber, 7);
    QVERIFY(f.Display->Device);
    QCOMPARE(int(f.Display->Device->Address), 7);
    // The display at 7 now gets the digits, and the configuration once it answers.
    QVERIFY(f.TickUntil([&] { return !f.Events(u"display"_s, 7).isEmpty(); }));
    QVERIFY(f.TickUntil([&] { return f.Display->ConnectState == TLinkNode::Connected; }));

    page = f.Open<TSetupDisplay>(f.Display);
    QCOMPARE(page->HWNumber->Text(), u"7"_s);
    QCOMPARE(page->Brightness->value(), 5);
}

void TstDevicePages::rowSettingsReachTheDisplay() {
    TDevicePageFixture f;
    f.ConnectBox();
    TRowNode* row = RowOf(f.Display, 0);
    QVERIFY(row);
    auto* page = f.Open<TSetupRow>(row);
    QVERIFY(page);
    // The first-run row: the called number, blinking 15 s at 0,4 s, for queues 1 and 2.
    QVERIFY(page->Show->button(0)->isChecked());
    QVERIFY(page->Blink->isChecked());
    QVERIFY(page->PanelBlink->isVisible());
    QCOMPARE(page->DurationCaption->text(), u"15 s"_s);
    QCOMPARE(page->FrequencyCaption->text(), u"0,4 s"_s);
    QCOMPARE(page->CountCheckedQueues(), 2);

    // Faster blinking for one queue only.
    page->Frequency->setValue(2);
    QCOMPARE(page->FrequencyCaption->text(), u"0,2 s"_s);
    page->Queues->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    f.Page.Save();
    QCOMPARE(row->Frequency, 2);
    QCOMPARE(row->Queues, 2);
    f.Page.Tree.ButtonsNode->PressButton(0, f.Box);
    f.Page.Tree.SendToEngine("*pD002");
    QElapsedTimer shown;
    shown.start();
    QVERIFY(f.TickUntil([&] { return f.DisplayRows(1).value(0) == u"100"_s; }, 10));
    QVERIFY(f.TickUntil(
        [&] {
            const auto blinks = f.Events(u"blink"_s, 1);
            return !blinks.isEmpty() && blinks.last().value(u"rows"_s).toArray().at(0) == 4;
        },
        10));
    QVERIFY(shown.elapsed() < 1000);
    QVERIFY(page->Simulace->text() == u"100"_s || page->Simulace->text().isEmpty());

    // Switched off: every setting is hidden and the row goes dark at once.
    page->Show->button(4)->click();
    for (QWidget* w : {static_cast<QWidget*>(page->Blink), page->PanelBlink, page->PanelChanging,
                       static_cast<QWidget*>(page->Queues), static_cast<QWidget*>(page->Stop),
                       static_cast<QWidget*>(page->Start)})
        QVERIFY(!w->isVisible());
    f.Page.Save();
    shown.restart();
    QVERIFY(f.TickUntil([&] { return f.DisplayRows(1).value(0).trimmed().isEmpty(); }, 10));
    QVERIFY(shown.elapsed() < 1000);
    QCOMPARE(page->Simulace->text(), QString());

    // The waiting numbers: the changing time shows once two queues take turns.
    page->Show->button(1)->click();
    QVERIFY(!page->PanelChanging->isVisible());
    page->Queues->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QVERIFY(page->PanelChanging->isVisible());
    QVERIFY(!page->Stop->isVisible());
    page->Changing->setValue(4);
    page->Duration->setValue(5);
    f.Page.Save();
    TRegistry key;
    QVERIFY(row->OpenKey(key));
    QCOMPARE(key.ReadInteger(u"Show"_s), 1);
    QCOMPARE(key.ReadInteger(u"Changing"_s), 40);
    QCOMPARE(key.ReadInteger(u"Duration"_s), 250);
    QCOMPARE(key.ReadInteger(u"Queues"_s), 6);
    QCOMPARE(row->Changing, 40);
}

void TstDevicePages::rowListsChangingRooms() {
    // Queue 1 uses both changing rooms: the row offers the queue itself beside each room, and a
    // save keeps each tick, the queue's own bit included.
    TDevicePageFixture f;
    TQueueNode* queue = f.Page.Queue(1);
    TRegistry key;
    QVERIFY(queue->OpenKey(key));
    for (const QString& room : {u"ChangingRoomA"_s, u"ChangingRoomB"_s}) {
        TRegistry sub;
        QVERIFY(sub.OpenKey(key.CurrentPath() + u"\\ChangingRooms\\"_s + room, true));
        sub.WriteBool(u"RoomEnabled"_s, true);
    }
    queue->Load(key);
    TRowNode* row = RowOf(f.Display, 1);
    TRegistry rowKey;
    QVERIFY(row->OpenKey(rowKey));
    rowKey.WriteInteger(u"Queues"_s, 6);
    rowKey.WriteInteger(u"ChangingRoomsA"_s, 0);
    rowKey.WriteInteger(u"ChangingRoomsB"_s, 2);
    auto* page = f.Open<TSetupRow>(row);
    const QString first = queue->Caption;
    const QString second = f.Page.Queue(2)->Caption;
    const QStringList lines = {first + u"|"_s, first + u"|A"_s, first + u"|B"_s, second + u"|"_s};
    QCOMPARE(page->Queues->topLevelItemCount(), lines.size());
    const Qt::CheckState loaded[4] = {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Checked};
    for (int i = 0; i < lines.size(); ++i) {
        const QTreeWidgetItem* item = page->Queues->topLevelItem(i);
        QCOMPARE(item->text(0) + u'|' + item->text(1), lines[i]);
        QCOMPARE(item->checkState(0), loaded[i]);
    }

    // Room A on, room B off, the queue's own line kept.
    ClickCheck(page->Queues, page->Queues->model()->index(1, 0));
    ClickCheck(page->Queues, page->Queues->model()->index(2, 0));
    f.Page.Save();
    QVERIFY(row->OpenKey(rowKey));
    QCOMPARE(rowKey.ReadInteger(u"Queues"_s), 6);
    QCOMPARE(rowKey.ReadInteger(u"ChangingRoomsA"_s), 2);
    QCOMPARE(rowKey.ReadInteger(u"ChangingRoomsB"_s), 0);
    QCOMPARE(row->Queues, 6);

    // The queue's own line off: only its bit goes, and a reload shows the same ticks.
    ClickCheck(page->Queues, page->Queues->model()->index(0, 0));
    f.Page.Save();
    QCOMPARE(row->Queues, 4);
    page = f.Open<TSetupRow>(row);
    const Qt::CheckState saved[4] = {Qt::Unchecked, Qt::Checked, Qt::Unchecked, Qt::Checked};
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(page->Queues->topLevelItem(i)->checkState(0), saved[i]);
}

void TstDevicePages::doorLockPageSavesAndLoads() {
    TDevicePageFixture f;
    f.Page.Form->SelectNode(f.Box->DoorLocks);
    f.Page.Form->AddExecute();
    auto* page = qobject_cast<TSetupDoorLock*>(f.Page.Form->Editor);
    QVERIFY(page);
    auto* lock = dynamic_cast<TDoorLockNode*>(page->Node);
    QVERIFY(lock);
    QCOMPARE(page->Queues->count(), 2);
    QVERIFY(page->InviteOpen->isChecked());
    QVERIFY(!page->Reactions->isVisible());
    page->Sensor->button(2)->click();
    QVERIFY(page->Reactions->isVisible());
    page->ChangeState->click();
    page->InviteOpen->click();
    page->Queues->item(1)->setCheckState(Qt::Checked);
    Type(page->HWNumber, u"1"_s);
    page->Jmeno->setText(u"Sestra"_s);
    f.Page.Save();
    QCOMPARE(lock->HWNumber, 1);
    QCOMPARE(lock->Queues, 4);
    QCOMPARE(lock->Sensor, int(TDoorLockNode::NormallyOpen));
    QVERIFY(lock->ChangeState);
    QVERIFY(!lock->InviteOpen);
    QCOMPARE(lock->Caption, u"Sestra"_s);

    page = f.Open<TSetupDoorLock>(lock);
    QCOMPARE(page->HWNumber->Text(), u"1"_s);
    QCOMPARE(page->Queues->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(page->Queues->item(1)->checkState(), Qt::Checked);
    QVERIFY(page->Sensor->button(2)->isChecked());
    QVERIFY(page->Reactions->isVisible());
    QVERIFY(page->ChangeState->isChecked());
    QVERIFY(!page->InviteOpen->isChecked());
}

void TstDevicePages::lockMadeBySensorIsNamedToldAndBound() {
    // A door contact on input 1 reports twice: the second, changed report makes the lock. It is
    // named, shown as not set up, and the user is told once where to set it up.
    TDevicePageFixture f;
    f.ConnectBox();
    f.Sim->Post(u"door 1 1"_s);
    f.Tick(20);
    f.Sim->Post(u"door 1 0"_s);
    QVERIFY(f.TickUntil([&] { return !f.Box->DoorLocks->Locks().isEmpty(); }));
    TDoorLockNode* lock = f.Box->DoorLocks->Locks().first();
    QCOMPARE(lock->HWNumber, 1);
    QCOMPARE(lock->Caption, u"Dveřní zámek 001"_s);
    TRegistry key;
    QVERIFY(lock->OpenKey(key));
    QCOMPARE(key.ReadString(u"Name"_s), u"Dveřní zámek 001"_s);
    QCOMPARE(lock->StateText(), u"nenastaven"_s);
    f.Tick(20);
    const QStringList told = f.Page.Prompt.Asked.filter(u"Dveřní zámek 001"_s);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(f.Box->Caption + u" › Dveřní zámky › Dveřní zámek 001"_s),
             qPrintable(told.first()));

    // The list of the door locks says so; a double click opens the lock's page.
    f.Page.Form->SelectNode(f.Box->DoorLocks);
    auto* list = qobject_cast<TSetupDoorLocks*>(f.Page.Form->Editor);
    QVERIFY(list);
    QCOMPARE(Line(list->List, 0), QStringList({u"Dveřní zámek 001"_s, u"1"_s, u"–"_s,
                                               u"Je rozpínací"_s, u"nenastaven"_s}));
    DoubleClick(list->List, 0);
    auto* page = qobject_cast<TSetupDoorLock*>(f.Page.Form->Editor);
    QVERIFY(page);
    QCOMPARE(page->Node, lock);
    QCOMPARE(page->Jmeno->text(), u"Dveřní zámek 001"_s);
    QCOMPARE(page->State->text(), u"nenastaven"_s);

    // Queue 1 ticked and saved: the lock is set up, and a call of queue 1 unlocks it.
    ClickCheck(page->Queues, page->Queues->model()->index(0, 0));
    f.Page.Save();
    QCOMPARE(lock->Queues, 2);
    QCOMPARE(page->State->text(), u"zamčeno, dveře zavřené"_s);
    f.Page.Tree.ButtonsNode->PressButton(0, f.Box);
    QVERIFY(f.TickUntil([&] { return !f.Page.Queue(1)->Candidates.isEmpty(); }));
    f.Page.Tree.SendToEngine("*pD002");
    QVERIFY(f.TickUntil([&] { return lock->LockState == TDoorLockNode::Unlocked; }));
    // The box's output 1 gets the unlock command.
    QVERIFY(f.TickUntil([&] {
        for (const QJsonObject& o : f.Log.All())
            if (o.value(u"event"_s).toString() == u"lock"_s && o.value(u"output"_s).toInt() == 1 &&
                o.value(u"state"_s).toString() == u"unlocked"_s)
                return true;
        return false;
    }));
    f.Page.Form->SelectNode(f.Box->DoorLocks);
    list = qobject_cast<TSetupDoorLocks*>(f.Page.Form->Editor);
    QCOMPARE(Line(list->List, 0).mid(2), QStringList({f.Page.Queue(1)->Caption, u"Je rozpínací"_s,
                                                      u"odemčeno, dveře zavřené"_s}));
    // Told once only.
    QCOMPARE(f.Page.Prompt.Asked.filter(u"Dveřní zámek 001"_s).size(), 1);
}

void TstDevicePages::containerPagesListTheirItems() {
    TDevicePageFixture f;
    f.Box->DoorLocks->AddChildWithValues(f.Box->DoorLocks->NextChildKey(), [](TRegistry& reg) {
        reg.WriteString(u"Name"_s, u"Dveře sestry"_s);
        reg.WriteInteger(u"HWNumber"_s, 1);
        reg.WriteInteger(u"Queues"_s, 6);
        reg.WriteInteger(u"Sensor"_s, 2);
    });
    // A lock stored without a name, as its contact used to make it.
    f.Box->DoorLocks->AddChildWithValues(f.Box->DoorLocks->NextChildKey(),
                                         [](TRegistry& reg) { reg.WriteInteger(u"Sensor"_s, 1); });
    const QString queues = f.Page.Queue(1)->Caption + u", "_s + f.Page.Queue(2)->Caption;

    // Each container explains itself and lists its items; it has nothing to save.
    f.Page.Form->SelectNode(f.Box->DoorLocks);
    auto* locks = qobject_cast<TSetupDoorLocks*>(f.Page.Form->Editor);
    QVERIFY(locks);
    QCOMPARE(f.Page.Form->Zahlavi->text(), u" Nastavení dveřních zámků"_s);
    QVERIFY(!f.Page.Form->SaveBtn->isVisible());
    QVERIFY(locks->Explanation->text().contains(u"nenastaven"_s));
    QCOMPARE(locks->List->topLevelItemCount(), 2);
    QCOMPARE(Line(locks->List, 0), QStringList({u"Dveře sestry"_s, u"1"_s, queues, u"Je spínací"_s,
                                                u"zamčeno, dveře zavřené"_s}));
    QCOMPARE(Line(locks->List, 1), QStringList({u"Dveřní zámek 002"_s, u"0"_s, u"–"_s,
                                                u"Je rozpínací"_s, u"nenastaven"_s}));
    // Its page offers that name, and saving keeps it.
    DoubleClick(locks->List, 1);
    auto* lockPage = qobject_cast<TSetupDoorLock*>(f.Page.Form->Editor);
    QVERIFY(lockPage);
    QCOMPARE(lockPage->Jmeno->text(), u"Dveřní zámek 002"_s);
    f.Page.Save();
    QCOMPARE(lockPage->Node->Caption, u"Dveřní zámek 002"_s);

    f.Page.Form->SelectNode(f.Box->Displays);
    auto* displays = qobject_cast<TSetupDisplays*>(f.Page.Form->Editor);
    QVERIFY(displays);
    QCOMPARE(f.Page.Form->Zahlavi->text(), u" Nastavení displejů"_s);
    QVERIFY(!f.Page.Form->SaveBtn->isVisible());
    QVERIFY(!displays->Explanation->text().isEmpty());
    QCOMPARE(displays->List->topLevelItemCount(), f.Box->Displays->Displays().size());
    const QStringList line = Line(displays->List, 0);
    QCOMPARE(line.mid(0, 3), QStringList({f.Display->Caption, u"1"_s, u"Nepřipojeno"_s}));
    QVERIFY2(line.at(3).startsWith(u"0: Vstoupí další, 1: "_s), qPrintable(line.at(3)));

    // A double click opens the item's page, which saves as before; the list then shows it.
    DoubleClick(displays->List, 0);
    auto* page = qobject_cast<TSetupDisplay*>(f.Page.Form->Editor);
    QVERIFY(page);
    QCOMPARE(page->Node, f.Display);
    QVERIFY(f.Page.Form->SaveBtn->isVisible());
    Type(page->HWNumber, u"9"_s);
    f.Page.Save();
    f.Page.Form->SelectNode(f.Box->Displays);
    displays = qobject_cast<TSetupDisplays*>(f.Page.Form->Editor);
    QCOMPARE(Line(displays->List, 0).at(1), u"9"_s);
    // The containers stay fixed.
    QVERIFY(!f.Box->Displays->CanDelete());
    QVERIFY(!f.Box->DoorLocks->CanDelete());
}

void TstDevicePages::numberFieldsRefuseBadInput_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::newRow("display letter") << u"display"_s << u"1O"_s << 1 << 255;
    QTest::newRow("display above 255") << u"display"_s << u"256"_s << 1 << 255;
    QTest::newRow("display controller") << u"display"_s << u"0"_s << 1 << 255;
    QTest::newRow("row above 4") << u"row"_s << u"5"_s << 0 << 4;
    QTest::newRow("row empty") << u"row"_s << QString() << 0 << 4;
    QTest::newRow("door lock output 2") << u"doorlock"_s << u"2"_s << 0 << 1;
    QTest::newRow("door lock sign") << u"doorlock"_s << u"-"_s << 0 << 1;
}

void TstDevicePages::numberFieldsRefuseBadInput() {
    QFETCH(QString, page);
    QFETCH(QString, text);
    QFETCH(int, low);
    QFETCH(int, high);
    TDevicePageFixture f;
    if (page == u"doorlock"_s) {
        f.Page.Form->SelectNode(f.Box->DoorLocks);
        f.Page.Form->AddExecute();
    } else {
        f.Page.Form->SelectNode(page == u"row"_s ? RowOf(f.Display, 0)
                                                 : static_cast<TSetupNode*>(f.Display));
    }
    TSetupFrame* frame = f.Page.Form->Editor;
    QVERIFY(frame);
    const QString nameBefore = frame->Node->Caption;
    const QByteArray before = TDevicePageFixture::DeviceStore();
    auto* name = frame->findChild<QLineEdit*>(u"Jmeno"_s);
    name->setText(u"Nový název"_s);
    const auto fields = frame->findChildren<TNumberField*>();
    QCOMPARE(fields.size(), 1);
    Type(fields.first(), text);
    f.Page.Save();
    QVERIFY(fields.first()->Message->isVisible());
    QCOMPARE(fields.first()->Message->text(), TNumberField::RangeMessage(low, high));
    QCOMPARE(TDevicePageFixture::DeviceStore(), before);
    QCOMPARE(frame->Node->Caption, nameBefore);
}

void TstDevicePages::demoPanelPressesPrintsAndFollows() {
    QTemporaryDir out;
    TDevicePageFixture f;
    auto* page = f.Open<TSetupPrintBox>(f.Box);
    QTest::mouseClick(page->Demo, Qt::LeftButton);
    TFormDemo* demo = TFormDemo::Instance();
    QVERIFY(demo);
    QCOMPARE(demo->windowTitle(), u"Demonstrace displeje, tlačítek i tisku"_s);
    // The first-run buttons, all issuing tickets; rows not yet called show "---".
    QCOMPARE(demo->Labels[0]->text(), u"Lékař"_s);
    QCOMPARE(demo->Labels[3]->text(), u"Akutní ošetř."_s);
    for (int i = 0; i < 4; ++i)
        QVERIFY(demo->LampLit(i));
    QCOMPARE(demo->Row0->text(), u"---"_s);

    // No printer on this computer: the first ticket opens the print dialog once the press is
    // done, and goes into the file chosen there; nothing is written into the program folder.
    QVERIFY(QPrinterInfo::defaultPrinterName().isEmpty());
    QVERIFY(!demo->HasPrinter());
    QCOMPARE(demo->PrinterName->text(), u"nevybrána"_s);
    const QString first = out.filePath(u"první lístek.pdf"_s);
    int dialogs = 0;
    OnDialog<QPrintDialog>([&](QPrintDialog* dialog) {
        ++dialogs;
        PrintToFile(dialog, first);
    });
    QTest::mouseClick(demo->Buttons[0], Qt::LeftButton);
    TQueueNode* queue = f.Page.Queue(1);
    QCOMPARE(queue->Candidates.size(), 1);
    QVERIFY(f.TickUntil([&] { return QFileInfo::exists(first); }, 100));
    QCOMPARE(dialogs, 1);
    QCOMPARE(PdfPages(first), 1);
    QVERIFY(InkedPixels(first, out.path()) > 100);
    QCOMPARE(demo->PrinterName->text(), u"soubor první lístek.pdf"_s);
    QCOMPARE(demo->LastBeep, u"DemoBeepOk.wav"_s);
    QVERIFY(QDir(ProgramFolder()).entryList({u"*.pdf"_s}, QDir::Files).isEmpty());

    // "Vybrat…" chooses another file; the next ticket goes there without asking.
    const QString second = out.filePath(u"druhý.pdf"_s);
    OnDialog<QPrintDialog>([&](QPrintDialog* dialog) {
        ++dialogs;
        PrintToFile(dialog, second);
    });
    QTest::mouseClick(demo->PrintSetup, Qt::LeftButton);
    QCOMPARE(dialogs, 2);
    QCOMPARE(demo->PrinterName->text(), u"soubor druhý.pdf"_s);
    QTest::mouseClick(demo->Buttons[2], Qt::LeftButton);
    QVERIFY(f.TickUntil([&] { return QFileInfo::exists(second); }, 100));
    QCOMPARE(PdfPages(second), 1);
    QCOMPARE(dialogs, 2);

    // A call shows on the upper row; the lower one counts the waiting.
    QTest::mouseClick(demo->Buttons[0], Qt::LeftButton);
    f.Page.Tree.SendToEngine("*pD002");
    QVERIFY(f.TickUntil([&] { return demo->Row0->text() == u"100"_s; }, 20));
    QVERIFY(f.TickUntil([&] { return demo->Row1->text() == u"101"_s; }, 40));

    // A button switched off: its lamp goes dark, a press sounds the error and is still passed on.
    TButtonNode* button = f.Page.Tree.ButtonsNode->ButtonAt(1);
    TRegistry key;
    QVERIFY(button->OpenKey(key));
    key.WriteInteger(u"Priority"_s, 0);
    button->Load(key);
    QVERIFY(!demo->LampLit(1));
    QVERIFY(demo->LampLit(0));
    const qsizetype before = f.Page.Queue(2)->Candidates.size();
    QTest::mouseClick(demo->Buttons[1], Qt::LeftButton);
    QCOMPARE(demo->LastBeep, u"DemoBeepError.wav"_s);
    QCOMPARE(f.Page.Queue(2)->Candidates.size(), before);

    // The demo button closes the panel again.
    QTest::mouseClick(page->Demo, Qt::LeftButton);
    QVERIFY(!TFormDemo::Instance());
}

void TstDevicePages::demoPanelCancelledDialogAsksNoMore() {
    // The user cancels the dialog that the first ticket opens: that ticket and the later ones
    // are printed nowhere and ask no more, until "Vybrat…" is used.
    TDevicePageFixture f;
    QVERIFY(QPrinterInfo::defaultPrinterName().isEmpty());
    TFormDemo::Toggle(&f.Page.Tree);
    TFormDemo* demo = TFormDemo::Instance();
    QVERIFY(demo);
    int dialogs = 0;
    OnDialog<QPrintDialog>([&](QPrintDialog* dialog) {
        ++dialogs;
        dialog->reject();
    });
    QTest::mouseClick(demo->Buttons[0], Qt::LeftButton);
    QVERIFY(f.TickUntil([&] { return dialogs == 1; }, 100));
    QTest::mouseClick(demo->Buttons[0], Qt::LeftButton);
    f.Tick(30);
    QCOMPARE(dialogs, 1);
    QCOMPARE(f.Page.Queue(1)->Candidates.size(), 2);
    QCOMPARE(demo->PrinterName->text(), u"nevybrána"_s);
    QVERIFY(!demo->HasPrinter());
    QVERIFY(QDir(ProgramFolder()).entryList({u"*.pdf"_s}, QDir::Files).isEmpty());

    // Chosen at last: the next ticket is printed.
    QTemporaryDir out;
    const QString file = out.filePath(u"ticket.pdf"_s);
    OnDialog<QPrintDialog>([&](QPrintDialog* dialog) {
        ++dialogs;
        PrintToFile(dialog, file);
    });
    QTest::mouseClick(demo->PrintSetup, Qt::LeftButton);
    QCOMPARE(dialogs, 2);
    QTest::mouseClick(demo->Buttons[0], Qt::LeftButton);
    QVERIFY(f.TickUntil([&] { return QFileInfo::exists(file); }, 100));
    QCOMPARE(PdfPages(file), 1);
    TFormDemo::Toggle(&f.Page.Tree);
    QVERIFY(!TFormDemo::Instance());

    // The panel closed while its print dialog is open (the program ends) takes the dialog
    // along; the press that opened it stays.
    TFormDemo::Toggle(&f.Page.Tree);
    QVERIFY(TFormDemo::Instance());
    QPointer<QPrintDialog> open;
    QTimer closer;
    connect(&closer, &QTimer::timeout, &closer, [&] {
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            closer.stop();
            open = dialog;
            TFormDemo::Toggle(&f.Page.Tree);
        }
    });
    closer.start(5);
    // A new panel has nothing chosen: its first ticket asks.
    QTest::mouseClick(TFormDemo::Instance()->Buttons[1], Qt::LeftButton);
    QVERIFY(f.TickUntil([&] { return !TFormDemo::Instance(); }, 100));
    f.Tick(5);
    QVERIFY(!open);
    QCOMPARE(f.Page.Queue(2)->Candidates.size(), 1);
}

QTEST_MAIN(TstDevicePages)
#include "tst_devicepages.moc"
