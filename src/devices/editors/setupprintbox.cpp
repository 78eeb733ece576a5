/*
 * Edits a print box's serial link and ticket options, shows its printer state and searches for its
 * port. The constructor builds the port and speed choices, the search button and its label, two
 * checkboxes, the printer label and the demo button. It then follows three signals for this page's
 * node: a box tick advances a running search, a printer change repaints the printer label, and a
 * link change updates the buttons. A search walks the port list from the top. It saves each port
 * through SavePage and waits SearchTicks ticks for a connection, and ConnectChanged ends it once
 * the box connects.
 */
#include "devices/editors/setupprintbox.h"

#include "bus/serialport.h"
#include "devices/deviceviews.h"
#include "devices/editors/formdemo.h"
#include "devices/printboxnode.h"
#include "engine/editors/setupbutton.h"
#include "engine/userprompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace lobrana::devices;

// Roots under which ListSerialPorts looks for ports; they are not const, so they can point
// elsewhere before FillPorts runs.
QString TSetupPrintBox::DevRoot = u"/dev"_s;
QString TSetupPrintBox::SysRoot = u"/sys"_s;

namespace {

// Colour of the blinking search label.
constexpr auto Orange = "#ff6600";

} // namespace

TSetupPrintBox::TSetupPrintBox(QWidget* parent) : TSetupCommunicationStatus(parent) {
    auto* form = new QFormLayout;
    ComPort = new QComboBox(Body);
    ComPort->setObjectName(u"ComPort"_s);
    // A path of its own (a simulator's link, a port the list does not know) may be typed.
    ComPort->setEditable(true);
    ComPort->setInsertPolicy(QComboBox::NoInsert);
    ComPort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComPort->setMinimumContentsLength(18);
    ComSpeed = new QComboBox(Body);
    ComSpeed->setObjectName(u"ComSpeed"_s);
    for (int i = 0; i < kBaudRateCount; ++i)
        ComSpeed->addItem(BaudRateName(TcmBaudrate(i)).mid(2));
    ComSpeed->setCurrentIndex(int(TcmBaudrate::br56000));
    form->addRow(new QLabel(u"Port:"_s, Body), ComPort);
    form->addRow(new QLabel(u"Rychlost:"_s, Body), ComSpeed);
    Controls->addLayout(form);

    FindPort = new QPushButton(u"Najdi port"_s, Body);
    FindPort->setObjectName(u"FindPort"_s);
    FindPort->hide();
    LFindPort = new QLabel(u"Hledám port..."_s, Body);
    LFindPort->setObjectName(u"LFindPort"_s);
    QFont bold = LFindPort->font();
    bold.setBold(true);
    LFindPort->setFont(bold);
    LFindPort->hide();
    auto* search = new QHBoxLayout;
    search->addWidget(FindPort);
    search->addWidget(LFindPort);
    search->addStretch(1);
    Controls->addLayout(search);

    PrintTicket = new QCheckBox(u"Tisk lístků"_s, Body);
    PrintTicket->setObjectName(u"PrintTicket"_s);
    PrintTicket->setChecked(true);
    BlinkOnStop = new QCheckBox(u"Stop blikání"_s, Body);
    BlinkOnStop->setObjectName(u"BlinkOnStop"_s);
    BlinkOnStop->setChecked(true);
    Controls->addWidget(PrintTicket);
    Controls->addWidget(BlinkOnStop);

    auto* printerBox = new QGroupBox(u"Tiskárna"_s, Body);
    auto* printerLayout = new QVBoxLayout(printerBox);
    Printer = new QLabel(printerBox);
    Printer->setObjectName(u"Printer"_s);
    printerLayout->addWidget(Printer);
    Controls->addWidget(printerBox);

    Demo = new QPushButton(u"Demo"_s, Body);
    Demo->setObjectName(u"Demo"_s);
    auto* demoRow = new QHBoxLayout;
    demoRow->addWidget(Demo);
    demoRow->addStretch(1);
    Controls->addLayout(demoRow);
    Controls->addStretch(1);

    VerzeSW->clear();
    FillPorts();
    ShowPrinter();

    connect(FindPort, &QPushButton::clicked, this, &TSetupPrintBox::FindPortClick);
    connect(Demo, &QPushButton::clicked, this, &TSetupPrintBox::DemoClick);
    TDeviceViews& views = TDeviceViews::Instance();
    // Ticks of other boxes are ignored; each tick of this box drives BoxTick.
    connect(&views, &TDeviceViews::PrintBoxTicked, this, [this](TPrintBoxNode* box) {
        if (box && box == Box())
            BoxTick();
    });
    connect(&views, &TDeviceViews::PrinterChanged, this, [this](TPrintBoxNode* box) {
        if (box && box == Box())
            ShowPrinter();
    });
    connect(&TLinkViews::Instance(), &TLinkViews::LinkChanged, this, [this](TLinkNode* node) {
        if (node && node == Node)
            ConnectChanged();
    });
}

