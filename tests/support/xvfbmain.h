#pragma once

#include "support/xvfb.h"

#include <QApplication>
#include <QTest>

// Names the screenshots of the run at 150 % apart: "-scaled".
inline QString ShotSuffix() {
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("-scaled") : QString();
}

// The main() of a test program whose windows are real: a private X server with one screen of
// $LOBRANA_TEST_SCREEN (1366x768x24 unless set), the xcb platform on it, then the tests of T.
template <class T> int RunTestsOnXvfb(int argc, char** argv) {
    TXvfb xvfb;
    const QByteArray screen = qgetenv("LOBRANA_TEST_SCREEN");
    if (!xvfb.Start(screen.isEmpty() ? "1366x768x24" : screen.constData())) {
        std::fprintf(stderr, "Xvfb (Debian package xvfb) could not start\n");
        return 1;
    }
    qputenv("DISPLAY", xvfb.Display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    QApplication app(argc, argv);
    T test;
    return QTest::qExec(&test, argc, argv);
}
