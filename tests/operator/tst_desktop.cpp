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
#include "operator/globalhotkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTreeView>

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
        TUserPrompt::Install(&Prompt);
    }
    void cleanupTestCase() {
        TUserPrompt::Install(nullptr);
        if (Keyboard)
            XCloseDisplay(Keyboard);
    }
    void init() {
        Env = std::make_unique<TTestEnv>();
        Main = std::make_unique<TFormMainLobrana>(nullptr);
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

    void setupWindowFitsAndIsKept() {
        TSetupTree tree;
        RegisterSubsystems(tree);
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
