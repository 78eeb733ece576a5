// End to end on one machine: a desktop program configured as a server and a second one as its
// station (separate program folders and configuration names) on a private X server. The
// operator enters a candidate by hand through the station's window, with the mouse and the
// keyboard; both programs' operator sides must show it.

#include "support/xvfb.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// One program: its folders, its process and what it wrote to its log.
struct TProgram {
    // Name is both the configuration passed to the registry tool with --config and the argument
    // the program starts with; Home and Config point into the test's temporary folder.
    QString Name, Home, Config;
    QProcess Process;
    // Standard error collected so far; ReadLog appends to it and nothing clears it.
    QByteArray Log;

    QProcessEnvironment Environment(const QString& display, const QString& runtime) const {
        // Removing WAYLAND_DISPLAY and forcing xcb keep the program on the private X display;
        // LOBRANA_TRACE switches on the log lines this test reads from standard error.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"WAYLAND_DISPLAY"_s);
        env.insert(u"DISPLAY"_s, display);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"LOBRANA_HOME"_s, Home);
        env.insert(u"XDG_CONFIG_HOME"_s, Config);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        env.insert(u"LOBRANA_TRACE"_s, u"1"_s);
        return env;
    }
    bool Reg(const QStringList& args) {
        // The tool named by LOBRANA_REG runs with --config Name before the given arguments;
        // success needs a normal exit with code 0 within 30 s.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LOBRANA_HOME"_s, Home);
        env.insert(u"XDG_CONFIG_HOME"_s, Config);
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("LOBRANA_REG"), QStringList{u"--config"_s, Name} + args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }
    // Places the operator window of the queue mask on the screen at the next start.
    bool ShowWindow(int mask, int left, int top) {
        const QString key = u"Client/"_s + QString::number(mask);
        return Reg({u"--user"_s, u"set"_s, key, u"Visible"_s, u"--bool"_s, u"1"_s}) &&
               Reg({u"--user"_s, u"set"_s, key, u"Left"_s, u"--int"_s, QString::number(left)}) &&
               Reg({u"--user"_s, u"set"_s, key, u"Top"_s, u"--int"_s, QString::number(top)});
    }
    void ReadLog() { Log += Process.readAllStandardError(); }
    // Lines of the log that report received state texts.
    QList<QByteArray> Received() const {
        QList<QByteArray> lines;
        // Only lines containing "Lobrana: received " count; the rest of the log is ignored.
        for (const QByteArray& l : Log.split('\n'))
            if (l.contains("Lobrana: received "))
                lines << l;
        return lines;
    }
};

QByteArray WindowName(Display* dpy, Window w) {
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    QByteArray name;
    // Reads up to 1024 units of _NET_WM_NAME as UTF8_STRING; a missing property leaves the name
    // empty, which matches no caption.
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        name = QByteArray(reinterpret_cast<char*>(data), int(count));
        XFree(data);
    }
    return name;
}

long WindowPid(Display* dpy, Window w) {
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = 0;
    // Xlib returns 32-bit properties as an array of long, so the CARDINAL pid is read as a long; a
    // missing property gives 0.
    if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (count == 1)
            pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

} // namespace

// One private X display and one temporary folder serve the whole test case; the second test reuses
// the programs the first one started.
class TestServerStation : public QObject {
    Q_OBJECT

    TXvfb Xvfb;
    QTemporaryDir Dir;
    Display* Dpy = nullptr;
    TProgram Server, Station;

