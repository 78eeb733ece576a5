#pragma once

// A window's fit: every shown button and label is at least as large as it asks to be, so no
// caption is cut.

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QWidget>

inline void CheckCaptions(QWidget* root) {
    using namespace Qt::StringLiterals;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w);
            label && (label->wordWrap() || label->text().isEmpty()))
            continue;
        QVERIFY2(w->width() >= w->minimumSizeHint().width() &&
                     w->height() >= w->minimumSizeHint().height(),
                 qPrintable(u"%1 \"%2\" is %3x%4, needs %5x%6"_s
                                .arg(QString::fromLatin1(w->metaObject()->className()))
                                .arg(w->property("text").toString())
                                .arg(w->width())
                                .arg(w->height())
                                .arg(w->minimumSizeHint().width())
                                .arg(w->minimumSizeHint().height())));
    }
}
