/*
 * Builds an operator window as a tab widget with one page per queue bit of a mask, each holding a
 * TFrameFronta, followed last by a "Nastavení" page for warnings, the sound card and hot keys. The
 * IClientHost supplies the queue list and the open state, and carries commands to the engine. The
 * window hands each received text to every frame, and frames call back through the IFrameHost
 * methods at the end. Leaving a queue page for the setup page records that queue in SetupQueue,
 * forces detail mode and loads that queue's settings. Place, visibility and detail choice are
 * stored under a key built from the window mask, and ReShow marks windows to be shown again by
 * ShowIfMarked.
 */
#include "operator/formclient.h"

#include "audio/editors/framesoundcard.h"
#include "engine/helpers.h"
#include "engine/stationmessage.h"
#include "operator/frameclientalert.h"
#include "operator/hotkeyedit.h"
#include "store/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Paints every tab with the colour of its queue's state.
class TColourTabBar : public QTabBar {
public:
    TColourTabBar(TFormClient* owner, QWidget* parent) : QTabBar(parent), Owner(owner) {}

protected:
    // With a valid colour the tab is drawn in three steps: the style's shape, the colour filled 2
    // px inside the left, top and right edges, then the label on top so the text stays visible;
    // otherwise the style draws the whole tab.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab option;
            initStyleOption(&option, i);
            const QColor colour = Owner->TabColour(i);
            if (colour.isValid()) {
                painter.drawControl(QStyle::CE_TabBarTabShape, option);
                painter.fillRect(option.rect.adjusted(2, 2, -2, 0), colour);
                painter.drawControl(QStyle::CE_TabBarTabLabel, option);
            } else {
                painter.drawControl(QStyle::CE_TabBarTab, option);
            }
        }
    }

private:
    TFormClient* Owner;
};

class TTabWidget : public QTabWidget {
public:
    TTabWidget(TFormClient* owner, QWidget* parent) : QTabWidget(parent) {
        // The coloured bar is installed in the constructor, before any tab exists, because
        // QTabWidget requires the bar to be set before tabs are added.
        setTabBar(new TColourTabBar(owner, this));
    }
};

} // namespace

