// The queue frame, the operator window and the candidate dialog, driven through state texts.

#include "engine/datetime.h"
#include "engine/editors/messageboxprompt.h"
#include "operator/candidateproperties.h"
#include "operator/hotkeyedit.h"
#include "operatortestkit.h"
#include "support/testenv.h"
#include "support/testnodes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

class TstFrameFronta : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestEnv> Env;
    TRecordingHost Host;
    std::unique_ptr<TFormClient> Form;
    TScriptedPrompt Prompt;

    // Sets the host's queue count before the form is built, so the move menus built here see that
    // many queues. It always returns the frame for mask 2, whatever mask is passed. A second call
    // replaces Form and destroys the frame returned earlier.
    TFrameFronta* MakeFrame(int queues = 1, int mask = 2) {
        Host.SetQueues(queues);
        Form = std::make_unique<TFormClient>(mask, &Host);
        Form->AddQueuePages(mask, false);
        Form->BuildMoveMenus();
        return Form->FrameFor(2);
    }
    // Three reasons, each given as id, priority and name. The third has priority 0, which
    // listRowsAndColours expects to be left out of the manual-entry menu.
    static QByteArray Reasons() {
        return StationMessage::ButtonInfo(1, 1, u"Recept"_s) +
               StationMessage::ButtonInfo(2, 3, u"Bolest"_s) +
               StationMessage::ButtonInfo(3, 0, u"Vypnuto"_s);
    }