    bool WaitFor(const std::function<bool()>& done, int ms) {
        // Each round waits up to 25 ms on each program's output and drains both logs before asking
        // done(); ms is counted in 50 ms rounds, so the real time can be shorter when output
        // arrives. With a predicate that is always false it works as a pause that keeps the logs
        // drained.
        for (int waited = 0; waited < ms; waited += 50) {
            Server.Process.waitForReadyRead(25);
            Station.Process.waitForReadyRead(25);
            Server.ReadLog();
            Station.ReadLog();
            if (done())
                return true;
        }
        return false;
    }
    // The mapped top-level window of the process with the caption, or 0.
    Window FindWindow(qint64 pid, const QByteArray& caption) {
        // Only the root's direct children are searched, and only viewable ones whose pid and
        // caption both match.
        Window root = DefaultRootWindow(Dpy), parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(Dpy, root, &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(Dpy, children[i], &a) && a.map_state == IsViewable &&
                WindowPid(Dpy, children[i]) == pid && WindowName(Dpy, children[i]) == caption)
                found = children[i];
        }
        if (children)
            XFree(children);
        return found;
    }
    // The number of the process's menus on the screen (mapped windows that bypass the manager).
    int Popups(qint64 pid) {
        Window root = DefaultRootWindow(Dpy), parent, *children = nullptr;
        unsigned count = 0;
        int found = 0;
        if (!XQueryTree(Dpy, root, &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            // Override-redirect windows are the ones that bypass the window manager; each viewable
            // one belonging to the pid counts as one open menu.
            if (XGetWindowAttributes(Dpy, children[i], &a) && a.map_state == IsViewable &&
                a.override_redirect && WindowPid(Dpy, children[i]) == pid)
                ++found;
        }
        if (children)
            XFree(children);
        return found;
    }
    void Key(KeySym key) {
        // Press and release, then XSync sends them, and a 300 ms pause lets the program react.
        const KeyCode code = XKeysymToKeycode(Dpy, key);
        XTestFakeKeyEvent(Dpy, code, True, 0);
        XTestFakeKeyEvent(Dpy, code, False, 0);
        XSync(Dpy, False);
        WaitFor([] { return false; }, 300);
    }
    void SaveScreen(const QString& name) {
        const Window root = DefaultRootWindow(Dpy);
        XWindowAttributes a;
        XGetWindowAttributes(Dpy, root, &a);
        XImage* x =
            XGetImage(Dpy, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!x)
            return;
        QImage image(a.width, a.height, QImage::Format_RGB32);
        for (int y = 0; y < a.height; ++y)
            for (int col = 0; col < a.width; ++col)
                image.setPixel(col, y, QRgb(XGetPixel(x, col, y)) | 0xff000000u);
        XDestroyImage(x);
        const QString dir = qEnvironmentVariable("LOBRANA_BUILD_DIR") + u"/artifacts"_s;
        QDir().mkpath(dir);
        image.save(dir + u"/"_s + name + u".png"_s);
    }
    void Stop(TProgram& p) {
        // A program that has already exited is left alone; otherwise SIGTERM gives it 20 s to end
        // before it is killed.
        if (p.Process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(p.Process.processId()), SIGTERM);
        if (!p.Process.waitForFinished(20000))
            p.Process.kill();
        p.ReadLog();
    }

private slots:
    void initTestCase() {
        QVERIFY(Dir.isValid());
        // Xvfb provides the private display; every X call below goes through Dpy.
        QVERIFY2(Xvfb.Start(), "Xvfb (Debian package xvfb) is needed");
        Dpy = XOpenDisplay(Xvfb.Display.toLocal8Bit().constData());
        QVERIFY(Dpy);
    }
    void cleanupTestCase() {
        Stop(Station);
        Stop(Server);
        if (Dpy)
            XCloseDisplay(Dpy);
    }

    void candidateEnteredOnTheStationAppearsOnBoth() {
        QTcpServer probe;
        // Listening on port 0 gets a free local port; closing the probe leaves it for the server
        // to bind.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString port = QString::number(probe.serverPort());
        probe.close();
        const QString runtime = Dir.path() + u"/run"_s;
        QVERIFY(QDir().mkpath(runtime));
        // XDG_RUNTIME_DIR is made owner-only, since Qt warns about a runtime folder with other
        // permissions.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        Server.Name = u"Server"_s;
        Server.Home = Dir.path() + u"/server"_s;
        Server.Config = Dir.path() + u"/server-config"_s;
        // Server gets ComputerType 1 and Station type 2; both get the same port, and the station
        // also gets the loopback address.
        QVERIFY(Server.Reg({u"set"_s, u"Connect"_s, u"ComputerType"_s, u"--int"_s, u"1"_s}));
        QVERIFY(Server.Reg({u"set"_s, u"Connect"_s, u"Port"_s, u"--int"_s, port}));
        // Server's queue window at x 700 and the station's at 0 keep the two windows apart on the
        // shared screen.
        QVERIFY(Server.ShowWindow(2, 700, 0));

        Station.Name = u"Station"_s;
        Station.Home = Dir.path() + u"/station"_s;
        Station.Config = Dir.path() + u"/station-config"_s;
        QVERIFY(Station.Reg({u"set"_s, u"Connect"_s, u"ComputerType"_s, u"--int"_s, u"2"_s}));
        QVERIFY(Station.Reg({u"set"_s, u"Connect"_s, u"IPAddress"_s, u"--text"_s, u"127.0.0.1"_s}));
        QVERIFY(Station.Reg({u"set"_s, u"Connect"_s, u"Port"_s, u"--int"_s, port}));
        QVERIFY(Station.ShowWindow(2, 0, 0));
        // Both programs share one display: the station's global keys use Alt, so that they do not
        // collide with the server's.
        QVERIFY(Station.Reg(
            {u"--user"_s, u"set"_s, u"Client/Hot Keys"_s, u"Shifts"_s, u"--int"_s, u"1"_s}));

        const QString exe = qEnvironmentVariable("LOBRANA_EXE");
        // Both programs start from the same executable, each with its own configuration name and
        // folders.
        for (TProgram* p : {&Server, &Station}) {
            p->Process.setProcessEnvironment(p->Environment(Xvfb.Display, runtime));
            p->Process.start(exe, {p->Name});
            QVERIFY(p->Process.waitForStarted(10000));
        }
        // The station gets the server's queues and shows the first queue's window.
        Window window = 0;
        // The station's window can only appear after it has the server's queues; on timeout both
        // logs are printed, separated by "---".
        const bool shown = WaitFor(
            [&] {
                window = FindWindow(Station.Process.processId(), "Fronta K lékaři");
                return window != 0;
            },
            30000);
        QVERIFY2(shown, (Server.Log + "\n---\n" + Station.Log).constData());
        QVERIFY(FindWindow(Server.Process.processId(), "Fronta K lékaři"));
        QVERIFY(Station.Received().size() > 0);

        // A right click into the candidate list opens its menu; the first item is "Vložit nového
        // čekatele k", whose first reason the keyboard chooses.
        XWindowAttributes a;
        QVERIFY(XGetWindowAttributes(Dpy, window, &a));
        // Moves the pointer to the middle of the window, 70 % down, then right-clicks with button
        // 3.
        XTestFakeMotionEvent(Dpy, -1, a.x + a.width / 2, a.y + a.height * 7 / 10, 0);
        XTestFakeButtonEvent(Dpy, 3, True, 0);
        XTestFakeButtonEvent(Dpy, 3, False, 0);
        XSync(Dpy, False);
        const qint64 station = Station.Process.processId();
        // One override-redirect window from the station means the context menu is open.
        QVERIFY(WaitFor([&] { return Popups(station) >= 1; }, 10000));
        Key(XK_Down);
        Key(XK_Right);
        // A second popup means the submenu opened by the Right key is on show.
        QVERIFY(WaitFor([&] { return Popups(station) >= 2; }, 10000));
        Key(XK_Return);

        // The server issued a candidate and both operator sides received it.
        auto hasCandidate = [](const TProgram& p) {
            // A candidate counts as received when one received line contains both " R0" and " #".
            for (const QByteArray& l : p.Received())
                if (l.contains(" R0") && l.contains(" #"))
                    return true;
            return false;
        };
        const bool both =
            WaitFor([&] { return hasCandidate(Server) && hasCandidate(Station); }, 15000);
        // The screenshot is taken before the check, so it is saved even if the check fails.
        WaitFor([] { return false; }, 300); // let both windows draw it
        SaveScreen(u"server-and-station"_s);
        QVERIFY2(both, (Server.Log + "\n---\n" + Station.Log).constData());
    }

    // The server goes away without a word (killed): the station hides its queue window and its
    // stand-in says why at once; when the server runs again the window returns where it was.
    void stationToldWhenTheServerIsLost() {
        // Running this test alone, or after a failure of the previous one, skips it.
        if (Server.Process.state() == QProcess::NotRunning ||
            Station.Process.state() == QProcess::NotRunning)
            QSKIP("needs the programs of the previous test");
        const qint64 station = Station.Process.processId();
        const Window window = FindWindow(station, "Fronta K lékaři");
        QVERIFY(window);
        XWindowAttributes before;
        QVERIFY(XGetWindowAttributes(Dpy, window, &before));

        ::kill(pid_t(Server.Process.processId()), SIGKILL);
        // SIGKILL gives the server no chance to tell the station it is leaving.
        QVERIFY(Server.Process.waitForFinished(10000));
        const QByteArray lost = u"Spojení se serverem přerušeno – obnovuji…"_s.toUtf8();
        const bool told = WaitFor(
            [&] {
                return FindWindow(station, lost) != 0 &&
                       FindWindow(station, "Fronta K lékaři") == 0;
            },
            20000);
        SaveScreen(u"station-server-lost"_s);
        QVERIFY2(told, Station.Log.right(3000).constData());

        // Restarting with the same configuration name reuses the server's settings and port.
        Server.Process.start(qEnvironmentVariable("LOBRANA_EXE"), {Server.Name});
        QVERIFY(Server.Process.waitForStarted(10000));
        Window back = 0;
        const bool returned = WaitFor(
            [&] {
                back = FindWindow(station, "Fronta K lékaři");
                return back != 0 && FindWindow(station, lost) == 0;
            },
            60000);
        QVERIFY2(returned, Station.Log.right(3000).constData());
        XWindowAttributes after;
        QVERIFY(XGetWindowAttributes(Dpy, back, &after));
        // The returned window must be at the position read before the server was killed.
        QCOMPARE(QPoint(after.x, after.y), QPoint(before.x, before.y));
        // The window may come back before the line reaches the log.
        QVERIFY(WaitFor(
            [&] { return Station.Log.contains("told the operator: Spojení se serverem obnoveno"); },
            10000));
        SaveScreen(u"station-server-back"_s);
    }
};

QTEST_GUILESS_MAIN(TestServerStation)
#include "tst_serverstation.moc"