TPrintBoxNode* TSetupPrintBox::Box() const {
    return dynamic_cast<TPrintBoxNode*>(Node);
}

void TSetupPrintBox::FillPorts() {
    QStringList ports;
    ListSerialPorts(ports, true, DevRoot, SysRoot);
    ComPort->clear();
    ComPort->addItems(ports);
    if (!ports.isEmpty())
        ComPort->setCurrentIndex(0);
}

void TSetupPrintBox::SelectPort(const QString& path) {
    // A stored port the list does not offer is shown as it is, so that saving keeps it.
    int index = ComPort->findText(path);
    if (index < 0) {
        // A path the list lacks goes to the top and is selected.
        ComPort->insertItem(0, path);
        index = 0;
    }
    ComPort->setCurrentIndex(index);
}

void TSetupPrintBox::LoadValues(TRegistry& key) {
    TSetupCommunicationStatus::LoadValues(key);
    // A stored port number is shown as the path it stands for.
    const QString port = TPrintBoxNode::PortNameOf(key);
    if (!port.isEmpty())
        SelectPort(port.startsWith(u'/') ? port : NormalizePortName(port));
    // The speed the box runs at: a missing or unknown value is 57600.
    ComSpeed->setCurrentIndex(int(TPrintBoxNode::SpeedOf(key)));
    PrintTicket->setChecked(key.ReadBool(u"PrintTicket"_s, true));
    BlinkOnStop->setChecked(key.ReadBool(u"BlinkOnStop"_s, true));
    ConnectChanged();
}

void TSetupPrintBox::SaveValues(TRegistry& key) {
    // Text typed into the editable combo counts too, trimmed.
    const QString port = ComPort->currentText().trimmed();
    const bool saved = WriteInBatch(key, [&] {
        WriteName(key);
        // Without any port the stored one stays.
        if (!port.isEmpty())
            key.WriteString(u"ComDevice"_s, port);
        // The index is turned back into a baud rate, so the key holds the speed, not the combo
        // position.
        key.WriteInteger(u"ComSpeed"_s, BaudRateSpeed(TcmBaudrate(ComSpeed->currentIndex())));
        key.WriteBool(u"PrintTicket"_s, PrintTicket->isChecked());
        key.WriteBool(u"BlinkOnStop"_s, BlinkOnStop->isChecked());
    });
    if (saved && Node)
        Node->Load(key);
}

void TSetupPrintBox::SavePage() {
    TRegistry key;
    // Gives up without a node, with invalid values, or when the node's key cannot be opened.
    if (!Node || !CheckValues() || !Node->OpenKey(key))
        return;
    // Reset here, so that only a failure in this save stops the rename.
    SaveFailed = false;
    SaveValues(key);
    if (!SaveFailed)
        Node->Rename(EditedName());
}

void TSetupPrintBox::FindPortClick() {
    // With no ports there is nothing to try, and the button stays as it is.
    if (ComPort->count() == 0)
        return;
    PortSearch = true;
    Countdown = SearchTicks;
    ComPort->setCurrentIndex(0);
    FindPort->hide();
    LFindPort->setStyleSheet(u"color: %1"_s.arg(QLatin1StringView(Orange)));
    LFindPort->show();
    // Saving the first port makes the node try it; BoxTick moves on when no connection comes
    // within SearchTicks ticks.
    SavePage();
}

