// The function-key panel: which actions it shows for the modifier held, driven by real key
// events through the window; the buttons' texts, shortening and widths.

#include "kamera/fkeypanel.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The buttons as "key|caption", as they are drawn.
QStringList Shown(TFKeyPanelVtl& panel) {
    // Fit comes before each read. A hidden key or caption becomes an empty string while the "|"
    // stays, so "|Bez klávesy" means a caption with no key.
    QStringList shown;
    for (TFButton* button : panel.Buttons()) {
        button->Fit();
        shown.append((button->KeyShown ? button->KeyText() : QString()) + u'|' +
                     (button->CaptionShown ? button->Caption : QString()));
    }
    return shown;
}

} // namespace

class TestFKeyPanel : public QObject {
    Q_OBJECT
private:
    // One window per slot: an edit and the panel, with five actions in Matches.GlobalActions.
    // Their order decides the button names, and Loaded comes after SetMatchesActions, once the
    // actions are there.
    struct TWindow {
        QWidget Window;
        QLineEdit* Edit;
        TMatchesActionsVtl Matches;
        TFKeyPanelVtl* Panel;
        TWindow() {
            Window.resize(900, 120);
            auto* layout = new QVBoxLayout(&Window);
            Edit = new QLineEdit(&Window);
            layout->addWidget(Edit);
            Panel = new TFKeyPanelVtl(&Window);
            layout->addWidget(Panel);
            // The actions belong to Window and go with it; each is appended to the global list in
            // the order of the calls below.
            const auto action = [this](const QString& caption, const QKeySequence& key) {
                auto* a = new QAction(caption, &Window);
                a->setShortcut(key);
                Matches.GlobalActions.append({a});
                return a;
            };
            action(u"Nastavení"_s, Qt::Key_F10);
            action(u"Tisk"_s, QKeySequence(Qt::SHIFT | Qt::Key_F4));
            // The "&" is dropped on the button, as the Ctrl row "S|Uložit" expects.
            action(u"&Uložit"_s, QKeySequence(Qt::CTRL | Qt::Key_S));
            action(u"Vše"_s, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
            // With no shortcut it is shown with no modifier held, as "|Bez klávesy".
            action(u"Bez klávesy"_s, {});
            Panel->SetMatchesActions(&Matches);
            Panel->Loaded();
            Window.show();
        }
    };
    TKeyboardHook Hook;

private slots:
    void modifiersChooseTheActions_data() {
        // Steps are separated by spaces; after the sign comes a name looked up in the map in the
        // slot.
        QTest::addColumn<QString>("keys"); // +Key press, -Key release
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("ctrl");
        const QStringList plain{u"F10|Nastavení"_s, u"|Bez klávesy"_s};
        // F4 is shown without Shift because Shift is held; Ctrl+Shift+A appears both with Shift
        // and with Ctrl, as "Shift+A".
        const QStringList withShift{u"F4|Tisk"_s, u"Shift+A|Vše"_s};
        const QStringList withCtrl{u"S|Uložit"_s, u"Shift+A|Vše"_s};
        QTest::newRow("nothing held") << u""_s << plain << false << false;
        QTest::newRow("Shift") << u"+Shift"_s << withShift << true << false;
        QTest::newRow("Shift released") << u"+Shift -Shift"_s << plain << false << false;
        QTest::newRow("Ctrl") << u"+Ctrl"_s << withCtrl << false << true;
        QTest::newRow("Ctrl after Shift clears Shift")
            << u"+Shift +Ctrl"_s << withCtrl << false << true;
        QTest::newRow("Shift after Ctrl clears Ctrl")
            << u"+Ctrl +Shift"_s << withShift << true << false;
        QTest::newRow("other keys do not matter")
            << u"+Shift +F5 -F5 +Alt"_s << withShift << true << false;
        QTest::newRow("releasing Shift while Ctrl is held clears both")
            << u"+Ctrl -Shift"_s << plain << false << false;
        QTest::newRow("Alt alone") << u"+Alt"_s << plain << false << false;
    }
    void modifiersChooseTheActions() {
        QFETCH(QString, keys);
        QFETCH(QStringList, shown);
        QFETCH(bool, shift);
        QFETCH(bool, ctrl);
        TWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.Window));
        // Focus on the edit, so the X typed at the end lands in it.
        w.Edit->setFocus();
        QWindow* window = w.Window.windowHandle();
        const QMap<QString, Qt::Key> names{{u"Shift"_s, Qt::Key_Shift},
                                           {u"Ctrl"_s, Qt::Key_Control},
                                           {u"Alt"_s, Qt::Key_Alt},
                                           {u"F5"_s, Qt::Key_F5}};
        const QStringList steps = keys.split(u' ', Qt::SkipEmptyParts);
        for (const QString& step : steps) {
            // Only names in the map are used; any other name would give a key of 0.
            const Qt::Key key = names.value(step.mid(1));
            if (step.startsWith(u'+'))
                QTest::keyPress(window, key);
            else
                QTest::keyRelease(window, key);
        }
        QCOMPARE(w.Panel->ShiftHeld, shift);
        QCOMPARE(w.Panel->CtrlHeld, ctrl);
        QCOMPARE(Shown(*w.Panel), shown);
        QVERIFY(w.Panel->isVisible());
        // The keys go on to the window as before.
        QTest::keyClick(window, Qt::Key_X);
        QCOMPARE(w.Edit->text(), u"x"_s);
        // Buttons are named by their place among all the actions offered.
        if (!shift && !ctrl)
            QCOMPARE(w.Panel->Buttons().last()->objectName(), u"GButton5"_s);
    }

    // The first button is F10 "Nastavení"; one click runs its action exactly once.
    void aButtonRunsItsAction() {
        TWindow w;
        QAction* settings = w.Matches.GlobalActions.first().Action;
        int runs = 0;
        connect(settings, &QAction::triggered, this, [&runs] { ++runs; });
        QTest::mouseClick(w.Panel->Buttons().first(), Qt::LeftButton);
        QCOMPARE(runs, 1);
    }

    void aNarrowButtonShortensItsCaptionStepByStep() {
        TWindow w;
        TFButton* button = w.Panel->Buttons().first();
        // ResetFlags comes before NeededWidth, so the full width with key and caption is measured.
        button->ResetFlags();
        const int full = button->NeededWidth();
        QStringList captions;
        // Narrowed one pixel at a time, keeping each caption only when it changes, so the list
        // shows every step: one letter fewer plus "..", then hidden, written "-".
        for (int width = full; width > 0; --width) {
            button->resize(width, TFKeyPanelVtl::ButtonHeight);
            button->Fit();
            const QString caption = button->CaptionShown ? button->Caption : u"-"_s;
            if (captions.isEmpty() || captions.last() != caption)
                captions.append(caption);
        }
        QCOMPARE(captions, (QStringList{u"Nastavení"_s, u"Nastav.."_s, u"Nasta.."_s, u"Nast.."_s,
                                        u"Nas.."_s, u"Na.."_s, u"N.."_s, u"-"_s}));
        // The key stays even when it no longer fits.
        QVERIFY(button->KeyShown);
    }

    void widthsFollowTheNeedsOrShareThePanel() {
        TWindow w;
        const QList<TFButton*> buttons = w.Panel->Buttons();
        int largest = 0;
        for (TFButton* b : buttons) {
            b->ResetFlags();
            largest = std::max(largest, b->NeededWidth());
        }
        // Room enough: every button gets the largest need.
        QCOMPARE(w.Panel->ButtonWidths(0), QList<int>(buttons.size(), largest));
        // Too little room: the panel is divided, remainders rounded half to even.
        w.Panel->setFixedWidth(100 + 2 * w.Panel->frameWidth());
        QCOMPARE(w.Panel->contentsRect().width(), 100);
        QCOMPARE(buttons.size(), 2);
        // The argument is taken from the 100 once before dividing: 10 leaves 90, or 45 each. The
        // second button gets what is left after the first.
        QCOMPARE(w.Panel->ButtonWidths(0), (QList<int>{50, 50}));
        QCOMPARE(w.Panel->ButtonWidths(10), (QList<int>{45, 45}));
        QCOMPARE(w.Panel->ButtonWidths(1), (QList<int>{50, 49})); // 49.5 rounds to 50
        QCOMPARE(w.Panel->ButtonWidths(3), (QList<int>{48, 49})); // 48.5 rounds to 48
    }
};

QTEST_MAIN(TestFKeyPanel)
#include "tst_fkeypanel.moc"
