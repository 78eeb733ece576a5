#include "operator/formmainlobrana.h"

#include "engine/helpers.h"
#include "engine/stationmessage.h"
#include "operator/formprinterstatus.h"
#include "operator/frameclientalert.h"
#include "operator/printerframe.h"

#include <QLabel>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

// The status windows: the print boxes' printer and paper states with the manual's topic for the
// worst of them, and the queues' warnings.

TFrameClientAlert* TFormMainLobrana::PaperAlert(bool out) const {
    // The paper rows hold the same settings in every settings window.
    TFormClient* settings = FindQueueSettings(-1);
    if (!settings)
        return nullptr;
    return out ? settings->AlertPaperOut : settings->AlertPaperLow;
}

void TFormMainLobrana::SetPrinterState(int b, quint8 state) {
    if (b < 0 || b >= MaxUnits)
        return;
    TPrintBoxState& box = Boxes[size_t(b)];
    if (box.Printer == state && box.Known)
        return;
    box.Known = true;
    const quint8 old = box.Printer;
    box.Printer = state;
    const bool visible = PrinterWindow && PrinterWindow->isVisible();
    if (visible || state >= StationMessage::PrinterTestTicket ||
        (state == StationMessage::PrinterReady && box.PaperLowPending &&
         old == StationMessage::PrinterPrinting)) {
        if (box.PaperLowPending) {
            // The paper ran low while a ticket was printing: now that it stopped, say so once.
            box.PaperLowPending = false;
            TFrameClientAlert* row = PaperAlert(false);
            if (row)
                row->PlayWarning();
            // The row's "Zobrazit" decides about the paper warning only: an open window still
            // follows the state, and a printer fault is still shown.
            if (!row || row->Shown() || visible || state >= StationMessage::PrinterTestTicket)
                ZobrazPrinterExecute(false);
        } else {
            ZobrazPrinterExecute(false);
        }
    }
    // A test ticket ended with enough paper: a window that opened by itself goes away.
    if (visible && box.Paper == StationMessage::PaperEnough && PrinterWindow &&
        PrinterWindow->SelfOpened && old == StationMessage::PrinterTestTicket &&
        state == StationMessage::PrinterReady)
        SkryjPrinter();
}

void TFormMainLobrana::SetPaperState(int b, quint8 state) {
    if (b < 0 || b >= MaxUnits)
        return;
    TPrintBoxState& box = Boxes[size_t(b)];
    if (box.Paper == state && box.Known)
        return;
    box.Known = true;
    box.Paper = state;
    if (state == StationMessage::PaperOut)
        if (TFrameClientAlert* row = PaperAlert(true))
            row->PlayWarning();
    // Running low while printing: the warning waits until the printer stops; otherwise it is
    // given now, shown when its row's "Zobrazit" is checked.
    bool paperLowShown = false;
    if (state == StationMessage::PaperLow && box.Printer == StationMessage::PrinterPrinting) {
        box.PaperLowPending = true;
    } else if (state == StationMessage::PaperLow) {
        TFrameClientAlert* row = PaperAlert(false);
        if (row)
            row->PlayWarning();
        paperLowShown = !row || row->Shown();
    }
    if ((PrinterWindow && PrinterWindow->isVisible()) || state == StationMessage::PaperOut ||
        paperLowShown)
        ZobrazPrinterExecute(false);
}

namespace {

// The manual's topic for a print box's paper or printer state, and whether it is serious
// enough that a lesser one may not replace it; an empty name for none.
struct TTopic {
    QString Name;
    bool Hold = false;
};

TTopic PaperTopic(quint8 paper) {
    if (paper == StationMessage::PaperLow)
        return {u"Obstarejte si další roli papíru"_s, false};
    if (paper == StationMessage::PaperOut)
        return {u"Vložení nového papíru"_s, true};
    return {};
}

TTopic PrinterTopic(quint8 printer) {
    switch (printer) {
    case StationMessage::PrinterUnavailable:
        return {u"Tiskárna je nedostupná"_s, true};
    case StationMessage::PrinterOverheated:
        return {u"Tiskárna je přehřátá"_s, true};
    case StationMessage::PrinterCutterJammed:
        return {u"Ořezávač papíru se zasekl"_s, false};
    case StationMessage::PrinterHeadUp:
        return {u"Hlava tiskárny je zvednutá"_s, true};
    case StationMessage::PrinterBoxLost: // the box is not connected: its printer is out of reach
                                         // until it answers again
        return {u"Tiskárna je nedostupná"_s, false};
    default:
        return {};
    }
}

} // namespace

