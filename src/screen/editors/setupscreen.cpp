/*
 * Builds the editor page of the screen node and moves its settings between the registry and the
 * widgets: LoadValues fills the widgets and hooks Refresh onto the node, SaveValues checks the
 * entries, writes them and has the node reload from the same key, and Refresh copies the node's
 * status and page address into the labels.
 */
#include "screen/editors/setupscreen.h"

#include "engine/helpers.h"
#include "engine/userprompt.h"
#include "screen/screennode.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHostAddress>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TSetupScreen::TSetupScreen(QWidget* parent) : TSetupFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    Enabled = new QCheckBox(u"Zobrazovat čekárnu na obrazovkách v prohlížeči"_s, this);
    layout->addWidget(Enabled);
    auto* form = new QFormLayout;
    Port = new QLineEdit(u"8080"_s, this);
    Port->setObjectName(u"Port"_s);
    form->addRow(u"Port:"_s, Port);
    Address = new QLineEdit(this);
    Address->setObjectName(u"Address"_s);
    Address->setPlaceholderText(u"všechny adresy počítače"_s);
    form->addRow(u"Adresa:"_s, Address);
    Duration = new QSpinBox(this);
    // Seconds here, tenths in the registry: the stored default 150 shows as 15 s, and 600 s is
    // stored as 6000, the node's own upper bound.
    Duration->setRange(0, 600);
    Duration->setSuffix(u" s"_s);
    form->addRow(u"Nové číslo bliká:"_s, Duration);
    State = new QLabel(this);
    form->addRow(u"Stav:"_s, State);
    Link = new QLabel(this);
    Link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(u"Stránka:"_s, Link);
    layout->addLayout(form);
    auto* hint = new QLabel(u"Obrazovky ukazují jen čísla, názvy front a otevření čekárny. "
                            "Výběr front: ?queues=002,004 za adresou stránky."_s,
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addStretch(1);
}

TScreenNode* TSetupScreen::Screen() const {
    return dynamic_cast<TScreenNode*>(Node);
}

void TSetupScreen::LoadValues(TRegistry& key) {
    Enabled->setChecked(key.ReadBool(u"Enabled"_s, true));
    Port->setText(QString::number(key.ReadInteger(u"Port"_s, 8080)));
    Address->setText(key.ReadString(u"Address"_s));
    Duration->setValue(key.ReadInteger(u"Duration"_s, 150) / 10);
    // The callback holds a QPointer, so once this page is gone the node's later calls do nothing;
    // each load replaces the earlier callback.
    if (TScreenNode* node = Screen())
        node->OnRefresh = [page = QPointer<TSetupScreen>(this)] {
            if (page)
                page->Refresh();
        };
    Refresh();
}

void TSetupScreen::SaveValues(TRegistry& key) {
    const int port = ParseNumber(Port->text());
    const QString address = Address->text().trimmed();
    // An invalid entry writes nothing and leaves the server running as it is. QHostAddress parses
    // only a literal IP, so a host name is refused as well.
    if (port < 1 || port > 65535 || (!address.isEmpty() && QHostAddress(address).isNull())) {
        Prompt().Inform(u"Port musí být číslo od 1 do 65535 a adresa IP adresa tohoto "
                        "počítače nebo nic. Nastavení nebylo uloženo."_s);
        return;
    }
    key.WriteBool(u"Enabled"_s, Enabled->isChecked());
    key.WriteInteger(u"Port"_s, port);
    key.WriteString(u"Address"_s, address);
    key.WriteInteger(u"Duration"_s, Duration->value() * 10);
    // The node reads back what was just written, and restarts listening only if the switch, the
    // address or the port changed.
    if (Node)
        Node->Load(key);
    Refresh();
}

void TSetupScreen::Refresh() {
    TScreenNode* node = Screen();
    if (!node)
        return;
    State->setText(node->StatusText());
    State->setStyleSheet(node->Failed() ? u"color: #c80000"_s : QString());
    // No address means every address, so the link names this computer; the link stays empty while
    // nothing listens.
    const QString host = node->Address.isEmpty() ? QHostInfo::localHostName() : node->Address;
    Link->setText(node->IsListening() ? u"http://%1:%2/"_s.arg(host).arg(node->Port) : QString());
}
