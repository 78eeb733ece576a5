/*
 * Edits how this computer takes part in the link: alone, as a server or as a station, with the
 * port, a station's server address, and for a server the stations let in and those allowed the
 * camera. LoadValues fills the fields from the key and shows only the panels the type needs. It
 * also hooks the node's OnRefresh, so Refresh repaints the link state and counters whenever the
 * node calls it. The station lists are checked on each keystroke by CheckStations. SaveValues
 * writes nothing while the port or a list is invalid, and after writing has the node reload from
 * the same key.
 */
#include "engine/editors/setupconnect.h"

#include "engine/connectnode.h"
#include "engine/helpers.h"
#include "engine/stationmessage.h"
#include "engine/userprompt.h"
#include "netaccess/stationfilter.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Green for states where the link works or is not needed, red for the two failures, orange for any
// other state, such as searching.
QColor StateColour(int state) {
    switch (state) {
    case TConnectNode::Connected:
    case TConnectNode::ServerRunning:
    case TConnectNode::Single:
        return QColor(0, 140, 0);
    case TConnectNode::ServerNotFound:
    case TConnectNode::PortFailed:
        return QColor(200, 0, 0);
    default:
        return QColor(230, 120, 0);
    }
}

} // namespace

TSetupConnect::TSetupConnect(QWidget* parent) : TSetupFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    ComputerType = new QButtonGroup(this);
    // The button id is the stored type: 0 alone, 1 server, 2 station. ShowPanels and LoadValues
    // rely on this order.
    const QString texts[3] = {u"Toto je jediný počítač systému Lobrana"_s,
                              u"Tento počítač je server systému Lobrana"_s,
                              u"Tento počítač je stanice systému Lobrana"_s};
    for (int i = 0; i < 3; ++i) {
        Types[i] = new QRadioButton(texts[i], group);
        ComputerType->addButton(Types[i], i);
        groupLayout->addWidget(Types[i]);
    }
    layout->addWidget(group);

    PanelTCPIP = new QWidget(this);
    auto* tcp = new QFormLayout(PanelTCPIP);
    // 4097 stays as the port when the key holds none, since LoadValues overwrites the field only
    // when a Port value exists.
    Port = new QLineEdit(u"4097"_s, PanelTCPIP);
    Port->setObjectName(u"Port"_s);
    tcp->addRow(u"Port:"_s, Port);
    // Nested in the TCP panel, so hiding PanelTCPIP for a lone computer also hides the address and
    // the station lists.
    PanelAddress = new QWidget(PanelTCPIP);
    auto* address = new QFormLayout(PanelAddress);
    address->setContentsMargins(0, 0, 0, 0);
    IPAddress = new QLineEdit(PanelAddress);
    IPAddress->setObjectName(u"IPAddress"_s);
    address->addRow(u"IP Adresa serveru:"_s, IPAddress);
    tcp->addRow(PanelAddress);
    PanelAllowed = new QWidget(PanelTCPIP);
    auto* allowed = new QFormLayout(PanelAllowed);
    allowed->setContentsMargins(0, 0, 0, 0);
    AllowedStations = new QLineEdit(PanelAllowed);
    AllowedStations->setObjectName(u"AllowedStations"_s);
    AllowedStations->setPlaceholderText(u"tento počítač a soukromé sítě"_s);
    allowed->addRow(u"Povolené stanice:"_s, AllowedStations);
    auto* explanation = new QLabel(
        u"Adresy nebo sítě stanic, které se smějí připojit, oddělené čárkou "
        "(např. 192.168.1.0/24, 10.0.0.5). Prázdné pole povolí tento počítač a soukromé sítě "
        "(10.x.x.x, 172.16-31.x.x, 192.168.x.x)."_s,
        PanelAllowed);
    explanation->setWordWrap(true);
    allowed->addRow(explanation);
    AllowedError = new QLabel(PanelAllowed);
    AllowedError->setObjectName(u"AllowedError"_s);
    AllowedError->setWordWrap(true);
    AllowedError->setStyleSheet(u"color: #c80000; font-weight: bold"_s);
    // Hidden until CheckStations finds an entry that is no address or network.
    AllowedError->hide();
    allowed->addRow(AllowedError);
    CameraStations = new QLineEdit(PanelAllowed);
    CameraStations->setObjectName(u"CameraStations"_s);
    CameraStations->setPlaceholderText(u"žádná, kamera jen na tomto počítači"_s);
    allowed->addRow(u"Stanice s kamerou:"_s, CameraStations);
    auto* cameraExplanation = new QLabel(
        u"Stanice, které smějí zobrazit obraz kamery (dostanou její jméno a heslo), ve stejném "
        "zápisu. Prázdné pole: žádná stanice."_s,
        PanelAllowed);
    cameraExplanation->setWordWrap(true);
    allowed->addRow(cameraExplanation);
    CameraError = new QLabel(PanelAllowed);
    CameraError->setObjectName(u"CameraError"_s);
    CameraError->setWordWrap(true);
    // Copies AllowedError's bold red style so both error lines look alike.
    CameraError->setStyleSheet(AllowedError->styleSheet());
    CameraError->hide();
    allowed->addRow(CameraError);
    tcp->addRow(PanelAllowed);
    layout->addWidget(PanelTCPIP);

    PanelData = new QWidget(this);
    auto* data = new QGridLayout(PanelData);
    State = new QLabel(PanelData);
    QFont bold = State->font();
    bold.setBold(true);
    State->setFont(bold);
    data->addWidget(new QLabel(u"Připojeno:"_s, PanelData), 0, 0);
    data->addWidget(State, 0, 1);
    // Builds one caption and value pair in grid row r. The captions are kept so Refresh can hide a
    // whole row, not just its number.
    auto row = [&](int r, const QString& text, QLabel*& label, QLabel*& value) {
        label = new QLabel(text, PanelData);
        value = new QLabel(u"0"_s, PanelData);
        data->addWidget(label, r, 0);
        data->addWidget(value, r, 1);
    };
    row(1, u"Odesláno:"_s, SentLabel, Sent);
    row(2, u"Přijato:"_s, ReceivedLabel, Received);
    row(3, u"Kontrola:"_s, KeepAliveLabel, KeepAlive);
    row(4, u"Chyby:"_s, ErrorsLabel, Errors);
    row(5, u"Chybné zprávy:"_s, MalformedLabel, Malformed);
    // The empty third column takes the spare width, keeping each value next to its caption.
    data->setColumnStretch(2, 1);
    layout->addWidget(PanelData);
    layout->addStretch(1);
    connect(ComputerType, &QButtonGroup::idClicked, this, &TSetupConnect::TypeChosen);
    // Checking on every edit shows a bad entry at once, before the page is saved.
    connect(AllowedStations, &QLineEdit::textChanged, this,
            [this] { CheckStations(AllowedStations, AllowedError); });
    connect(CameraStations, &QLineEdit::textChanged, this,
            [this] { CheckStations(CameraStations, CameraError); });
}

