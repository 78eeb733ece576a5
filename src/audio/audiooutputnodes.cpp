/*
 * The audio output node keeps one sound-card setting, an ordered list of named alert rows and ten
 * digit files. It loads and saves them under its registry key, and turns a raised alert into beeps
 * and a queued announcement. The queue and print-box subclasses differ in which rows their
 * constructors add, and the queue subclass also keeps the digit files in a "Numbers" subkey. Rows
 * must exist before Load, because Load only refreshes the rows already in Alerts. RaiseAlert finds
 * a row by name and gives the sequence built from that row, the card and the digits to the tree's
 * announcer.
 */
#include "audio/audiooutputnodes.h"

#include "audio/announcer.h"
#include "audio/audiosubsystem.h"
#include "engine/engineports.h"
#include "engine/helpers.h"
#include "engine/setuptree.h"

using namespace Qt::StringLiterals;

TAudioOutputNode::TAudioOutputNode(TSetupTree* tree, TSetupNode* parent)
    : TSetupNode(tree, parent) {
    Caption = u"Zvukový výstup"_s;
    TitleText = u"Zvukového výstupu"_s;
    KeyName = u"Audio Output"_s;
    ImageIndex = 7;
    Editable = true;
    // Every node starts with ten absolute default paths, so a print box's output, which never
    // loads digits of its own, still has a file for each digit.
    for (int d = 0; d < 10; ++d)
        Digits[size_t(d)] = AbsoluteFromProgram(DefaultDigit(d));
}

QString TAudioOutputNode::DefaultDigit(int digit) {
    // For example, digit 3 gives "Zvuky/3.WAV", which is relative to the program until a caller
    // makes it absolute.
    return u"Zvuky/%1.WAV"_s.arg(digit);
}

TQueueAlert& TAudioOutputNode::AddAlert(const QString& name, const QString& label, bool hasNumber) {
    // Alerts is a std::vector, so emplace_back may reallocate it; the returned reference is valid
    // only until the next AddAlert, which is why the constructors set each row's fields at once.
    TQueueAlert& a = Alerts.emplace_back();
    a.Name = name;
    a.Label = label;
    a.HasNumber = hasNumber;
    a.Reset();
    return a;
}

void TAudioOutputNode::Load(TRegistry& key) {
    // The card list is read again on every load, and the setting is reset against that list before
    // it is read from the key.
    const QList<TSoundCard> cards = SoundCards::List();
    SoundCards::ReportMissing(cards);
    SoundCard.Reset(cards);
    SoundCard.Load(key, cards);
    for (TQueueAlert& a : Alerts)
        a.Load(key);
}

void TAudioOutputNode::Save(TRegistry& key) const {
    // The card and the rows share the one key; the digits are not written here, only by the queue
    // subclass.
    SoundCard.Save(key);
    for (const TQueueAlert& a : Alerts)
        a.Save(key);
}

TQueueAlert* TAudioOutputNode::FindAlert(const QString& name) {
    // The first row with the name wins; a name that no row has gives nullptr.
    for (TQueueAlert& a : Alerts)
        if (a.Name == name)
            return &a;
    return nullptr;
}

TMultiZvuk TAudioOutputNode::BuildSequence(const TQueueAlert& alert, int number,
                                           bool afterSelected) const {
    return ::BuildSequence(alert, SoundCard, Digits, number, afterSelected);
}

void TAudioOutputNode::RaiseAlert(const QString& name, int number) {
    const TQueueAlert* a = FindAlert(name);
    if (!a)
        return;
    // The beep needs both BeepEnabled and BeepAlert, and it goes to every child of the tree's
    // print boxes node, not only to the owner.
    if (a->BeepEnabled && a->BeepAlert && Tree() && Tree()->PrintBoxesNode)
        for (const auto& box : Tree()->PrintBoxesNode->Children())
            Tree()->Ports().Devices().BeepOk(box.get());
    // Playing needs an audio subsystem on the tree; the sequence is built with afterSelected
    // false.
    if (a->PlayAlert)
        if (TAudioSubsystem* audio = TAudioSubsystem::Of(Tree()))
            audio->Announcer().QueueAnnouncement(BuildSequence(*a, number, false));
}