void TFormMainLobrana::ZobrazPrinterExecute(bool fromMenu) {
    IManualTopics& manual = *Manual();
    ManualUsed = true;
    const bool manualWasVisible = manual.IsShown();

    bool selfOpened = !fromMenu;
    std::optional<QPoint> at;
    if (PrinterWindow) {
        // The new window keeps the old one's bottom edge.
        const QRect old = PrinterWindow->frameGeometry();
        at = QPoint(old.left(),
                    old.top() + (PrinterWindow->FrameCount() - 1) * TPrinterFrame::FrameHeight);
        selfOpened = selfOpened && PrinterWindow->SelfOpened;
        PrinterWindow.reset();
    }
    auto window = std::make_unique<TFormPrinterStatus>();
    connect(window.get(), &TFormPrinterStatus::FrameClicked, this,
            &TFormMainLobrana::StatusFrameClicked);
    window->SelfOpened = selfOpened;
    if (!at) {
        const QRect desk = DesktopArea();
        const QSize size = window->frameGeometry().size();
        at = QPoint(CenteredStartIn(desk.left(), desk.width(), size.width()),
                    desk.top() + qMax(0, (desk.height() - 2 * size.height()) / 2));
    }
    window->move(*at);

    bool paperProblem = false;
    bool printerProblem = false;
    bool testing = false;
    int used = 0;
    for (int b = 0; b < MaxUnits; ++b) {
        const TPrintBoxState& box = Boxes[size_t(b)];
        if (!box.Known)
            continue;
        TPrinterFrame* frame = used == 0 ? window->Printer : window->AddFrame(b);
        frame->Tag = b;
        ++used;
        frame->ShowPrinterState(box.Printer);
        frame->ShowPaperState(box.Paper);
        frame->ShowName(box.Name);
        paperProblem = paperProblem || box.Paper == StationMessage::PaperLow ||
                       box.Paper == StationMessage::PaperOut;
        printerProblem = printerProblem || (box.Printer >= StationMessage::PrinterTestTicket &&
                                            box.Printer <= StationMessage::PrinterBoxLost);
        testing = testing || box.Printer == StationMessage::PrinterTestTicket;
        // While a serious topic is on show, a lesser one does not replace it.
        for (const TTopic& topic : {PaperTopic(box.Paper), PrinterTopic(box.Printer)})
            if (!topic.Name.isEmpty() && !manual.HoldTopic()) {
                OpenManualTopic(topic.Name);
                manual.SetHoldTopic(topic.Hold);
            }
    }
    // A test ticket follows a repaired fault.
    if (manual.HoldTopic() && testing)
        manual.SetHoldTopic(false);
    const bool closeManual = !manual.HoldTopic() && !paperProblem && !printerProblem;
    if (closeManual)
        OpenManualTopic({});
    if (used == 1)
        window->Printer->ShowName({});
    PrinterWindow = std::move(window);
    PrinterMarked = false;
    PrinterWindow->show();
    KeepStandInFree(PrinterWindow.get());
    if (!closeManual && !manualWasVisible) {
        // Beside the status window (its frame is known once shown), bottom edges level.
        const QRect status = PrinterWindow->frameGeometry();
        const QRect own = manual.FrameRect();
        manual.MoveFrameTo(QPoint(qMax(0, status.left() - own.width()),
                                  qMax(0, status.top() + status.height() - own.height())));
    }
}

void TFormMainLobrana::SkryjPrinter() {
    if (PrinterWindow)
        PrinterWindow->hide();
}

void TFormMainLobrana::QueueWarningRecord(int queue, quint8 kind, const QString& text) {
    if (queue < 0 || queue >= MaxUnits)
        return;
    TFormClient* settings = FindQueueSettings(1 << queue);
    if (!settings)
        return;
    if (kind == StationMessage::QueueWriteFailed) {
        WriteWarnings[size_t(queue)] = text;
        ZobrazQueuesExecute();
        return;
    }
    if (kind == StationMessage::AlertOver) {
        Warnings[size_t(queue)] = 0;
        ZobrazQueuesExecute();
        return;
    }
    if (kind > StationMessage::AlertTimeOverFull)
        return;
    TFrameClientAlert* rows[] = {settings->AlertNewIntoEmpty, settings->AlertNewUrgent,
                                 settings->AlertTimeOverFull};
    TFrameClientAlert* row = rows[kind - 1];
    row->PlayWarning();
    if (row->Shown()) {
        Warnings[size_t(queue)] = kind;
        ZobrazQueuesExecute();
    }
}

void TFormMainLobrana::ZobrazQueuesExecute() {
    std::optional<QPoint> at;
    if (QueuesWindow) {
        at = QueuesWindow->pos();
        QueuesWindow.reset();
    }
    QueuesMarked = false;
    if (std::all_of(Warnings.cbegin(), Warnings.cend(), [](quint8 w) { return w == 0; }) &&
        std::all_of(WriteWarnings.cbegin(), WriteWarnings.cend(),
                    [](const QString& w) { return w.isEmpty(); }))
        return;
    auto window = std::make_unique<TFormPrinterStatus>();
    window->SetMode(1);
    connect(window.get(), &TFormPrinterStatus::ClosedByUser, this,
            &TFormMainLobrana::CloseQueuesStatus);
    // A click on a queue's entry shows that queue's operator window.
    connect(window.get(), &TFormPrinterStatus::FrameClicked, this, [this](TPrinterFrame* frame) {
        if (frame && frame->Tag > 0 && frame->Tag < MaxUnits)
            ShowQueue(1 << frame->Tag);
    });
    if (!at) {
        const QRect desk = DesktopArea();
        at = QPoint(CenteredStartIn(desk.left(), desk.width(), window->frameGeometry().width()),
                    desk.top() + desk.height() / 2);
    }
    window->move(*at);
    int used = 0;
    for (int q = 0; q < MaxUnits; ++q) {
        const quint8 warning = Warnings[size_t(q)];
        const QString& writeWarning = WriteWarnings[size_t(q)];
        if (warning == 0 && writeWarning.isEmpty())
            continue;
        TPrinterFrame* frame = used == 0 ? window->Printer : window->AddFrame(q);
        frame->Tag = q;
        ++used;
        frame->ShowQueueWarning(warning);
        if (!writeWarning.isEmpty()) {
            // A file that cannot be written outweighs the other warnings: the fault's look.
            frame->ShowPrinterState(StationMessage::PrinterUnavailable);
            frame->LabelPaperRoll->setText(writeWarning);
        }
        // A queue that a later list no longer holds is named by its number.
        QString name = QString::number(q);
        for (const TQueueEntry& e : Queues)
            if (e.Mask == 1 << q)
                name = e.Name;
        frame->ShowName(name);
    }
    QueuesWindow = std::move(window);
    QueuesWindow->show();
    KeepStandInFree(QueuesWindow.get());
}

void TFormMainLobrana::CloseQueuesStatus() {
    Warnings = {};
    WriteWarnings = {};
}
