#pragma once

// The fit of a setup page in the setup window on a real screen: the window stays on the screen,
// the page fits its panel without scrolling and no caption is cut; a screenshot of the window
// is kept under the data tag's name.

#include "editors/pagefixture.h"
#include "support/captions.h"
#include "support/xvfbmain.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

inline void CheckPageFits(TFormSetup& form, QWidget* page) {
    using namespace Qt::StringLiterals;
    QApplication::processEvents();
    QVERIFY(form.screen()->availableGeometry().contains(form.frameGeometry()));
    QVERIFY2(!form.PageArea->horizontalScrollBar()->isVisible(),
             qPrintable(u"page needs %1 wide, has %2"_s.arg(page->minimumSizeHint().width())
                            .arg(form.PageArea->viewport()->width())));
    QVERIFY2(!form.PageArea->verticalScrollBar()->isVisible(),
             qPrintable(u"page needs %1 high, has %2"_s.arg(page->minimumSizeHint().height())
                            .arg(form.PageArea->viewport()->height())));
    CheckCaptions(page);
    form.grab().save(
        ArtifactPath(u"page-"_s + QString::fromLatin1(QTest::currentDataTag()) + ShotSuffix()));
}
