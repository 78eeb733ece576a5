// The desktop on a real X server: global hot keys typed on the keyboard, a key that another
// program holds, the windows' fit on the screen, and screenshots kept as build artefacts.
// LOBRANA_TEST_SCREEN sets the screen (the scaled run uses a larger one with QT_SCALE_FACTOR).

#include "operatortestkit.h"
#include "support/testenv.h"
#include "support/testnodes.h"
#include "support/xvfbmain.h"

#include "app/wiring.h"
#include "engine/editors/formsetup.h"
#include "engine/setuptree.h"
#include "link/messagebus.h"
#include "operator/formmainlobrana.h"
#include "operator/formprinterstatus.h"
#include "operator/globalhotkeys.h"
#include "operator/printerframe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

int LastXError = 0;
int RecordXError(Display*, XErrorEvent* e) {
    LastXError = e->error_code;
    return 0;
}

} // namespace

class TstDesktop : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestEnv> Env;
    std::unique_ptr<TFormMainLobrana> Main;
    QList<QByteArray> Sent;
    TScriptedPrompt Prompt;
    Display* Keyboard = nullptr; // another X client that types and grabs

    static QByteArray QueueList(int count) {
        QByteArray text = StationMessage::FullListMarker();
        const char* names[] = {"K lékaři", "K sestře", "Odběry"};
        for (int i = 1; i <= count; ++i)
            text += StationMessage::QueueName(1 << i, QString::fromUtf8(names[(i - 1) % 3]));
        return text;
    }
    // Presses the keys in order and releases them in reverse, as a person does.
    void Type(std::initializer_list<KeySym> keys) {
        for (KeySym k : keys)
            XTestFakeKeyEvent(Keyboard, XKeysymToKeycode(Keyboard, k), True, 0);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            XTestFakeKeyEvent(Keyboard, XKeysymToKeycode(Keyboard, *it), False, 0);
        XSync(Keyboard, False);
    }
    // Whether the other client can grab Ctrl+Shift with the key (nobody else holds it).
    bool OthersCanGrab(KeySym key) {
        const Window root = DefaultRootWindow(Keyboard);
        const KeyCode code = XKeysymToKeycode(Keyboard, key);
        LastXError = 0;
        XErrorHandler old = XSetErrorHandler(RecordXError);
        XGrabKey(Keyboard, code, ControlMask | ShiftMask, root, True, GrabModeAsync, GrabModeAsync);
        XSync(Keyboard, False);
        const bool granted = LastXError == 0;
        XUngrabKey(Keyboard, code, ControlMask | ShiftMask, root);
        XSync(Keyboard, False);
        XSetErrorHandler(old);
        return granted;
    }