TFormClient::TFormClient(int mask, IClientHost* host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      WindowMask(mask), Host(host) {
    setWindowTitle(u"Client"_s);
    setObjectName(u"FormClient"_s + QString::number(mask));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // With a fixed-size constraint the window always takes its contents' size hint, so detail
    // toggles and Arrange resize it and the user cannot.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Stranky = new TTabWidget(this, this);
    layout->addWidget(Stranky);
    CheckBoxPodrobne = new QCheckBox(u"Podrobně"_s, Stranky);
    CheckBoxPodrobne->setChecked(true);
    Stranky->setCornerWidget(CheckBoxPodrobne, Qt::TopRightCorner);

    TabSheetSetup = new QWidget;
    auto* setup = new QVBoxLayout(TabSheetSetup);
    // The page fits into the room of a queue page in detail mode.
    setup->setContentsMargins(6, 6, 6, 6);
    setup->setSpacing(2);
    SoundCard = new TFrameSoundCard(TabSheetSetup);
    // Every alert row shares the host and the one SoundCard, and rows stack in call order above
    // the sound card; the first three are per-queue warnings and the paper rows are stored for the
    // computer (see LoadData).
    auto alert = [&](const QString& name, const QString& label) {
        auto* row = new TFrameClientAlert(name, label, TabSheetSetup);
        row->Host = Host;
        row->SetSoundCard(SoundCard);
        setup->addWidget(row);
        return row;
    };
    AlertNewIntoEmpty = alert(u"AlertNewIntoEmpty"_s, u"Nový do prázdné lobrany"_s);
    AlertNewUrgent = alert(u"AlertNewUrgent"_s, u"Nový naléhavý případ"_s);
    AlertTimeOverFull = alert(u"AlertTimeOverFull"_s, u"Přetížení pracovní doby"_s);
    AlertPaperLow = alert(u"AlertPaperLow"_s, u"Dochází papír"_s);
    AlertPaperOut = alert(u"AlertPaperOut"_s, u"Papír došel"_s);
    // Paper out is always shown.
    AlertPaperOut->ShowAlert->setEnabled(false);
    setup->addWidget(SoundCard);
    auto* keys = new QGroupBox(TabSheetSetup);
    auto* grid = new QGridLayout(keys);
    // Hidden editor used only as the shared modifier holder: its text fills the four "Shifts"
    // labels and its flags are what SaveData writes.
    Shifts = new TEditHotKeyVtl(keys);
    Shifts->SetShowHotKey(TEditHotKeyVtl::shkHotShift);
    Shifts->hide();
    // Two rows of two keys each.
    auto row = [&](int r, int c, const QString& caption, QLabel*& shifts, QWidget* value) {
        auto* label = new QLabel(caption, keys);
        shifts = new QLabel(u"Shifts"_s, keys);
        shifts->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Each key takes three grid columns (caption, modifier label, key), so column group c
        // starts at 3*c; e.g. c = 1 uses columns 3, 4 and 5.
        grid->addWidget(label, r, 3 * c);
        grid->addWidget(shifts, r, 3 * c + 1);
        grid->addWidget(value, r, 3 * c + 2);
        return label;
    };
    Invite = new TEditHotKeyVtl(keys);
    NotBecome = new TEditHotKeyVtl(keys);
    OpenDoorLock = new TEditHotKeyVtl(keys);
    HKFronta = new QLabel(u"F1"_s, keys);
    for (TEditHotKeyVtl* edit : {Invite, NotBecome, OpenDoorLock}) {
        edit->SetShowHotKey(TEditHotKeyVtl::tshkHotKey);
        // Any key edit goes through HotKeyEdited, which copies that edit's modifiers to all
        // editors, so the three keys always share one modifier set.
        connect(edit, &TEditHotKeyVtl::HotKeyChanged, this, [this, edit] { HotKeyEdited(edit); });
    }
    row(0, 0, u"Další:"_s, HSDalsi, Invite);
    row(0, 1, u"Nepřišel:"_s, HSNeprisel, NotBecome);
    // The "Fronta" caption and its modifier label are kept so LoadData can hide the queue-choice
    // row when there is only one queue.
    FrontaRow[0] = row(1, 0, u"Fronta:"_s, HSFronta, HKFronta);
    FrontaRow[1] = HSFronta;
    row(1, 1, u"Otevřít:"_s, HSOtevrit, OpenDoorLock);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(keys, 1);
    SaveDataKn = new QPushButton(u"Ulož"_s, TabSheetSetup);
    connect(SaveDataKn, &QPushButton::clicked, this, &TFormClient::SaveData);
    bottom->addWidget(SaveDataKn, 0, Qt::AlignBottom);
    setup->addLayout(bottom);
    setup->addStretch();
    Stranky->addTab(TabSheetSetup, u"Nastavení"_s);

    connect(Stranky, &QTabWidget::currentChanged, this, &TFormClient::PageChanged);
    connect(CheckBoxPodrobne, &QCheckBox::toggled, this, &TFormClient::DetailChanged);
    PreviousPage = Stranky->currentIndex();
}

TFormClient::~TFormClient() {
    // The host is told before the window goes so it can drop its pointer; a null host is skipped.
    if (Host)
        Host->ClientDestroyed(this);
}

QString TFormClient::KeyPath() const {
    // One key per window, e.g. mask 4 gives RootKeyPath(2) + "\4".
    return RootKeyPath(2) + u"\\"_s + QString::number(WindowMask);
}

QList<TFrameClientAlert*> TFormClient::QueueAlerts() const {
    // Only these three are stored per queue; the paper rows live under the computer's audio key.
    return {AlertNewIntoEmpty, AlertNewUrgent, AlertTimeOverFull};
}

bool TFormClient::OpenAudioKey(TRegistry& key) {
    return key.OpenKey(RootKeyPath(2) + u"\\Audio Output"_s, true);
}

bool TFormClient::OpenQueueAudioKey(TRegistry& key) const {
    // Uses SetupQueue, e.g. 8 opens RootKeyPath(2) + "\8\Audio Output", creating it when missing;
    // SetupQueue is 0 when no queue page was left for the setup page.
    return key.OpenKey(RootKeyPath(2) + u"\\"_s + QString::number(SetupQueue) + u"\\Audio Output"_s,
                       true);
}

void TFormClient::AddQueuePages(int mask, bool askContents) {
    // Bit 0 is skipped; bits 1 to 30 each get a page with a single-bit mask, e.g. mask 10 (binary
    // 1010) adds pages for masks 2 and 8.
    for (int bit = 1; bit <= 30; ++bit)
        if (mask & (1 << bit))
            AddQueuePage(1 << bit);
    // Selects the first tab, the lowest queue, or the setup page when no queue page exists.
    Stranky->setCurrentIndex(0);
    if (askContents)
        AskContents();
}

void TFormClient::AddQueuePage(int mask) {
    // A page already present is left as it is, so repeated masks add nothing.
    if (FrameFor(mask))
        return;
    auto* sheet = new TQueueTabSheet;
    sheet->Mask = mask;
    auto* frame = new TFrameFronta(mask, this, sheet);
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(frame);
    sheet->Frame = frame;

    // Button hints from the global hot keys.
    const QList<TQueueEntry> entries = Host->QueueEntries();
    // Hints are set only for a queue found in the host's list; with two or more queues they first
    // name the F-key of the queue's position, e.g. position 2 with modifiers M gives the prefix
    // "prvně M F2\npotom ".
    for (const TQueueEntry& e : entries) {
        if (e.Mask != mask)
            continue;
        const THotKeys keys = THotKeys::Read();
        const QString modifiers = HotKeyNames::ModifierNames(keys.Shifts);
        QString prefix;
        if (entries.size() >= 2)
            prefix = u"prvně "_s + (modifiers.isEmpty() ? QString() : modifiers + u" "_s) + u"F"_s +
                     QString::number(e.Position) + u"\npotom "_s;
        frame->SetButtonHints(prefix + HotKeyNames::Combination(keys.Shifts, keys.Invite),
                              prefix + HotKeyNames::Combination(keys.Shifts, keys.NotBecome),
                              prefix + HotKeyNames::Combination(keys.Shifts, keys.OpenDoorLock));
        break;
    }
    // Pages in ascending order of mask, before "Nastavení".
    int at = 0;
    // The scan stops before the last tab, which stays the setup page since every insert lands at
    // or before it; e.g. with pages 2, 8 and setup, mask 4 is inserted at index 1.
    while (at < Stranky->count() - 1) {
        auto* other = qobject_cast<TQueueTabSheet*>(Stranky->widget(at));
        if (!other || other->Mask > mask)
            break;
        ++at;
    }
    // Falls back to Log2(mask) when the host's list lacks the mask; with duplicate entries the
    // last name wins.
    QString caption = QString::number(Log2(mask));
    for (const TQueueEntry& e : entries)
        if (e.Mask == mask)
            caption = e.Name;
    Stranky->insertTab(at, sheet, caption);
    // A new frame follows the detail state shown by the other frames.
    frame->SetDetailed(CheckBoxPodrobne->isChecked() || CheckedForSetup);
}

// Frames come in tab order; the setup page is skipped because it is not a TQueueTabSheet.
QList<TFrameFronta*> TFormClient::Frames() const {
    QList<TFrameFronta*> frames;
    for (int i = 0; i < Stranky->count(); ++i)
        if (auto* sheet = qobject_cast<TQueueTabSheet*>(Stranky->widget(i)))
            frames << sheet->Frame;
    return frames;
}

TFrameFronta* TFormClient::FrameFor(int mask) const {
    for (TFrameFronta* f : Frames())
        if (f->Mask() == mask)
            return f;
    return nullptr;
}

void TFormClient::AskContents() {
    // Each frame's queue asks the engine for its current contents.
    for (TFrameFronta* f : Frames())
        Host->SendToEngine(StationMessage::RequestQueue(f->Mask()));
}

// A missing key returns false with nothing changed, and each missing value keeps the window's
// current state; true only when both coordinates were stored.
bool TFormClient::RestoreState() {
    TRegistry reg(THive::User);
    if (!reg.OpenKey(KeyPath(), false))
        return false;
    if (reg.ValueExists(u"Full"_s))
        CheckBoxPodrobne->setChecked(reg.ReadBool(u"Full"_s, true));
    QPoint at = pos();
    if (reg.ValueExists(u"Left"_s))
        at.setX(reg.ReadInteger(u"Left"_s));
    if (reg.ValueExists(u"Top"_s))
        at.setY(reg.ReadInteger(u"Top"_s));
    move(at);
    if (reg.ValueExists(u"Visible"_s))
        setVisible(reg.ReadBool(u"Visible"_s));
    return reg.ValueExists(u"Left"_s) && reg.ValueExists(u"Top"_s);
}

void TFormClient::SaveState() {
    TRegistry reg(THive::User);
    if (!reg.OpenKey(KeyPath(), true))
        return;
    // A window hidden by HideAndMark is still saved as visible, so it shows again on the next
    // start.
    reg.WriteBool(u"Visible"_s, isVisible() || ReShow);
    // Detail forced on for the setup page is not saved as the operator's choice.
    reg.WriteBool(u"Full"_s, CheckBoxPodrobne->isChecked() && !CheckedForSetup);
    reg.WriteInteger(u"Top"_s, pos().y());
    reg.WriteInteger(u"Left"_s, pos().x());
}

void TFormClient::Arrange() {
    adjustSize();
}

void TFormClient::BuildMoveMenus() {
    QList<TMoveTarget> targets;
    for (const TQueueEntry& e : Host->QueueEntries())
        targets.append({e.Mask, e.Name});
    for (TFrameFronta* f : Frames())
        f->SetMoveTargets(targets);
}

void TFormClient::MarkHotKeyQueue(int mask) {
    const QIcon mark = style()->standardIcon(QStyle::SP_MediaPlay);
    for (int i = 0; i < Stranky->count(); ++i)
        if (auto* sheet = qobject_cast<TQueueTabSheet*>(Stranky->widget(i))) {
            const bool marked = sheet->Mask == mask;
            Stranky->setTabIcon(i, marked ? mark : QIcon());
            Stranky->setTabToolTip(i, marked ? u"Na tuto frontu působí klávesové zkratky"_s
                                             : QString());
        }
}

bool TFormClient::HotKeyMarked(int mask) const {
    for (int i = 0; i < Stranky->count(); ++i)
        if (auto* sheet = qobject_cast<TQueueTabSheet*>(Stranky->widget(i));
            sheet && sheet->Mask == mask)
            return !Stranky->tabIcon(i).isNull();
    return false;
}

void TFormClient::PassMessage(const QByteArray& text) {
    for (TFrameFronta* f : Frames())
        f->ReceiveText(text);
}

void TFormClient::HideAndMark() {
    // Visible or already marked windows stay marked, so repeated calls keep the mark; a window the
    // operator had hidden is left unmarked.
    if (isVisible() || ReShow) {
        hide();
        ReShow = true;
    } else {
        ReShow = false;
    }
}

void TFormClient::ShowIfMarked() {
    if (ReShow) {
        ReShow = false;
        show();
    }
}

void TFormClient::hideEvent(QHideEvent* event) {
    // A hide made by the program rather than the window system, while the host reports the room
    // closed, marks the window for showing again.
    if (!event->spontaneous() && !Host->IsOpened())
        ReShow = true;
    QWidget::hideEvent(event);
}

void TFormClient::PageChanged(int index) {
    // SetupQueue becomes the mask of the queue page being left; leaving a non-queue page sets it
    // to 0.
    const bool toSetup = Stranky->widget(index) == TabSheetSetup;
    if (auto* left = qobject_cast<TQueueTabSheet*>(Stranky->widget(PreviousPage)))
        SetupQueue = left->Mask;
    else if (PreviousPage >= 0)
        SetupQueue = 0;
    PreviousPage = index;
    if (toSetup) {
        // Detail is forced on while the setup page shows and CheckedForSetup remembers it, so
        // leaving that page turns detail off again; the box is hidden meanwhile.
        if (!CheckBoxPodrobne->isChecked()) {
            CheckedForSetup = true;
            CheckBoxPodrobne->setChecked(true);
        }
        CheckBoxPodrobne->hide();
        // Every visit to the setup page reloads the editors from the store, overwriting edits that
        // were not saved.
        LoadData();
    } else {
        CheckBoxPodrobne->show();
        if (CheckedForSetup) {
            CheckedForSetup = false;
            CheckBoxPodrobne->setChecked(false);
        }
    }
}

void TFormClient::DetailChanged(bool checked) {
    for (TFrameFronta* f : Frames())
        f->SetDetailed(checked);
    // Arrange resizes the window to the new contents.
    Arrange();
}

void TFormClient::LoadData() {
    TRegistry audio(THive::User);
    // The sound card and paper rows come from the computer's key, the queue rows from SetupQueue's
    // key; each part is skipped when its key cannot be opened.
    if (OpenAudioKey(audio)) {
        SoundCard->Load(audio);
        AlertPaperLow->Load(audio);
        AlertPaperOut->Load(audio);
    }
    TRegistry queue(THive::User);
    if (OpenQueueAudioKey(queue))
        for (TFrameClientAlert* row : QueueAlerts())
            row->Load(queue);
    const THotKeys keys = THotKeys::Read();
    Shifts->SetModifierFlags(keys.Shifts);
    for (auto [edit, key] : {std::pair{Invite, keys.Invite},
                             {NotBecome, keys.NotBecome},
                             {OpenDoorLock, keys.OpenDoorLock}}) {
        edit->SetModifierFlags(keys.Shifts);
        edit->SetKey(key);
    }
    for (QLabel* l : {HSDalsi, HSNeprisel, HSFronta, HSOtevrit})
        l->setText(Shifts->text());
    const QList<TQueueEntry> entries = Host->QueueEntries();
    const bool several = entries.size() > 1;
    // The host's position wins over Log2(SetupQueue), e.g. mask 8 listed second shows "F2".
    int position = Log2(SetupQueue);
    for (const TQueueEntry& e : entries)
        if (e.Mask == SetupQueue)
            position = e.Position;
    HKFronta->setText(u"F"_s + QString::number(position));
    // The queue-choice row is shown only with more than one queue.
    FrontaRow[0]->setVisible(several);
    FrontaRow[1]->setVisible(several);
    HKFronta->setVisible(several);
}

void TFormClient::SaveData() {
    TRegistry audio(THive::User);
    if (OpenAudioKey(audio)) {
        SoundCard->Save(audio);
        AlertPaperLow->Save(audio);
        AlertPaperOut->Save(audio);
    }
    TRegistry queue(THive::User);
    if (OpenQueueAudioKey(queue))
        for (TFrameClientAlert* row : QueueAlerts())
            row->Save(queue);
    // The host reloads queue settings after the audio values are written; the hot keys are then
    // written with the one shared modifier set.
    Host->ReloadQueueSettings();
    THotKeys keys;
    keys.Shifts = Shifts->ModifierFlags();
    keys.Invite = Invite->Key();
    keys.NotBecome = NotBecome->Key();
    keys.OpenDoorLock = OpenDoorLock->Key();
    keys.Write();
}

void TFormClient::HotKeyEdited(TEditHotKeyVtl* edit) {
    // The modifiers of the edited key become those of the hidden holder and all three editors, and
    // the labels show them.
    Shifts->SetModifierFlags(edit->ModifierFlags());
    for (TEditHotKeyVtl* e : {Invite, NotBecome, OpenDoorLock})
        e->SetModifierFlags(edit->ModifierFlags());
    for (QLabel* l : {HSDalsi, HSNeprisel, HSFronta, HSOtevrit})
        l->setText(Shifts->text());
}

// Order matters: non-queue tabs get no colour, a closed room colours every queue tab before any
// queue's own state, and an open queue keeps the style's colour.
QColor TFormClient::TabColour(int index) const {
    auto* sheet = qobject_cast<TQueueTabSheet*>(Stranky->widget(index));
    if (!sheet)
        return {};
    if (!Host->IsOpened())
        return TFrameFronta::ClosedRoomColour;
    if (!sheet->Frame->QueueOpen())
        return TFrameFronta::ClosedQueueColour;
    return {};
}

bool TFormClient::IsOpened() const {
    return Host->IsOpened();
}

void TFormClient::PassCommand(const QByteArray& text) {
    Host->SendToEngine(text);
}

int TFormClient::QueueCount() const {
    return int(Host->QueueEntries().size());
}

void TFormClient::FrameLookChanged(TFrameFronta*) {
    // Repainting makes TColourTabBar ask TabColour again for every tab.
    if (Stranky)
        Stranky->tabBar()->update();
}

void TFormClient::FrameNameChanged(TFrameFronta* frame, const QString& name) {
    for (int i = 0; i < Stranky->count(); ++i)
        if (auto* sheet = qobject_cast<TQueueTabSheet*>(Stranky->widget(i));
            sheet && sheet->Frame == frame)
            Stranky->setTabText(i, name);
    // A window of one queue carries that queue's name in its title.
    if (frame->Mask() == WindowMask)
        setWindowTitle(TitleFor(name));
}

IUserPrompt* TFormClient::Prompt() const {
    // Without a host there is no prompt.
    return Host ? Host->Prompt() : nullptr;
}

QString TFormClient::TitleFor(const QString& caption) {
    return u"Fronta "_s + caption;
}
