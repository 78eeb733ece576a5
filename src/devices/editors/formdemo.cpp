/*
 * Shows one demo panel for a print box and its display. It mirrors rows 0 and 1 of the first print
 * box's display with hardware number 1, shows four buttons with their names and lamps, passes
 * clicks to the buttons engine, plays the beeps, and prints every ticket delivered to the print
 * boxes on a desk printer or file. It wraps the ticket printer's Deliver callback, calling the
 * previous one first and putting it back when the panel goes. Tickets that come before a printer
 * is chosen wait and are printed after the print dialog.
 */
#include "devices/editors/formdemo.h"

#include "audio/soundcard.h"
#include "audio/wavplayer.h"
#include "devices/deviceviews.h"
#include "devices/displaynode.h"
#include "devices/printboxnode.h"
#include "engine/buttonsnode.h"
#include "engine/engineports.h"
#include "engine/helpers.h"
#include "engine/setuptree.h"
#include "tickets/ticketprinter.h"
#include "tickets/ticketrender.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A QPointer clears itself when the panel is deleted, including by WA_DeleteOnClose, so Instance
// and Toggle see no panel once it has closed.
QPointer<TFormDemo> OpenPanel;

// The print head's width: 576 dots at 8 dots a millimetre.
constexpr double TicketWidthMm = 72.0;

// The minimum width is that of "888", so one- and two-digit numbers keep the width of three
// digits.
QLabel* RowLabel(int pixelSize, QWidget* parent) {
    auto* label = new QLabel(u"888"_s, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(u"color: #ff0000; background: transparent"_s);
    // The numbers stay right-aligned to the same edge.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(u"888"_s) + 4);
    return label;
}

} // namespace

TFormDemo* TFormDemo::Instance() {
    return OpenPanel.data();
}

void TFormDemo::Toggle(TSetupTree* tree) {
    // A second toggle closes the open panel instead of making another.
    if (OpenPanel) {
        delete OpenPanel.data();
        return;
    }
    if (!tree)
        return;
    auto* panel = new TFormDemo(tree);
    panel->show();
}