QStringList TSetupConnect::CheckStations(QLineEdit* list, QLabel* error) {
    const QStringList refused = TStationFilter(list->text()).RefusedEntries();
    error->setText(u"Není adresa ani síť: "_s + refused.join(u", "_s));
    error->setVisible(!refused.isEmpty());
    return refused;
}

bool TSetupConnect::StationsValid(QLineEdit* list, QLabel* error, const QString& title) {
    const QStringList refused = CheckStations(list, error);
    if (refused.isEmpty())
        return true;
    // Only the first refused entry is named and selected, so the user corrects them one at a time.
    Prompt().Inform(title + u": \""_s + refused.first() +
                    u"\" není adresa ani síť. Nastavení nebylo uloženo."_s);
    const QString text = list->text();
    list->setFocus();
    // Selects the first occurrence of that entry's text in the field, so the user lands on it.
    list->setSelection(int(text.indexOf(refused.first())), int(refused.first().size()));
    return false;
}

void TSetupConnect::ShowPanels(int type) {
    // Type 0 hides all link settings. The port shows for types 1 and 2, the allowed lists only for
    // 1, and the server address only for 2.
    PanelTCPIP->setVisible(type != 0);
    PanelAddress->setVisible(type == 2);
    PanelAllowed->setVisible(type == 1);
}

TConnectNode* TSetupConnect::Connect() const {
    return dynamic_cast<TConnectNode*>(Node);
}

void TSetupConnect::TypeChosen(int type) {
    ShowPanels(type);
    // The counters describe the node's saved type, not the newly chosen one. They stay hidden
    // until the next Refresh shows them again by the node's stored type.
    PanelData->setVisible(false);
}

void TSetupConnect::LoadValues(TRegistry& key) {
    int type = key.ReadInteger(u"ComputerType"_s, 0);
    // A stored value outside 0..2 falls back to 0, which also keeps the Types index within its
    // three buttons.
    if (type < 0 || type > 2)
        type = 0;
    Types[type]->setChecked(true);
    ShowPanels(type);
    if (key.ValueExists(u"Port"_s))
        Port->setText(QString::number(key.ReadInteger(u"Port"_s)));
    IPAddress->setText(key.ReadString(u"IPAddress"_s));
    AllowedStations->setText(key.ReadString(u"AllowedStations"_s));
    CameraStations->setText(key.ReadString(u"CameraStations"_s));
    // The page may go before or after the node (pages are deleted later): the node's call
    // finds out by itself whether the page is still there.
    if (TConnectNode* node = Connect())
        node->OnRefresh = [page = QPointer<TSetupConnect>(this)] {
            if (page)
                page->Refresh();
        };
    // Fills the state at once instead of waiting for the node's first call.
    Refresh();
}