TAudioOutputNode* TAudioOutputNode::Of(TSetupNode* owner) {
    if (!owner)
        return nullptr;
    // Only direct children are searched, and the first audio output found is returned.
    for (const auto& child : owner->Children())
        if (auto* output = dynamic_cast<TAudioOutputNode*>(child.get()))
            return output;
    return nullptr;
}

TAudioOutputQueueNode::TAudioOutputQueueNode(TSetupTree* tree, TSetupNode* parent)
    : TAudioOutputNode(tree, parent) {
    EditorClass = u"TSetupAudioOutputQueue"_s;
    // The rows are added in a fixed order, and the page pairs its row widgets with Alerts by
    // index.
    AddAlert(u"AlertInviting"_s, u"Vstoupí další"_s, true);
    TQueueAlert& soon = AddAlert(u"AlertInviteSoon"_s, u"Připraví se"_s, true);
    // The row that announces an upcoming call cannot beep, its beep box is hidden, and its number
    // checkbox is disabled.
    soon.BeepEnabled = soon.BeepDesign = soon.BeepAlert = false;
    soon.PlayNumberEnabled = false;
    soon.BeepShown = false;
    AddAlert(u"AlertPrintTicket"_s, u"Vytištěn nový lístek"_s, true).BeepEnabled = false;
    AddAlert(u"AlertQueueFull"_s, u"Fronta je uzavřena"_s, false).BeepEnabled = false;
    AddAlert(u"AlertDoorLockOpen"_s, u"Dveře jsou otevřeny"_s, false);
}

void TAudioOutputQueueNode::Load(TRegistry& key) {
    TAudioOutputNode::Load(key);
    // The numbers subkey shares the store of the parent key.
    TRegistry numbers(key.Store());
    const bool open = OpenSubkey(key, u"Numbers"_s, numbers);
    for (int d = 0; d < 10; ++d) {
        const QString stored =
            open ? numbers.ReadString(QString::number(d), DefaultDigit(d)) : DefaultDigit(d);
        Digits[size_t(d)] = AbsoluteFromProgram(stored);
    }
}

void TAudioOutputQueueNode::Save(TRegistry& key) const {
    TAudioOutputNode::Save(key);
    TRegistry numbers(key.Store());
    // When the subkey cannot be opened, the digits are skipped, but the card and the rows have
    // already been written.
    if (!OpenSubkey(key, u"Numbers"_s, numbers))
        return;
    for (int d = 0; d < 10; ++d)
        numbers.WriteString(QString::number(d), RelativeToProgram(Digits[size_t(d)]));
}

TAudioOutputPrintBoxNode::TAudioOutputPrintBoxNode(TSetupTree* tree, TSetupNode* parent)
    : TAudioOutputNode(tree, parent) {
    EditorClass = u"TSetupAudioOutputPrintBox"_s;
    const std::pair<QString, QString> rows[] = {
        {u"AlertPaperOut"_s, u"Došel papír"_s},
        {u"AlertCutLock"_s, u"Ořezávač se zasekl"_s},
        {u"AlertHeadUp"_s, u"Hlava je zvednutá"_s},
        {u"AlertOverHeat"_s, u"Tiskárna je přehřátá"_s},
        {u"AlertPrinterTesting"_s, u"Bude testovací tisk"_s},
        {u"AlertNothingButton"_s, u"Tlačítko je vypnuté"_s},
    };
    for (const auto& [name, label] : rows) {
        TQueueAlert& a = AddAlert(name, label, false);
        a.BeepEnabled = false;
        // Beeping is disabled in all six rows, and only AlertNothingButton starts with BeepDesign
        // and BeepAlert set.
        a.BeepDesign = a.BeepAlert = name == u"AlertNothingButton"_s;
    }
}

TAudioOutputPrintBoxNode* CreatePrintBoxAudioOutput(TSetupNode* printBox) {
    // printBox must not be null, because its tree is read here.
    return TSetupNode::Create<TAudioOutputPrintBoxNode>(printBox->Tree(), printBox);
}
