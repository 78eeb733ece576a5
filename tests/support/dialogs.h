#pragma once

// Answering a modal dialog that the code under test opens with exec().

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

// Acts on the next modal dialog of the class once it is open. A dialog that the action leaves
// open (a check inside it failed) is closed, so the test goes on to report the failure.
template <class D> void OnDialog(std::function<void(D*)> act) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
            if (dialog->isVisible())
                dialog->reject();
        }
    });
    timer->start(5);
}