void TSetupConnect::SaveValues(TRegistry& key) {
    // Checked before any write. For example, 0 or 70000 is refused, and the key keeps its old
    // values.
    const int port = ParseNumber(Port->text());
    if (port < 1 || port > 65535) {
        // Nothing is saved: a new type would start with a port that cannot work.
        Prompt().Inform(u"Port musí být číslo od 1 do 65535. Nastavení nebylo uloženo."_s);
        Port->setFocus();
        Port->selectAll();
        return;
    }
    // The || stops at the first invalid list, so the camera list is checked only once the allowed
    // list passes.
    if (!StationsValid(AllowedStations, AllowedError, u"Povolené stanice"_s) ||
        !StationsValid(CameraStations, CameraError, u"Stanice s kamerou"_s))
        return;
    // checkedId is -1 when no button is checked; that case is stored as 0.
    int type = std::max(0, ComputerType->checkedId());
    key.WriteInteger(u"ComputerType"_s, type);
    key.WriteInteger(u"Port"_s, port);
    key.WriteString(u"IPAddress"_s, IPAddress->text().trimmed());
    key.WriteString(u"AllowedStations"_s, AllowedStations->text().trimmed());
    key.WriteString(u"CameraStations"_s, CameraStations->text().trimmed());
    // The node rereads its settings from the key just written, so a changed type or port reaches
    // it.
    if (Node)
        Node->Load(key);
}

void TSetupConnect::Refresh() {
    TConnectNode* node = Connect();
    if (!node)
        return;
    int state = node->LinkState;
    int stations = node->StationCount();
    QString text;
    QColor colour;
    // Any connected station overrides the state text, shown in the connected colour: 1 station
    // gives "Připojeno" and 3 give "Připojeno:3".
    if (stations > 0) {
        text = u"Připojeno"_s + (stations >= 2 ? u":"_s + QString::number(stations) : QString());
        colour = StateColour(TConnectNode::Connected);
    } else {
        text = TConnectNode::LinkStateText(state);
        if (state == TConnectNode::Searching) {
            // Cycles through 1..5: 0→1, 4→5, 5→1. Each call while searching therefore adds one
            // more dot, up to five, then starts over.
            Dots = Dots % 5 + 1;
            text += QString(Dots, u'.');
        }
        colour = StateColour(state);
    }
    State->setText(text);
    State->setStyleSheet(u"color: %1"_s.arg(colour.name()));
    Sent->setText(QString::number(node->SentCount));
    Received->setText(QString::number(node->ReceivedCount));
    KeepAlive->setText(QString::number(node->KeepAliveCount));
    Errors->setText(QString::number(node->ErrorCount));
    // Traffic counters are shown only over a live link: when connected, or as a server with at
    // least one station.
    bool counts =
        state == TConnectNode::Connected || (state == TConnectNode::ServerRunning && stations > 0);
    for (QLabel* l : {Sent, Received, KeepAlive, SentLabel, ReceivedLabel, KeepAliveLabel})
        l->setVisible(counts);
    // The error count always shows when connected. While searching, after a failure, or as a
    // server with stations, it shows only once it is nonzero.
    bool errors = state == TConnectNode::Connected ||
                  ((state == TConnectNode::Searching || state == TConnectNode::ServerNotFound ||
                    state == TConnectNode::PortFailed ||
                    (state == TConnectNode::ServerRunning && stations > 0)) &&
                   node->ErrorCount != 0);
    Errors->setVisible(errors);
    ErrorsLabel->setVisible(errors);
    // Messages refused as malformed, of this program as a whole; shown once there are any.
    const StationMessage::TCounters& refused = StationMessage::Counters();
    // Both kinds of refused messages are added into one number, and the row is hidden while that
    // number is 0.
    const int malformed = refused.MalformedCommands + refused.MalformedStates;
    Malformed->setText(QString::number(malformed));
    Malformed->setVisible(malformed != 0);
    MalformedLabel->setVisible(malformed != 0);
    // A lone computer (type 0) has no link, so the whole data panel is hidden.
    PanelData->setVisible(node->ComputerType != 0);
}