TFormDemo::TFormDemo(TSetupTree* tree) : QWidget(nullptr), Tree(tree) {
    // Set first, so Instance finds the panel while it is still being built.
    OpenPanel = this;
    setObjectName(u"FormDemo"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Demonstrace displeje, tlačítek i tisku"_s);
    // Inside the desk's free area, so that a panel at its top edge leaves the title bar visible.
    move(screen()->availableGeometry().topLeft() + QPoint(3, 3));
    Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    Printer->setDocName(u"Lístek"_s);
    // The system's printer when there is one; otherwise the print dialog asks at the first
    // ticket.
    const QString systemPrinter = QPrinterInfo::defaultPrinterName();
    if (!systemPrinter.isEmpty())
        Printer->setPrinterName(systemPrinter);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Display = new QWidget(this);
    Display->setObjectName(u"Display"_s);
    Display->setAttribute(Qt::WA_StyledBackground);
    Display->setStyleSheet(u"#Display { background: black }"_s);
    Display->setMinimumSize(217, 201);
    auto* displayLayout = new QVBoxLayout(Display);
    LabelDisplej = new QLabel(u"Displej"_s, Display);
    LabelDisplej->setStyleSheet(u"color: white; font-weight: bold; background: transparent"_s);
    Row0 = RowLabel(96, Display);
    Row0->setObjectName(u"Row0"_s);
    Row1 = RowLabel(48, Display);
    Row1->setObjectName(u"Row1"_s);
    displayLayout->addWidget(LabelDisplej);
    displayLayout->addWidget(Row0);
    displayLayout->addWidget(Row1);
    top->addWidget(Display);
    auto* captions = new QVBoxLayout;
    LabelRow0 = new QLabel(u"Vstoupí"_s, this);
    LabelRow0->setStyleSheet(u"color: #008000; font-weight: bold"_s);
    LabelRow1 = new QLabel(u"Připraví se"_s, this);
    LabelRow1->setStyleSheet(u"color: #ff6600; font-weight: bold"_s);
    captions->addStretch(2);
    captions->addWidget(LabelRow0);
    captions->addStretch(2);
    captions->addWidget(LabelRow1);
    captions->addStretch(1);
    top->addLayout(captions);
    top->addStretch(1);
    layout->addLayout(top);

    Box = new QWidget(this);
    Box->setObjectName(u"Box"_s);
    Box->setAttribute(Qt::WA_StyledBackground);
    Box->setStyleSheet(u"#Box { background: black }"_s);
    auto* boxLayout = new QGridLayout(Box);
    boxLayout->setHorizontalSpacing(13);
    // One column for each button: its name, the button and its lamp. Each click passes its own
    // index.
    for (int i = 0; i < 4; ++i) {
        Labels[i] = new QLabel(Box);
        Labels[i]->setObjectName(u"Label%1"_s.arg(i));
        Labels[i]->setStyleSheet(u"color: white; font-weight: bold; background: black"_s);
        Labels[i]->setAlignment(Qt::AlignCenter);
        Buttons[i] = new QPushButton(Box);
        Buttons[i]->setObjectName(u"Button%1"_s.arg(i));
        Buttons[i]->setMinimumSize(75, 57);
        Leds[i] = new QFrame(Box);
        Leds[i]->setObjectName(u"Led%1"_s.arg(i));
        Leds[i]->setFixedSize(19, 19);
        Leds[i]->setFrameShape(QFrame::Panel);
        Leds[i]->setFrameShadow(QFrame::Sunken);
        boxLayout->addWidget(Labels[i], 0, i);
        boxLayout->addWidget(Buttons[i], 1, i);
        boxLayout->addWidget(Leds[i], 2, i, Qt::AlignHCenter);
        connect(Buttons[i], &QPushButton::clicked, this, [this, i] { ButtonClick(i); });
    }
    LabelPrinters = new QLabel(u"Tiskárna:"_s, Box);
    LabelPrinters->setStyleSheet(u"color: white; background: black"_s);
    PrinterName = new QLabel(Box);
    PrinterName->setObjectName(u"PrinterName"_s);
    PrinterName->setStyleSheet(u"color: white; background: black"_s);
    QFont bold = PrinterName->font();
    bold.setBold(true);
    PrinterName->setFont(bold);
    // A long file name is cut here rather than widening the panel; its tip holds it whole.
    PrinterName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Wide enough for the longest fixed text ShowPrinter writes.
    PrinterName->setMinimumWidth(PrinterName->fontMetrics().horizontalAdvance(u"nevybrána"_s));
    PrintSetup = new QPushButton(u"Vybrat…"_s, Box);
    PrintSetup->setObjectName(u"PrintSetup"_s);
    connect(PrintSetup, &QPushButton::clicked, this, &TFormDemo::ChoosePrinter);
    auto* printers = new QHBoxLayout;
    printers->addWidget(LabelPrinters);
    printers->addSpacing(6);
    printers->addWidget(PrinterName, 1);
    printers->addWidget(PrintSetup);
    ShowPrinter();
    boxLayout->addLayout(printers, 3, 0, 1, 4);
    layout->addWidget(Box);

    // Every ticket sent to a print box is printed here too.
    Tickets = Tree ? dynamic_cast<TTicketPrinter*>(&Tree->Ports().Tickets()) : nullptr;
    // Without a TTicketPrinter behind the tickets port, the panel prints nothing.
    if (Tickets) {
        PreviousDeliver = Tickets->Deliver;
        Tickets->Deliver = [this, previous = PreviousDeliver](TSetupNode* box,
                                                              const TPrintJob& job) {
            // The box still gets the ticket first; the panel prints its own copy after.
            if (previous)
                previous(box, job);
            PrintTicket(job);
        };
    }
    TDeviceViews& views = TDeviceViews::Instance();
    connect(&views, &TDeviceViews::RowShown, this, &TFormDemo::ShowRow);
    connect(&views, &TDeviceViews::ConfigurationStarted, this, &TFormDemo::RefreshButtons);
    connect(&views, &TDeviceViews::Beeped, this, [this](TPrintBoxNode*, bool ok) {
        DemoBeep(ok ? u"DemoBeepOk.wav"_s : u"DemoBeepError.wav"_s);
    });
    // The panel goes with the tree it shows.
    connect(tree, &QObject::destroyed, this, [this] { delete this; });

    // Rows already showing something appear at once, not only after their next change.
    if (TDisplayNode* display = DemoDisplay())
        for (TRowNode* row : display->Rows())
            ShowRow(row);
    RefreshButtons();
}

TFormDemo::~TFormDemo() {
    // An open print dialog goes before the printer it edits.
    delete Dialog.data();
    if (Tickets)
        Tickets->Deliver = PreviousDeliver;
}

TPrintBoxNode* TFormDemo::FirstBox() const {
    auto* boxes = Tree ? dynamic_cast<TPrintBoxesNode*>(Tree->PrintBoxesNode) : nullptr;
    // value(0) gives null when the tree has no print box.
    return boxes ? boxes->PrintBoxes().value(0) : nullptr;
}

TDisplayNode* TFormDemo::DemoDisplay() const {
    TPrintBoxNode* box = FirstBox();
    if (!box || !box->Displays)
        return nullptr;
    for (TDisplayNode* display : box->Displays->Displays())
        if (display->HWNumber == 1)
            return display;
    return nullptr;
}

void TFormDemo::RefreshButtons() {
    TButtonsNode* buttons = Tree ? Tree->ButtonsNode : nullptr;
    // A set bit means a dark lamp. With no buttons node, all four go dark and their names blank.
    const quint8 inactive = buttons ? buttons->InactiveMask() : 0xFF;
    for (int i = 0; i < 4; ++i) {
        Labels[i]->setText(buttons ? buttons->ButtonNameAt(i) : QString());
        const bool lit = !(inactive & (1 << i));
        // The property is what LampLit reads; the style sheet only colours the lamp.
        Leds[i]->setProperty("lit", lit);
        Leds[i]->setStyleSheet(lit ? u"background: #ff0000"_s : u"background: black"_s);
    }
}

bool TFormDemo::LampLit(int i) const {
    return i >= 0 && i < 4 && Leds[i]->property("lit").toBool();
}

void TFormDemo::ShowRow(TRowNode* row) {
    if (!row || row->Display() != DemoDisplay())
        return;
    if (row->Row == 0)
        Row0->setText(row->ScreenText());
    else if (row->Row == 1)
        Row1->setText(row->ScreenText());
}

void TFormDemo::ButtonClick(int i) {
    // A press on a dark lamp beeps the error here, but is still handed to the engine, which
    // decides for itself.
    if (!LampLit(i))
        DemoBeep(u"DemoBeepError.wav"_s);
    TPrintBoxNode* box = FirstBox();
    if (box && Tree && Tree->ButtonsNode)
        Tree->ButtonsNode->PressButton(i, box);
}

void TFormDemo::DemoBeep(const QString& fileName) {
    // Recorded even when there is no sound card to play it on.
    LastBeep = fileName;
    const QList<TSoundCard> cards = SoundCards::List();
    if (cards.isEmpty())
        return;
    // A new beep cuts the one before short.
    Player = std::make_unique<TWavPlayer>();
    // Drained only when playback started.
    if (Player->Play(AbsoluteFromProgram(u"Zvuky/"_s + fileName), cards.first(), 1.0, 1.0))
        Player->Drain();
}

bool TFormDemo::HasPrinter() const {
    // An output file counts as a printer.
    return !Printer->outputFileName().isEmpty() || !Printer->printerName().isEmpty();
}

void TFormDemo::ShowPrinter() {
    const QString file = Printer->outputFileName();
    if (!file.isEmpty()) {
        PrinterName->setText(u"soubor "_s + QFileInfo(file).fileName());
        PrinterName->setToolTip(QDir::toNativeSeparators(file));
    } else if (!Printer->printerName().isEmpty()) {
        PrinterName->setText(Printer->printerName());
        PrinterName->setToolTip({});
    } else {
        PrinterName->setText(u"nevybrána"_s);
        PrinterName->setToolTip(u"Lístky se vytisknou, až vyberete tiskárnu nebo soubor."_s);
    }
}

void TFormDemo::ChoosePrinter() {
    // exec runs a nested event loop, so new tickets can arrive while the dialog is open; this flag
    // keeps a second dialog from opening and makes PrintTicket queue them.
    if (Choosing)
        return;
    Choosing = true;
    // The panel may go while the dialog is open (the program ends): then nothing is left to do.
    QPointer<TFormDemo> alive(this);
    Dialog = new QPrintDialog(Printer.get(), this);
    Dialog->setWindowTitle(u"Tisk lístků ukázky"_s);
    Dialog->setOptions(QAbstractPrintDialog::PrintToFile);
    const bool accepted = Dialog->exec() == QDialog::Accepted;
    if (!alive)
        return;
    delete Dialog.data();
    const bool chosen = accepted && HasPrinter();
    Choosing = false;
    ShowPrinter();
    // The waiting tickets are taken before printing. They print only when the dialog was accepted
    // with a printer or file; otherwise they are dropped.
    const QList<QImage> waiting = std::exchange(Waiting, {});
    // After a cancel, later tickets no longer open the dialog.
    AskAtTicket = chosen;
    if (!chosen) {
        if (!waiting.isEmpty())
            qInfo("Lobrana: the demo prints %lld ticket(s) nowhere: no printer was chosen",
                  qlonglong(waiting.size()));
        return;
    }
    for (const QImage& ticket : waiting)
        PrintImage(ticket);
}

bool TFormDemo::PrintTicket(const TPrintJob& job) {
    QString error;
    const QImage ticket = DecodePrintData(job.Data, &error);
    if (ticket.isNull()) {
        qWarning("Lobrana: the demo cannot print a ticket: %s", qPrintable(error));
        return false;
    }
    // The first waiting ticket schedules the dialog; later ones only join the queue.
    if (Choosing || (!HasPrinter() && AskAtTicket)) {
        // Asked after the press has been handled, never inside it; once for all that wait.
        if (Waiting.isEmpty() && !Choosing)
            QTimer::singleShot(0, this, &TFormDemo::ChoosePrinter);
        Waiting.append(ticket);
        return false;
    }
    // Without a printer, and with no more asking, the ticket is dropped.
    if (!HasPrinter())
        return false;
    return PrintImage(ticket);
}

bool TFormDemo::PrintImage(const QImage& ticket) {
    QPainter painter;
    if (!painter.begin(Printer.get())) {
        qWarning("Lobrana: the demo's printer %s refused the ticket",
                 qPrintable(PrinterName->text()));
        return false;
    }
    const double dotsPerMm = Printer->resolution() / 25.4;
    // The image is scaled to the ticket's width and keeps its aspect ratio. At 1200 dpi, 1200 /
    // 25.4 ≈ 47.24 dots a millimetre gives 3401 dots across, and a 576 × 800 ticket comes out 4723
    // dots tall.
    const int width = int(TicketWidthMm * dotsPerMm);
    const int height = int(double(ticket.height()) / ticket.width() * width);
    painter.drawImage(QRect(0, 0, width, height), ticket);
    return painter.end();
}