private slots:
    // Runs before every test function and every data row, so each row starts with an empty host
    // record and a fresh prompt. The host's Asker is pointed at the member prompt after the host
    // is replaced, since the replacement would not carry the pointer over.
    void init() {
        Env = std::make_unique<TTestEnv>();
        Host = TRecordingHost();
        Prompt = TScriptedPrompt();
        Host.Asker = &Prompt;
    }
    // The form goes first, so its frames are destroyed while the environment they were created in
    // still exists.
    void cleanup() {
        Form.reset();
        Env.reset();
    }

    // A negative next number is the candidate being called: -105 shows "Další 105" on a disabled
    // button. Zero hides the button. A closed room hides it even when someone waits.
    void numberButtons_data() {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("next");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("caption");
        QTest::newRow("being called") << true << -105 << true << false << u"Další 105"_s;
        QTest::newRow("waiting") << true << 7 << true << true << u"Další 7"_s;
        QTest::newRow("none") << true << 0 << false << false << u"Další ??"_s;
        QTest::newRow("room closed") << false << 7 << false << false << u"Další ??"_s;
    }
    void numberButtons() {
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QFETCH(QString, caption);
        QFETCH(bool, opened);
        QFETCH(int, next);
        TFrameFronta* f = MakeFrame();
        Host.Opened = opened;
        // The third argument, 12, is expected on the reject button as "12 Nepřišel".
        f->ReceiveText(QueueStateText(2, next, 12));
        QCOMPARE(!f->DalsiKn->isHidden(), visible);
        if (!f->DalsiKn->isHidden()) {
            QCOMPARE(f->DalsiKn->isEnabled(), enabled);
            QCOMPARE(f->DalsiKn->text(), caption);
            QCOMPARE(f->OdmitnoutKn->text(), u"12 Nepřišel"_s);
        }
        // A state of another queue changes nothing.
        f->ReceiveText(QueueStateText(4, 55));
        if (!f->DalsiKn->isHidden())
            QCOMPARE(f->DalsiKn->text(), caption);
        // The negative number is shown as its absolute value with no separating space: -3 gives
        // "Další3".
        QCOMPARE(TFrameFronta::WithNumber(u"Další"_s, -3), u"Další3"_s);
    }

    // A number button that cannot be pressed shows it: its caption loses the purple.
    void disabledNumberButtonLooksDisabled() {
        // Counts pixels whose red and blue channels both exceed green by more than 40. The
        // comparison yields 0 or 1, which is added to n.
        auto purplePixels = [](const QImage& image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    n += c.green() + 40 < c.red() && c.green() + 40 < c.blue();
                }
            return n;
        };
        TFrameFronta* f = MakeFrame();
        Form->show();
        // The same number, 105, is first negative (disabled) and then positive (enabled), so only
        // the enabled state differs between the two grabs.
        f->ReceiveText(QueueStateText(2, -105));
        QVERIFY(!f->DalsiKn->isEnabled());
        QCOMPARE(f->DalsiKn->text(), u"Další 105"_s);
        const QImage disabled = f->DalsiKn->grab().toImage();
        f->ReceiveText(QueueStateText(2, 105));
        QVERIFY(f->DalsiKn->isEnabled());
        const QImage enabled = f->DalsiKn->grab().toImage();
        QVERIFY(purplePixels(enabled) > 20);
        QCOMPARE(purplePixels(disabled), 0);
        // The images are saved only after both checks pass, because a failing QVERIFY returns from
        // the test first.
        disabled.save(ArtifactPath(u"button-disabled"_s));
        enabled.save(ArtifactPath(u"button-enabled"_s));
    }

    // "Další" that cannot be pressed says why, on its hint and in the row of the candidate it
    // stands for, and counts the seconds down.
    void whyNextWaits_data() {
        // Kind selects the reason text. State is the state of candidate 105, the one being called.
        // Every expected text ends with the 42 seconds given below.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("door") << 2 << 2 << u"Čeká na dveře – 42 s"_s;
        QTest::newRow("display") << 3 << 1 << u"Čeká na volný displej (K sestře) – 42 s"_s;
        QTest::newRow("call runs") << 1 << 2 << u"Probíhá výzva – 42 s"_s;
    }
    void whyNextWaits() {
        QFETCH(int, kind);
        QFETCH(int, state);
        QFETCH(QString, text);
        // A fixed clock makes the countdown predictable. The lambda captures now by reference, so
        // moving now later in the test moves the clock as well.
        QDateTime now(QDate(2026, 3, 2), QTime(9, 0));
        TClock::SetSource([&now] { return now; });
        TFrameFronta* f = MakeFrame(2);
        f->SetButtonHints(u"Shift Ctrl D"_s, {}, {});
        // Mask 2 is the waiting queue and Other names queue 4. Only the display kind shows Other,
        // as "(K sestře)".
        StationMessage::TCallWait wait;
        wait.Mask = 2;
        wait.Kind = kind;
        wait.Seconds = 42;
        wait.Other = 4;
        // Candidate 105 is called and sits at row 1, so that row carries the reason. Row 2 (106,
        // state 0) keeps its own state name "Čeká".
        const QByteArray waits = QueueStateText(2, -105) + StationMessage::CallWaitState(wait) +
                                 CandidateListText(2, {{104, 8}, {105, state}, {106, 0}});
        // The queue name is sent first, so the display reason can name queue 4 as "K sestře".
        f->ReceiveText(StationMessage::QueueName(4, u"K sestře"_s) + waits);
        QVERIFY(!f->DalsiKn->isEnabled());
        QCOMPARE(f->WaitText(), text);
        QCOMPARE(f->DalsiKn->toolTip(), u"Shift Ctrl D\nDalší čeká: "_s + text);
        QCOMPARE(f->Fronta->topLevelItem(1)->text(TFrameFronta::ColState), text);
        QCOMPARE(f->Fronta->topLevelItem(2)->text(TFrameFronta::ColState), u"Čeká"_s);
        // The whole text is seen: its column takes the room from the reason column.
        QVERIFY2(f->Fronta->columnWidth(TFrameFronta::ColState) >
                     f->Fronta->fontMetrics().horizontalAdvance(text),
                 qPrintable(u"%1 %2 %3"_s.arg(f->Fronta->columnWidth(TFrameFronta::ColState))
                                .arg(f->Fronta->columnWidth(TFrameFronta::ColReason))
                                .arg(f->Fronta->fontMetrics().horizontalAdvance(text))));
        // Forty seconds later the remaining time is 42 − 40 = 2, so "42 s" becomes "2 s".
        now = now.addSecs(40);
        f->RefreshWait();
        QCOMPARE(f->WaitText(), QString(text).replace(u"42"_s, u"2"_s));
        // At 45 seconds the wait has run out. The seconds part is dropped, leaving the text before
        // " – ".
        now = now.addSecs(5);
        f->RefreshWait();
        QCOMPARE(f->WaitText(), QString(text).left(text.indexOf(u" – "_s)));
        // A later state without the reason (a server that does not tell it) clears it.
        f->ReceiveText(QueueStateText(2, -105) + CandidateListText(2, {{105, state}}));
        QCOMPARE(f->WaitText(), QString());
        QCOMPARE(f->DalsiKn->toolTip(), u"Shift Ctrl D"_s);
        QCOMPARE(f->Fronta->topLevelItem(0)->text(TFrameFronta::ColState),
                 TCandidate::StateName(state));
        // A frame that has not seen the queue list names the other queue from its menu.
        if (kind == StationMessage::TCallWait::Display) {
            // This replaces Form and destroys the old frame, so f must be pointed at the new one
            // before it is used again. With two queues, mask 4 takes the default name "Fronta 2"
            // from the menu.
            TFrameFronta* fresh = MakeFrame(2);
            fresh->ReceiveText(waits);
            QCOMPARE(fresh->WaitText(), u"Čeká na volný displej (Fronta 2) – 42 s"_s);
            f = fresh;
        }
        // A reason never stands beside a "Další" that may be pressed.
        f->ReceiveText(QueueStateText(2, 106) + StationMessage::CallWaitState(wait));
        QCOMPARE(f->WaitText(), QString());
        TClock::SetSource({});
    }

    void closedBanners_data() {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("queueOpen");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("canOpen");
        QTest::addColumn<bool>("canClose");
        // The room's state wins: "both closed" expects the same banner and colour as "room
        // closed". Opening is offered only when the room is open and the queue is closed.
        QTest::newRow("all open") << true << true << QString() << QColor() << false << true;
        QTest::newRow("queue closed") << true << false << u"   Fronta je uzavřena"_s
                                      << TFrameFronta::ClosedQueueColour << true << false;
        QTest::newRow("room closed") << false << true << u"  Lobrana je uzavřena"_s
                                     << TFrameFronta::ClosedRoomColour << false << false;
        QTest::newRow("both closed") << false << false << u"  Lobrana je uzavřena"_s
                                     << TFrameFronta::ClosedRoomColour << false << false;
    }
    void closedBanners() {
        QFETCH(bool, canOpen);
        QFETCH(bool, canClose);
        QFETCH(bool, opened);
        QFETCH(bool, queueOpen);
        QFETCH(QString, banner);
        QFETCH(QColor, colour);
        TFrameFronta* f = MakeFrame();
        Form->show();
        Host.Opened = opened;
        // The room state reaches the frame both as host state and as a message ahead of the queue
        // state.
        f->ReceiveText(StationMessage::OpenedState(opened) + QueueStateText(2, 5, 0, queueOpen));
        QCOMPARE(f->QueueClosed->isVisible(), !banner.isEmpty());
        if (!banner.isEmpty())
            QCOMPARE(f->QueueClosed->text(), banner);
        // With no closed state, the frame uses the palette's button colour, while the tab colour
        // stays an invalid QColor.
        QCOMPARE(f->BackgroundColour(),
                 colour.isValid() ? colour : QApplication::palette().color(QPalette::Button));
        QCOMPARE(Form->TabColour(0), colour);
        QCOMPARE(f->ActionOpenQueue->isEnabled(), canOpen);
        QCOMPARE(f->ActionCloseQueue->isEnabled(), canClose);
        // The screenshot file is named after the data tag, with spaces turned into underscores.
        SaveShot(Form.get(), u"formclient_"_s +
                                 QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        // Without the list no banner is shown.
        f->SetDetailed(false);
        QVERIFY(!f->QueueClosed->isVisible());
        QVERIFY(f->ListHeightDelta() < 0);
    }

    void door_data() {
        QTest::addColumn<int>("lock");
        QTest::addColumn<int>("door");
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("text");
        // Lock 1 shows the open button and no text. Lock 2 shows only the unlocked text. An open
        // door (2) overrides the lock and hides the button.
        QTest::newRow("no lock") << 0 << 0 << false << QString();
        QTest::newRow("locked") << 1 << 0 << true << QString();
        QTest::newRow("unlocked") << 2 << 0 << false << u"Zámek odemčen"_s;
        QTest::newRow("door open wins") << 1 << 2 << false << u"Dveře otevřeny"_s;
    }
    void door() {
        QFETCH(int, lock);
        QFETCH(int, door);
        QFETCH(bool, button);
        QFETCH(QString, text);
        TFrameFronta* f = MakeFrame();
        Form->show();
        f->ReceiveText(QueueStateText(2, 5, 0, true, lock, door));
        QCOMPARE(f->OtevritKn->isVisible(), button);
        QCOMPARE(f->StavDveriLb->isVisible(), !text.isEmpty());
        if (!text.isEmpty())
            QCOMPARE(f->StavDveriLb->text(), text);
    }

    void listRowsAndColours() {
        TFrameFronta* f = MakeFrame();
        // Rows are number, state, kind, reason id and note. Kind 3 is expected urgent and kind 2
        // reserved, state 2 called and state 8 finished. Reason 9 is not among the known reasons.
        f->ReceiveText(
            Reasons() +
            CandidateListText(
                2, {{1, 0, 3}, {2, 2, 3}, {3, 8, 1}, {4, 0, 2, 1, u"syn"_s}, {5, 0, 1, 9}}));
        QCOMPARE(f->Fronta->topLevelItemCount(), 5);
        QCOMPARE(f->Fronta->topLevelItem(0)->background(0).color(), TFrameFronta::UrgentRowColour);
        QCOMPARE(f->Fronta->topLevelItem(1)->background(0).color(), TFrameFronta::CalledRowColour);
        QCOMPARE(f->Fronta->topLevelItem(2)->foreground(0).color(),
                 TFrameFronta::FinishedTextColour);
        QCOMPARE(f->Fronta->topLevelItem(3)->background(0).color(),
                 TFrameFronta::ReservedRowColour);
        // The reason column joins the reason name and the note with "/".
        QCOMPARE(f->Fronta->topLevelItem(3)->text(TFrameFronta::ColReason), u"Recept/syn"_s);
        QCOMPARE(f->Fronta->topLevelItem(4)->text(TFrameFronta::ColReason),
                 QString()); // unknown reason
        QCOMPARE(f->Fronta->topLevelItem(2)->text(TFrameFronta::ColState), u"Vyřízen"_s);
        QCOMPARE(f->Fronta->topLevelItem(0)->text(TFrameFronta::ColCalled), u"- - -"_s);
        // A reason with priority 0 is never offered for a manual entry.
        QStringList offered;
        for (QAction* a : f->MenuItemNewCandidate->actions())
            offered << a->text();
        QCOMPARE(offered, QStringList({u"Recept"_s, u"Bolest"_s}));
        // The second offered entry is "Bolest", and triggering it sends exactly the bytes compared
        // below.
        f->MenuItemNewCandidate->actions().at(1)->trigger();
        QCOMPARE(Host.Sent.last(), QByteArray("*pN001"));

        // A list of another queue, a list without its end and malformed bytes leave the rows.
        f->ReceiveText(CandidateListText(4, {{9, 0}}));
        f->ReceiveText(CandidateListText(2, {{9, 0}}, false));
        f->ReceiveText(QByteArray("*pK002\x01*pC002*pR002") + QByteArray(40, '\xff'));
        QCOMPARE(f->Fronta->topLevelItemCount(), 5);
        QCOMPARE(f->Fronta->topLevelItem(0)->text(0), u"1"_s);
    }

    // Every row stays readable, selected or not: the selection keeps the state's colour in a
    // darker shade and the text keeps a contrast to it.
    void selectedRowsStayReadable_data() {
        QTest::addColumn<int>("row");
        QTest::newRow("ordinary") << 0;
        QTest::newRow("reserved") << 1;
        QTest::newRow("urgent") << 2;
        QTest::newRow("called") << 3;
        QTest::newRow("done") << 4;
    }
    void selectedRowsStayReadable() {
        QFETCH(int, row);
        TFrameFronta* f = MakeFrame();
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        // One row per data tag, in the same order: kinds 1, 2 and 3, then states 2 and 8.
        f->ReceiveText(Reasons() +
                       CandidateListText(
                           2, {{101, 0, 1}, {102, 0, 2}, {103, 0, 3}, {104, 2, 1}, {105, 8, 1}}));
        // An invalid QColor marks a row that should show the view's base colour.
        const QColor unselected[] = {QColor(), TFrameFronta::ReservedRowColour,
                                     TFrameFronta::UrgentRowColour, TFrameFronta::CalledRowColour,
                                     QColor()};
        f->SelectRow(row);
        // Focus makes the view paint the selection as active, and processEvents lets it repaint
        // before the grab.
        f->Fronta->setFocus();
        QApplication::processEvents();
        const QImage shot = f->Fronta->viewport()->grab().toImage();
        f->Fronta->grab().save(
            ArtifactPath(u"queue-list-selected-"_s + QString::fromLatin1(QTest::currentDataTag())));
        const QColor white = f->Fronta->palette().color(QPalette::Base);
        for (int r = 0; r < 5; ++r) {
            const QRect rect = f->Fronta->visualItemRect(f->Fronta->topLevelItem(r));
            // The colour most of the row has, and how many pixels stand out from it (the text).
            QHash<QRgb, int> counts;
            // Scans the row's inside, one pixel in from each edge, so grid lines and borders do
            // not count.
            for (int y = rect.top() + 1; y < rect.bottom() - 1; ++y)
                for (int x = rect.left() + 1; x < rect.right() - 1; ++x)
                    ++counts[shot.pixel(x, y)];
            // The background is the most frequent colour. Key 0 starts with count 0 when absent,
            // so any real colour replaces it.
            QRgb background = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(background))
                    background = it.key();
            // Text pixels are those whose grey level differs from the background's by more than
            // 80. At least 30 of them are required.
            int text = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (std::abs(qGray(it.key()) - qGray(background)) > 80)
                    text += it.value();
            const QString where = u"row %1"_s.arg(r);
            QVERIFY2(text > 30, qPrintable(where + u": no readable text"_s));
            const QColor own = unselected[r].isValid() ? unselected[r] : white;
            // Unselected rows keep their own colour. A selected coloured row takes the darker
            // selection shade of that colour. A selected plain row only has to look different from
            // the base.
            if (r != row)
                QCOMPARE(QColor(background).name(), own.name());
            else if (unselected[r].isValid())
                QCOMPARE(QColor(background).name(), TFrameFronta::SelectedRowColour(own).name());
            else
                QVERIFY2(background != own.rgb(), qPrintable(where + u": selection unseen"_s));
        }
    }

    void scrollsToCalledRow() {
        TFrameFronta* f = MakeFrame();
        Form->show();
        QList<TRowSpec> rows;
        // The first ten rows have state 8 and row 10 has state 2. The scroll bar is expected at 8.
        for (int i = 0; i < 40; ++i)
            rows.append({i + 1, i < 10 ? 8 : (i == 10 ? 2 : 0)});
        f->ReceiveText(CandidateListText(2, rows));
        QCOMPARE(f->Fronta->verticalScrollBar()->value(), 8);
        SaveShot(Form.get(), u"formclient_scrolled"_s);
        // Near the end it stops at the last full page.
        rows[10].State = 8;
        rows[38].State = 2;
        f->ReceiveText(CandidateListText(2, rows));
        QCOMPARE(f->Fronta->verticalScrollBar()->value(),
                 f->Fronta->verticalScrollBar()->maximum());
        QVERIFY(f->Fronta->verticalScrollBar()->maximum() < 36);
    }

    void candidateMenu_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("waitCaption");
        // Columns are state, kind, row, the expected enabled state of forward, backwards and done,
        // and the wait submenu caption. Kind 3 blocks forward. The last row blocks backwards.
        // States 7 and 8 block done.
        QTest::newRow("waiting") << 0 << 1 << 0 << true << true << true
                                 << u"Posunout v lobraně zpět"_s;
        QTest::newRow("urgent waiting")
            << 0 << 3 << 0 << false << true << true << u"Posunout v lobraně zpět"_s;
        QTest::newRow("waiting last")
            << 5 << 2 << 1 << true << false << true << u"Posunout v lobraně zpět"_s;
        QTest::newRow("called") << 2 << 1 << 0 << false << true << true
                                << u"Vrátit zpět do lobrany"_s;
        QTest::newRow("not came") << 7 << 1 << 0 << false << true << false
                                  << u"Vrátit zpět do lobrany"_s;
        QTest::newRow("done last")
            << 8 << 1 << 1 << false << false << false << u"Vrátit zpět do lobrany"_s;
    }
    void candidateMenu() {
        QFETCH(int, state);
        QFETCH(int, kind);
        QFETCH(bool, forward);
        QFETCH(bool, backwards);
        QFETCH(bool, done);
        QFETCH(int, row);
        QFETCH(QString, waitCaption);
        TFrameFronta* f = MakeFrame(2);
        QList<TRowSpec> rows{{1, 0}, {2, 0}};
        // Only the tested row gets a number (10 + row), a state and a kind. The other row stays an
        // ordinary waiting candidate.
        rows[row] = {10 + row, state, kind};
        f->ReceiveText(CandidateListText(2, rows));
        QVERIFY(!f->ActionDeleteCandidate->isEnabled());
        QVERIFY(!f->MenuItemChangeQueue->isEnabled());
        f->SelectRow(row);
        QVERIFY(f->ActionDeleteCandidate->isEnabled());
        QVERIFY(f->ActionPropertiesCandidate->isEnabled());
        QVERIFY(f->MenuItemChangeQueue->isEnabled());
        // The wait-again submenu stays disabled even with a row selected.
        QVERIFY(!f->MenuItemWaitAgain->menuAction()->isEnabled());
        QCOMPARE(f->ActionForwardCandidate->isEnabled(), forward);
        QCOMPARE(f->ActionBackwardsCandidate->isEnabled(), backwards);
        QCOMPARE(f->ActionAlreadyDoneCandidate->isEnabled(), done);
        QCOMPARE(f->MenuItemWaitAgain->title(), waitCaption);
        // Its first entry's wording depends on which of the two captions the submenu got.
        QCOMPARE(f->MenuItemWaitAgain->actions().at(0)->text(),
                 waitCaption.startsWith(u"Posunout") ? u"o   5 min."_s : u"na   5 min."_s);
        // A command clears the selection and disables the row actions again.
        f->ActionDeleteCandidate->trigger();
        QCOMPARE(Host.Sent.last(), StationMessage::DeleteCandidate(2, 10 + row));
        QCOMPARE(f->SelectedRow(), -1);
        QVERIFY(!f->ActionDeleteCandidate->isEnabled());
    }

    void commands() {
        TFrameFronta* f = MakeFrame(1);
        // Lock 1 makes the open button available. Two waiting rows give both forward and backwards
        // a target.
        f->ReceiveText(QueueStateText(2, 5, 4, true, 1) + CandidateListText(2, {{21, 0}, {22, 0}}));
        f->DalsiKn->click();
        f->OdmitnoutKn->click();
        f->OtevritKn->click();
        f->SelectRow(0);
        f->ActionForwardCandidate->trigger();
        // Forward cleared the selection, so the row is selected again before backwards.
        f->SelectRow(0);
        f->ActionBackwardsCandidate->trigger();
        f->ActionCloseQueue->trigger();
        QCOMPARE(Host.Sent, QList<QByteArray>({"*pD002", "*pO002", "*pL002", "*pW002021",
                                               "*pB002021", "*pQ002C"}));
        Host.Sent.clear();
        // Deleting asks first; only Yes sends.
        Prompt.Answer = false;
        f->SelectRow(1);
        f->ActionDeleteCandidate->trigger();
        QCOMPARE(Prompt.Asked, QStringList{u"Chcete smazat 22?"_s});
        QVERIFY(Host.Sent.isEmpty());
        Prompt.Answer = true;
        f->ActionDeleteCandidate->trigger();
        QCOMPARE(Host.Sent, QList<QByteArray>{"*pE002022"});
        // With one queue there is no move item at all.
        QVERIFY(!f->PopupMenuForCandidate->actions().contains(f->MenuItemChangeQueue));
    }

    // A broadcast that refills the list while the question is open does not lose the answer:
    // the candidate asked about is deleted, whatever row it is on now.
    void deleteSurvivesARefillDuringTheQuestion() {
        // Calls WhileAsked between asking and answering, the way a broadcast can arrive while a
        // modal question is open.
        struct TRefillingPrompt : TScriptedPrompt {
            std::function<void()> WhileAsked;
            bool Confirm(const QString& text) override {
                WhileAsked();
                return TScriptedPrompt::Confirm(text);
            }
        } prompt;
        Host.Asker = &prompt;
        TFrameFronta* f = MakeFrame(1);
        f->ReceiveText(CandidateListText(2, {{21, 0}, {22, 0}, {23, 0}}));
        // After the refill, 22 is still at row 1, but 21 and 23 are gone. The command must name
        // 22, and the selection must end up cleared.
        prompt.WhileAsked = [f] { f->ReceiveText(CandidateListText(2, {{20, 0}, {22, 0}})); };
        f->SelectRow(1);
        f->ActionDeleteCandidate->trigger();
        QCOMPARE(prompt.Asked, QStringList{u"Chcete smazat 22?"_s});
        QCOMPARE(Host.Sent, QList<QByteArray>{StationMessage::DeleteCandidate(2, 22)});
        QCOMPARE(f->SelectedRow(), -1);
        // The local prompt goes out of scope at the end of this test, so the host is pointed back
        // at the member prompt.
        Host.Asker = &Prompt;
    }

    // The delete question is a message box with Czech buttons; "Ano" deletes.
    void deleteQuestionInCzech() {
        // This prompt shows a real QMessageBox. AnswerModal triggers the delete and hands the open
        // box to the second lambda.
        TMessageBoxPrompt boxes;
        Host.Asker = &boxes;
        TFrameFronta* f = MakeFrame(1);
        f->ReceiveText(CandidateListText(2, {{31, 0}}));
        QStringList buttons;
        QString question;
        // "Ne" goes first and must send nothing. "Ano" then sends the single delete compared after
        // the loop.
        for (const QString& answer : {u"Ne"_s, u"Ano"_s}) {
            buttons.clear();
            f->SelectRow(0);
            QVERIFY(AnswerModal<QMessageBox>([&] { f->ActionDeleteCandidate->trigger(); },
                                             [&](QMessageBox* box) {
                                                 question = box->text();
                                                 for (QAbstractButton* b : box->buttons())
                                                     buttons << b->text();
                                                 for (QAbstractButton* b : box->buttons())
                                                     if (b->text() == answer)
                                                         b->click();
                                             }));
            // The buttons are sorted, so their order in the box does not matter.
            buttons.sort();
            QCOMPARE(buttons, QStringList({u"Ano"_s, u"Ne"_s}));
            QCOMPARE(question, u"Chcete smazat 31?"_s);
        }
        QCOMPARE(Host.Sent, QList<QByteArray>{StationMessage::DeleteCandidate(2, 31)});
        Host.Asker = &Prompt;
    }

    void moveMenu_data() {
        QTest::addColumn<int>("queues");
        QTest::newRow("two") << 2;
        QTest::newRow("three") << 3;
    }
    void moveMenu() {
        QFETCH(int, queues);
        TFrameFronta* f = MakeFrame(queues);
        f->ReceiveText(CandidateListText(2, {{31, 0}}));
        QVERIFY(f->PopupMenuForCandidate->actions().contains(f->MenuItemChangeQueue));
        f->SelectRow(0);
        // With two queues the move is a single action naming the other queue. With three it is a
        // submenu of all three, where the first entry is disabled.
        if (queues == 2) {
            QVERIFY(!f->MenuItemChangeQueue->menu());
            QCOMPARE(f->MenuItemChangeQueue->text(), u"Přesunout do fronty: Fronta 2"_s);
            f->MenuItemChangeQueue->trigger();
            QCOMPARE(Host.Sent.last(), QByteArray("*pC002031Q004"));
        } else {
            QMenu* sub = f->MenuItemChangeQueue->menu();
            QVERIFY(sub);
            QCOMPARE(sub->actions().size(), 3);
            QVERIFY(!sub->actions().at(0)->isEnabled());
            QVERIFY(sub->actions().at(2)->isEnabled());
            QCOMPARE(sub->actions().at(2)->text(), u"Fronta 3"_s);
            sub->actions().at(2)->trigger();
            QCOMPARE(Host.Sent.last(), QByteArray("*pC002031Q008"));
        }
    }

    void moveTargetsUseRealMasks() {
        // After a queue was deleted from the middle, list positions and masks differ: the move
        // goes to the queue the operator chose.
        Host.Entries = {{2, u"A"_s, 1}, {8, u"C"_s, 2}};
        // The form is built by hand rather than through MakeFrame, which would call SetQueues
        // instead of using these entries with masks 2 and 8.
        Form = std::make_unique<TFormClient>(2, &Host);
        Form->AddQueuePages(2, false);
        Form->BuildMoveMenus();
        TFrameFronta* f = Form->FrameFor(2);
        f->ReceiveText(CandidateListText(2, {{5, 0}}));
        f->SelectRow(0);
        f->MenuItemChangeQueue->trigger();
        QCOMPARE(Host.Sent.last(), QByteArray("*pC002005Q008"));
    }

    void formPagesAndState() {
        Host.SetQueues(2);
        // Mask 6 gives two queue pages plus the setup page, three tabs in all. Building them sends
        // one request per queue.
        Form = std::make_unique<TFormClient>(6, &Host);
        Form->AddQueuePages(6, true);
        QCOMPARE(Form->Stranky->count(), 3);
        QCOMPARE(Form->Stranky->tabText(0), u"Fronta 1"_s);
        QCOMPARE(Form->Stranky->tabText(2), u"Nastavení"_s);
        QCOMPARE(Host.Sent, QList<QByteArray>({"*pR002", "*pR004"}));
        Form->PassMessage(StationMessage::QueueName(4, u"Sestra"_s));
        QCOMPARE(Form->Stranky->tabText(1), u"Sestra"_s);
        // Hints name the F-key first with two queues.
        QCOMPARE(Form->FrameFor(2)->DalsiKn->toolTip(),
                 u"prvně Shift Ctrl F1\npotom Shift Ctrl D"_s);

        // The setup page forces the detail mode only while it is shown.
        Form->show();
        // Switching through tab 1 to the setup page records SetupQueue as 4 and checks the detail
        // box. Going back to tab 0 restores the unchecked state.
        Form->CheckBoxPodrobne->setChecked(false);
        QVERIFY(!Form->FrameFor(2)->Fronta->isVisible());
        Form->Stranky->setCurrentIndex(1);
        Form->Stranky->setCurrentIndex(2);
        QCOMPARE(Form->SetupQueue, 4);
        QVERIFY(Form->CheckBoxPodrobne->isChecked());
        QVERIFY(Form->HKFronta->isVisible());
        QCOMPARE(Form->HKFronta->text(), u"F2"_s);
        SaveShot(Form.get(), u"formclient_setup"_s);
        Form->Stranky->setCurrentIndex(0);
        QVERIFY(!Form->CheckBoxPodrobne->isChecked());

        // State is stored per form mask under "\6". "Full" is read with default true, so false
        // must come from the saved value.
        Form->move(120, 80);
        Form->SaveState();
        TRegistry reg(THive::User);
        QVERIFY(reg.OpenKey(RootKeyPath(2) + u"\\6"_s, false));
        QCOMPARE(reg.ReadBool(u"Visible"_s), true);
        QCOMPARE(reg.ReadBool(u"Full"_s, true), false);
        QCOMPARE(reg.ReadInteger(u"Left"_s), Form->pos().x());

        // A second form with the same mask reads back the visibility and detail mode that
        // SaveState wrote.
        auto again = std::make_unique<TFormClient>(6, &Host);
        again->RestoreState();
        QVERIFY(again->isVisible());
        QVERIFY(!again->CheckBoxPodrobne->isChecked());

        // A station that loses its server hides the visible window and shows it again.
        Form->HideAndMark();
        QVERIFY(!Form->isVisible());
        Form->ShowIfMarked();
        QVERIFY(Form->isVisible());
    }

    void oneQueueSetupPage() {
        TFrameFronta* f = MakeFrame(1);
        // With one queue the hint has no F-key step.
        QCOMPARE(f->DalsiKn->toolTip(), u"Shift Ctrl D"_s);
        Form->show();
        Form->Stranky->setCurrentIndex(1);
        QVERIFY(!Form->HKFronta->isVisible());
        // Alt with the Invite key becomes the modifiers of every row.
        QTest::keyClick(Form->Invite, Qt::Key_K, Qt::AltModifier);
        QCOMPARE(Form->Invite->Key(), 75);
        QCOMPARE(Form->HSOtevrit->text(), u"Alt"_s);
        Form->SaveData();
        const THotKeys keys = THotKeys::Read();
        // Shifts 1 is the Alt flag, matching "f12 alt" in keyNames. NotBecome keeps 78, and the
        // host is reloaded once.
        QCOMPARE(keys.Shifts, 1);
        QCOMPARE(keys.Invite, 75);
        QCOMPARE(keys.NotBecome, 78);
        QCOMPARE(Host.Reloads, 1);
    }

    void keyNames_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Flags combine 1 for Alt, 2 for Ctrl and 4 for Shift (6 is Shift Ctrl). Key pad codes
        // without a symbol, such as 108, and unknown codes, such as 250, show their number.
        QTest::newRow("ctrl shift d") << 6 << 68 << u"Shift Ctrl D"_s;
        QTest::newRow("shift alone") << 4 << 16 << u"Shift"_s;
        QTest::newRow("keypad 5") << 0 << 101 << u"Numeric keypad 5"_s;
        QTest::newRow("keypad decimal") << 0 << 110 << u"Numeric keypad ,"_s;
        QTest::newRow("keypad 108") << 0 << 108 << u"Numeric keypad 108"_s;
        QTest::newRow("f12 alt") << 1 << 123 << u"Alt F12"_s;
        QTest::newRow("page up") << 0 << 33 << u"Page Up"_s;
        QTest::newRow("unknown") << 0 << 250 << u"250"_s;
    }
    void keyNames() {
        QFETCH(int, flags);
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(HotKeyNames::Combination(flags, code), text);
    }

    void propertiesDialog() {
        TFrameFronta* f = MakeFrame(1);
        // The photo file is named after the row's last field, so row 77 finds it. Row 78 has no
        // file and must show NoFoto instead.
        QDir().mkpath(ProgramFolder() + u"/Fotky"_s);
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        QVERIFY(photo.save(ProgramFolder() + u"/Fotky/77.jpg"_s, "JPEG"));
        f->ReceiveText(Reasons() +
                       CandidateListText(2, {{41, 0, 1, 1, u"a"_s, 77}, {42, 0, 1, 1, {}, 78}}));

        // Never called: "- - -" throughout; the photo loads; nothing changed, nothing sent.
        TCandidateProperties d;
        d.ShowCandidate(f->RowRecord(0));
        d.SetReasons(f->Reasons(), 1);
        QCOMPARE(d.LOpakovan->text(), u"- - -"_s);
        QCOMPARE(d.LPoprve->text(), u"- - -"_s);
        QCOMPARE(d.LOdbaven->text(), u"- - -"_s);
        QCOMPARE(d.LPriority->text(), u"Běžný"_s);
        QVERIFY(!d.Foto->isHidden());
        QVERIFY(!d.IsChanged());
        // The second reason has priority 3. The dialog must show it as "Naléhavý" in the urgent
        // row colour and count it as a change.
        d.CBDuvody->setCurrentIndex(1);
        QCOMPARE(d.LPriority->text(), u"Naléhavý"_s);
        QCOMPARE(d.LPriority->palette().color(QPalette::Window), TFrameFronta::UrgentRowColour);
        QVERIFY(d.IsChanged());
        TCandidateProperties missing;
        missing.ShowCandidate(f->RowRecord(1));
        QVERIFY(missing.Foto->isHidden());
        QVERIFY(!missing.NoFoto->isHidden());

        // Through the frame: only what changed is sent.
        struct TCase {
            int Reason;
            QString Note;
            bool Accept;
            QList<QByteArray> Sent;
        };
        // Each case starts from reason 1 and note "a". Only the changed field is sent, and a
        // rejected dialog sends nothing even with changes.
        const QList<TCase> cases{
            {1, u"a"_s, true, {}},
            {2, u"a"_s, true, {StationMessage::SetReason(2, 41, 2)}},
            {1, u"b"_s, true, {StationMessage::SetNote(2, 41, u"b"_s)}},
            {2, u"b"_s, false, {}},
        };
        for (const TCase& c : cases) {
            Host.Sent.clear();
            f->SelectRow(0);
            // AnswerModal returns whether a dialog of the type appeared at all.
            const bool answered = AnswerModal<TCandidateProperties>(
                [&] { f->ShowProperties(); },
                [&](TCandidateProperties* dialog) {
                    dialog->CBDuvody->setCurrentIndex(dialog->CBDuvody->findData(c.Reason));
                    dialog->EPoznamka->setText(c.Note);
                    c.Accept ? dialog->accept() : dialog->reject();
                });
            QVERIFY(answered);
            QCOMPARE(Host.Sent, c.Sent);
        }
        // Without a selected row no dialog opens.
        f->SelectRow(-1);
        // A selection of -1 means no row, so no dialog may appear.
        QVERIFY(!AnswerModal<TCandidateProperties>(
            [&] { f->ShowProperties(); }, [](TCandidateProperties* dialog) { dialog->accept(); }));
    }
};

// Creates the application object and runs every private slot. The moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TstFrameFronta)
#include "tst_framefronta.moc"