void TSetupPrintBox::EndSearch() {
    PortSearch = false;
    // FindPort stays hidden; each caller decides whether it comes back.
    LFindPort->hide();
}

void TSetupPrintBox::BoxTick() {
    if (!PortSearch)
        return;
    --Countdown;
    // The label blinks while the search runs.
    LFindPort->setStyleSheet((Countdown / 3) % 2 ? u"color: %1"_s.arg(QLatin1StringView(Orange))
                                                 : QString());
    if (Countdown > 0)
        return;
    // With ports a, b and c the search reaches c at index 2; when its ticks run out, 2 >= 3 - 1
    // ends it with "Port nenalezen".
    if (ComPort->currentIndex() >= ComPort->count() - 1) {
        EndSearch();
        FindPort->show();
        Prompt().Inform(u"Port nenalezen"_s);
        return;
    }
    Countdown = SearchTicks;
    ComPort->setCurrentIndex(ComPort->currentIndex() + 1);
    SavePage();
}

void TSetupPrintBox::ConnectChanged() {
    TPrintBoxNode* box = Box();
    if (!box)
        return;
    const bool connected = box->ConnectState == TLinkNode::Connected;
    // A connection ends a running search on whichever port is selected then.
    if (connected && PortSearch)
        EndSearch();
    // Searching and the demo are offered only while the box is unconnected; FindPort also stays
    // hidden during a search.
    FindPort->setVisible(!connected && !PortSearch);
    Demo->setVisible(!connected);
    ShowPrinter();
}

QString TSetupPrintBox::PrinterText(int paper, int printer) {
    // Paper out wins over any printer state, so printing with paper out reads "Papír došel";
    // otherwise a printer that is not ready is described by its own state.
    if (printer != TPrintBoxNode::PrinterReady && paper != TPrintBoxNode::PaperOut)
        return TSetupButton::PrinterText(printer);
    switch (paper) {
    case TPrintBoxNode::PaperEnough:
        return u"Papíru je dostatek"_s;
    case TPrintBoxNode::PaperLow:
        return u"Papír dochází"_s;
    case TPrintBoxNode::PaperOut:
        return u"Papír došel"_s;
    default:
        return u"Stav papíru neznámý"_s;
    }
}

void TSetupPrintBox::ShowPrinter() {
    TPrintBoxNode* box = Box();
    const bool connected = box && box->ConnectState == TLinkNode::Connected;
    // A box that is not connected says nothing of its paper and has no printer.
    const int paper = connected ? box->PaperState : TPrintBoxNode::PaperUnknown;
    const int printer = connected ? box->PrinterState : TPrintBoxNode::PrinterUnavailable;
    Printer->setText(PrinterText(paper, printer));
    // Green when ready with enough paper, or when printing with paper left.
    const bool fine =
        printer == TPrintBoxNode::PrinterReady
            ? paper == TPrintBoxNode::PaperEnough
            : printer == TPrintBoxNode::PrinterPrinting && paper != TPrintBoxNode::PaperOut;
    const bool warning =
        printer == TPrintBoxNode::PrinterTestTicket ||
        (printer == TPrintBoxNode::PrinterReady && paper == TPrintBoxNode::PaperLow);
    const bool unknown =
        printer == TPrintBoxNode::PrinterReady && paper == TPrintBoxNode::PaperUnknown;
    // Ready with unknown paper keeps the default colour; anything neither green nor orange, such
    // as an unavailable printer, is red.
    Printer->setStyleSheet(unknown   ? QString()
                           : fine    ? u"color: #008c00; font-weight: bold"_s
                           : warning ? u"color: #ff6600; font-weight: bold"_s
                                     : u"color: #c80000; font-weight: bold"_s);
}

void TSetupPrintBox::DemoClick() {
    // Opens the demo panel for this node's tree, or closes it when it is open.
    if (Node)
        TFormDemo::Toggle(Node->Tree());
}