private slots:
    void initTestCase() {
        QVERIFY(TGlobalHotKeys::Available());
        Keyboard = XOpenDisplay(nullptr);
        QVERIFY(Keyboard);
        int event, error, major, minor;
        QVERIFY(XTestQueryExtension(Keyboard, &event, &error, &major, &minor));
    }
    void cleanupTestCase() {
        if (Keyboard)
            XCloseDisplay(Keyboard);
    }
    void init() {
        Env = std::make_unique<TTestEnv>();
        Main = std::make_unique<TFormMainLobrana>(nullptr);
        Main->SetPrompt(&Prompt);
        Sent.clear();
        Prompt.Asked.clear();
        Main->CommandSink = [this](const QByteArray& t) { Sent << t; };
    }
    void cleanup() {
        Main.reset();
        Env.reset();
    }

    void hotKeysActOnTheChosenQueue() {
        Main->ReceiveMessage(QueueList(3));
        Sent.clear();
        for (int id : {1, 2, 3, 11, 12, 13})
            QVERIFY2(Main->HotKeys()->IsRegistered(id), qPrintable(QString::number(id)));
        QVERIFY(!Main->HotKeys()->IsRegistered(14));
        QVERIFY(Prompt.Asked.isEmpty());

        // Shift+Ctrl+F2 chooses the second queue and sends nothing.
        Type({XK_Control_L, XK_Shift_L, XK_F2});
        QVERIFY(QTest::qWaitFor([&] { return Main->HotKeyQueue == 4; }, 5000));
        QVERIFY(Sent.isEmpty());
        Type({XK_Control_L, XK_Shift_L, XK_d});
        QVERIFY(QTest::qWaitFor([&] { return !Sent.isEmpty(); }, 5000));
        QCOMPARE(Sent, QList<QByteArray>{"*pD004"});

        // Caps Lock does not hide the keys; the key without the modifiers is not taken.
        Type({XK_Caps_Lock});
        Type({XK_d});
        Type({XK_Shift_L, XK_Control_L, XK_n});
        Type({XK_Caps_Lock});
        QVERIFY(QTest::qWaitFor([&] { return Sent.size() >= 2; }, 5000));
        QCOMPARE(Sent, QList<QByteArray>({"*pD004", "*pO004"}));

        // While the program runs nobody else gets the keys; after its end they are free.
        QVERIFY(!OthersCanGrab(XK_d));
        Main->ShutdownWork();
        QVERIFY(OthersCanGrab(XK_d));
        QVERIFY(OthersCanGrab(XK_F1));
    }

    void keyHeldByAnotherProgram() {
        const Window root = DefaultRootWindow(Keyboard);
        const KeyCode o = XKeysymToKeycode(Keyboard, XK_o);
        XGrabKey(Keyboard, o, ControlMask | ShiftMask, root, True, GrabModeAsync, GrabModeAsync);
        XSync(Keyboard, False);

        Main->ReceiveMessage(QueueList(1));
        // One message names the refused key; everything else works.
        QCOMPARE(Prompt.Asked.size(), 1);
        QVERIFY2(Prompt.Asked.first().contains(u"Shift Ctrl O"_s),
                 qPrintable(Prompt.Asked.first()));
        // In Czech, without the X server's own name of the refusal.
        QVERIFY(Prompt.Asked.first().contains(u"je již používána jiným programem"_s));
        QVERIFY(!Prompt.Asked.first().contains(u"BadAccess"_s));
        QVERIFY(!Main->HotKeys()->IsRegistered(3));
        QVERIFY(Main->HotKeys()->IsRegistered(1));
        QVERIFY(Main->ZobrazitFrontu->menuAction()->isEnabled());
        Sent.clear();
        Type({XK_Control_L, XK_Shift_L, XK_d});
        QVERIFY(QTest::qWaitFor([&] { return !Sent.isEmpty(); }, 5000));
        QCOMPARE(Sent, QList<QByteArray>{"*pD002"});

        XUngrabKey(Keyboard, o, ControlMask | ShiftMask, root);
        XSync(Keyboard, False);
    }

    void operatorWindowFitsAndIsKept() {
        Main->ReceiveMessage(QueueList(3));
        QList<TRowSpec> rows;
        for (int i = 0; i < 14; ++i)
            rows.append(
                {100 + i, i == 0 ? 4 : 1, i == 3 ? 3 : 1, 1, i == 2 ? u"Očkování"_s : QString()});
        Main->ReceiveMessage(QueueStateText(2, 101, 100) + CandidateListText(2, rows));
        TFormClient* all = Main->ClientFor(14);
        QVERIFY(all);
        all->show();
        QVERIFY(QTest::qWaitForWindowExposed(all));
        const QRect screen = all->screen()->availableGeometry();
        QVERIFY2(screen.contains(all->frameGeometry()),
                 qPrintable(u"window %1x%2 on %3x%4"_s.arg(all->frameGeometry().width())
                                .arg(all->frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height())));
        // No caption of a button or label is cut off.
        for (int page = 0; page < all->Stranky->count(); ++page) {
            all->Stranky->setCurrentIndex(page);
            QApplication::processEvents();
            const auto widgets = all->Stranky->currentWidget()->findChildren<QWidget*>();
            for (QWidget* w : widgets) {
                if (!w->isVisible() ||
                    !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)))
                    continue;
                if (auto* label = qobject_cast<QLabel*>(w);
                    label && (label->wordWrap() || label->text().isEmpty()))
                    continue;
                QVERIFY2(w->width() >= w->minimumSizeHint().width(),
                         qPrintable(u"page %1: %2 \"%3\" is %4 wide, needs %5"_s.arg(page)
                                        .arg(QString::fromLatin1(w->metaObject()->className()))
                                        .arg(w->property("text").toString())
                                        .arg(w->width())
                                        .arg(w->minimumSizeHint().width())));
            }
        }
        all->Stranky->setCurrentIndex(0);
        QApplication::processEvents();
        SaveShot(all, u"operator-window"_s + ShotSuffix());
        all->Stranky->setCurrentIndex(all->Stranky->count() - 1);
        QApplication::processEvents();
        SaveShot(all, u"operator-setup-page"_s + ShotSuffix());
    }

    // Where no notification area exists, the window carrying the menu survives its close
    // button (the window manager's close request), and another start brings it back together
    // with the operator windows.
    void trayStandInSurvivesItsCloseButton() {
        QWidget* standIn = Main->TrayStandIn;
        QVERIFY2(standIn, "this X server has no notification area");
        QVERIFY(QTest::qWaitForWindowExposed(standIn));
        Main->ReceiveMessage(QueueList(2));
        for (TFormClient* c : Main->FormClients())
            c->hide();

        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = Window(standIn->winId());
        close.xclient.message_type = XInternAtom(Keyboard, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(XInternAtom(Keyboard, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(Keyboard, close.xclient.window, False, NoEventMask, &close);
        XSync(Keyboard, False);
        QVERIFY(
            QTest::qWaitFor([&] { return standIn->isMinimized() || standIn->isHidden(); }, 5000));
        QVERIFY(standIn->isVisible());
        QVERIFY(standIn->isMinimized());

        // The request of a second start over the message bus.
        Main->OnProgramMessage(ProgramMessage::Request(ProgramMessage::ShowQueues), 0);
        QVERIFY(!standIn->isMinimized());
        QVERIFY(standIn->isVisible());
        QVERIFY(Main->ClientFor(2)->isVisible());
        QVERIFY(Main->ClientFor(4)->isVisible());
        SaveShot(standIn, u"tray-stand-in"_s + ShotSuffix());
    }

    // The queue of the global hot keys is named in the stand-in's title, marked on its tabs, and
    // a choice by Shift+Ctrl+F1... is confirmed; without a queue a key says what to do.
    void hotKeyQueueIsShown() {
        QWidget* standIn = Main->TrayStandIn;
        QVERIFY(standIn);
        Main->ReceiveMessage(QueueList(3));
        TFormClient* all = Main->ClientFor(14);
        QVERIFY(all);
        QCOMPARE(Main->HotKeyQueue, 8);
        QVERIFY2(standIn->windowTitle().endsWith(u"Zkratky: Odběry"_s),
                 qPrintable(standIn->windowTitle()));
        QVERIFY(Main->FullHint.endsWith(u"\nZkratky: Odběry"_s));
        QVERIFY(all->HotKeyMarked(8));
        QVERIFY(Main->ClientFor(8)->HotKeyMarked(8));
        QVERIFY(!all->HotKeyMarked(2));

        Sent.clear();
        Type({XK_Control_L, XK_Shift_L, XK_F1});
        QVERIFY(QTest::qWaitFor([&] { return Main->HotKeyQueue == 2; }, 5000));
        QVERIFY(Sent.isEmpty());
        QCOMPARE(Main->LastNotice, u"Klávesové zkratky ovládají frontu K lékaři"_s);
        QVERIFY(Main->StandInNotice->isVisible());
        QCOMPARE(Main->StandInNotice->text(), Main->LastNotice);
        QVERIFY(standIn->windowTitle().endsWith(u"Zkratky: K lékaři"_s));
        QVERIFY(all->HotKeyMarked(2));
        QVERIFY(!all->HotKeyMarked(8));
        QVERIFY(Main->ClientFor(2)->HotKeyMarked(2));
        QVERIFY(!Main->ClientFor(8)->HotKeyMarked(8));
        all->show();
        QVERIFY(QTest::qWaitForWindowExposed(all));
        SaveShot(all, u"hot-key-queue-tab"_s + ShotSuffix());
        SaveShot(standIn, u"hot-key-queue-stand-in"_s + ShotSuffix());

        // The chosen queue is deleted: a key now asks for a choice and sends nothing.
        QByteArray without = StationMessage::FullListMarker();
        without += StationMessage::QueueName(4, u"K sestře"_s);
        without += StationMessage::QueueName(8, u"Odběry"_s);
        Main->ReceiveMessage(without);
        QCOMPARE(Main->HotKeyQueue, -1);
        QVERIFY(!standIn->windowTitle().contains(u"Zkratky"_s));
        Sent.clear();
        Type({XK_Control_L, XK_Shift_L, XK_d});
        QVERIFY(QTest::qWaitFor(
            [&] { return Main->LastNotice == u"Nejprve vyberte frontu (Shift+Ctrl+F1…)"_s; },
            5000));
        QVERIFY(Sent.isEmpty());
        QCOMPARE(Main->StandInNotice->text(), Main->LastNotice);
    }

    // A station that lost its server hides its windows and says so at once, in the stand-in's
    // title in full; when the server is back the windows return where they were.
    void serverLossIsTold() {
        QWidget* standIn = Main->TrayStandIn;
        QVERIFY(standIn);
        Main->SetLinkState(2);
        Main->ReceiveMessage(QueueList(2));
        TFormClient* doctor = Main->ClientFor(2);
        TFormClient* nurse = Main->ClientFor(4);
        doctor->show();
        nurse->show();
        doctor->move(20, 30);
        nurse->move(600, 60);
        QVERIFY(QTest::qWaitForWindowExposed(nurse));
        QApplication::processEvents();
        const QRect doctorPlace = doctor->frameGeometry();
        const QRect nursePlace = nurse->frameGeometry();

        Main->HideWindows();
        Main->SetLinkState(3);
        QVERIFY(!doctor->isVisible());
        QVERIFY(!nurse->isVisible());
        const QString lost = u"Spojení se serverem přerušeno – obnovuji…"_s;
        QCOMPARE(Main->LastNotice, lost);
        QCOMPARE(standIn->windowTitle(), lost);
        QVERIFY(standIn->width() > standIn->fontMetrics().horizontalAdvance(lost));
        QCOMPARE(Main->StandInNotice->text(), lost);
        QVERIFY(Main->StandInNotice->isVisible());
        SaveShot(standIn, u"server-lost-stand-in"_s + ShotSuffix());
        // A short message meanwhile does not end it.
        Main->Notify(u"Klávesové zkratky ovládají frontu K lékaři"_s, 1);
        QTest::qWait(50);
        QCOMPARE(standIn->windowTitle(), lost);
        QCOMPARE(Main->StandInNotice->text(), lost);

        Main->SetLinkState(2);
        Main->RestoreWindows(true);
        QVERIFY(doctor->isVisible());
        QVERIFY(nurse->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(nurse));
        QCOMPARE(doctor->frameGeometry(), doctorPlace);
        QCOMPARE(nurse->frameGeometry(), nursePlace);
        QCOMPARE(Main->LastNotice, u"Spojení se serverem obnoveno"_s);
        QVERIFY(!standIn->windowTitle().contains(u"přerušeno"_s));
        // A first connection that failed was never a lost one: nothing is said.
        auto fresh = std::make_unique<TFormMainLobrana>(nullptr);
        fresh->SetLinkState(1);
        fresh->HideWindows();
        QVERIFY(fresh->LastNotice.isEmpty());
    }

    // A "Další" that waits for another queue's call on the shared display says so; kept as
    // screenshots of the window and of the button's hint.
    void whyNextWaitsOnScreen() {
        Main->ReceiveMessage(QueueList(2));
        StationMessage::TCallWait wait;
        wait.Mask = 4;
        wait.Kind = StationMessage::TCallWait::Display;
        wait.Seconds = 35;
        wait.Other = 2;
        Main->ReceiveMessage(QueueStateText(4, -12) + StationMessage::CallWaitState(wait) +
                             CandidateListText(4, {{11, 8}, {12, 1}, {13, 0}, {14, 0}}));
        TFormClient* nurse = Main->ClientFor(4);
        nurse->show();
        QVERIFY(QTest::qWaitForWindowExposed(nurse));
        TFrameFronta* f = nurse->FrameFor(4);
        const QString text = u"Čeká na volný displej (K lékaři) – 35 s"_s;
        QCOMPARE(f->Fronta->topLevelItem(1)->text(TFrameFronta::ColState), text);
        QVERIFY(f->DalsiKn->toolTip().endsWith(u"Další čeká: "_s + text));
        QVERIFY(!f->DalsiKn->isEnabled());
        SaveShot(nurse, u"next-waits-for-display"_s + ShotSuffix());
        const QPoint at = f->DalsiKn->mapToGlobal(QPoint(8, f->DalsiKn->height()));
        QToolTip::showText(at, f->DalsiKn->toolTip(), f->DalsiKn);
        QVERIFY(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000));
        QTest::qWait(200);
        const QRect area = nurse->frameGeometry().adjusted(0, 0, 60, 60);
        nurse->screen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(ArtifactPath(u"next-waits-hint"_s + ShotSuffix()));
        QToolTip::hideText();
    }

    // The waiting-room screen that cannot open its port is part of the program's state.
    void screenProblemIsShown() {
        QWidget* standIn = Main->TrayStandIn;
        QVERIFY(standIn);
        Main->SetLinkState(7);
        QVERIFY(!Main->TrayWarning);
        const QString problem = u"Obrazovka v čekárně neběží: Port 8080 nelze otevřít"_s;
        Main->SetScreenProblem(problem);
        QVERIFY(Main->TrayWarning);
        QVERIFY(Main->FullHint.endsWith(u"\n"_s + problem));
        QVERIFY(Main->StandInNotice->isVisible());
        QCOMPARE(Main->StandInNotice->text(), problem);
        SaveShot(standIn, u"screen-problem-stand-in"_s + ShotSuffix());
        Main->SetScreenProblem({});
        QVERIFY(!Main->TrayWarning);
        QVERIFY(!Main->StandInNotice->isVisible());
        QCOMPARE(Main->FullHint, Main->TrayHint);
    }

    // Without a tray: the first start puts the windows side by side inside the screen, status
    // windows keep off the stand-in, and the menu's commands bring minimised windows back.
    void windowsWithoutATray() {
        QWidget* standIn = Main->TrayStandIn;
        QVERIFY(standIn);
        QVERIFY(QTest::qWaitForWindowExposed(standIn));
        QWidget setup;
        setup.setWindowTitle(u"Nastavení"_s);
        setup.resize(1040, 620); // the size of the setup window at 1366x768
        setup.move(333, 100);
        setup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&setup));
        Main->SetupWindow = &setup;
        Main->ShowSetup = [&setup] { TFormMainLobrana::BringBack(&setup); };
        Main->ReceiveMessage(QueueList(2));
        Main->ReceiveMessage(StationMessage::ShowWindows());
        TFormClient* doctor = Main->ClientFor(2);
        TFormClient* nurse = Main->ClientFor(4);
        QVERIFY(QTest::qWaitForWindowExposed(doctor));
        QVERIFY(QTest::qWaitForWindowExposed(nurse));
        QApplication::processEvents();
        const QRect screen = standIn->screen()->availableGeometry();
        const QList<QWidget*> windows{&setup, doctor, nurse, standIn};
        for (QWidget* a : windows) {
            QVERIFY2(screen.contains(a->frameGeometry()), qPrintable(a->windowTitle()));
            for (QWidget* b : windows)
                if (a != b)
                    QVERIFY2(a->frameGeometry().topLeft() != b->frameGeometry().topLeft(),
                             qPrintable(a->windowTitle() + u" / "_s + b->windowTitle()));
        }
        QVERIFY(!doctor->frameGeometry().intersects(nurse->frameGeometry()));
        for (QWidget* w : {static_cast<QWidget*>(doctor), static_cast<QWidget*>(nurse)})
            QVERIFY(!w->frameGeometry().intersects(standIn->frameGeometry()));
        QCOMPARE(setup.frameGeometry().topLeft(), screen.topLeft());
        if (QScreen* s = standIn->screen())
            s->grabWindow(0).save(ArtifactPath(u"first-start-desktop"_s + ShotSuffix()));

        // The status windows open clear of the stand-in's button.
        Main->ReceiveMessage(StationMessage::PrintBoxState(1, u"Skříňka"_s, 0, 3));
        Main->ReceiveMessage(StationMessage::QueueAlert(1, 2));
        QVERIFY(Main->PrinterStatus() && Main->PrinterStatus()->isVisible());
        QVERIFY(Main->QueuesStatus() && Main->QueuesStatus()->isVisible());
        auto* button = standIn->findChild<QWidget*>(u"StandInButton"_s);
        QVERIFY(button);
        const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY(!Main->PrinterStatus()->frameGeometry().intersects(buttonRect));
        QVERIFY(!Main->QueuesStatus()->frameGeometry().intersects(buttonRect));

        // A click on a queue's entry of "Upozornění front" shows that queue's window.
        doctor->hide();
        const QList<TPrinterFrame*> entries = Main->QueuesStatus()->Frames();
        QCOMPARE(entries.size(), 1);
        QTest::mouseClick(entries.first(), Qt::LeftButton);
        QVERIFY(doctor->isVisible());

        // "Zobrazit frontu" and "Nastavení" bring back a minimised window.
        nurse->showMinimized();
        setup.showMinimized();
        QVERIFY(nurse->isMinimized());
        for (QAction* a : Main->ZobrazitFrontu->actions())
            if (a->data().toInt() == 4)
                a->trigger();
        QVERIFY(!nurse->isMinimized());
        QVERIFY(nurse->isVisible());
        Main->Nastaveni->trigger();
        QVERIFY(!setup.isMinimized());
        QVERIFY(setup.isVisible());
        Main->SetupWindow = nullptr;
    }

    // Qt's own texts that a user meets (standard buttons, the file dialog) are Czech too.
    void qtOwnTextsInCzech() {
        QVERIFY(InstallCzechQtTexts(*qApp));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(u'&'), u"Zrušit"_s);
        QVERIFY(QCoreApplication::translate("QFileDialog", "File &name:") != u"File &name:"_s);
    }

    void setupWindowFitsAndIsKept() {
        TSetupTree tree;
        RegisterSubsystems(tree);
        tree.Ports().SetPrompt(&Prompt);
        RegisterEditorPages();
        tree.EngineSink = [](const QByteArray&) {};
        TFormSetup form(&tree);
        form.Loaded();
        form.TreeView->expandAll();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.screen()->availableGeometry().contains(form.frameGeometry()));
        SaveShot(&form, u"setup-window-x11"_s + ShotSuffix());
    }
};

int main(int argc, char** argv) {
    return RunTestsOnXvfb<TstDesktop>(argc, argv);
}

#include "tst_desktop.moc"
