#include "engine/editors/uihelpers.h"

#include "engine/helpers.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

QRect Desktop() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
}

} // namespace

int CenteredTop(int height) {
    const QRect desk = Desktop();
    return CenteredStartIn(desk.top(), desk.height(), height);
}
int CenteredLeft(int width) {
    const QRect desk = Desktop();
    return CenteredStartIn(desk.left(), desk.width(), width);
}

void KeepTopOnDesktop(QWidget* form, int top) {
    const QRect desk = Desktop();
    form->move(form->x(),
               KeepInsideArea(top, form->frameGeometry().height(), desk.top(), desk.height()));
}

void KeepLeftOnDesktop(QWidget* form, int left) {
    const QRect desk = Desktop();
    form->move(KeepInsideArea(left, form->frameGeometry().width(), desk.left(), desk.width()),
               form->y());
}
