#pragma once

#include "operator/framefronta.h"

#include <QList>
#include <QWidget>

class IUserPrompt;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TAnnouncer;
class TRegistry;
class TEditHotKeyVtl;
class TFormClient;
class TFrameClientAlert;
class TFrameSoundCard;

// A queue of the tray's queue menu, in menu order: its mask, name and place in the queue list
// (1 for the first queue; its F-key).
struct TQueueEntry {
    int Mask = 0;
    QString Name;
    int Position = 0;
};

// What an operator window needs of the main window.
class IClientHost {
public:
    virtual ~IClientHost() = default;
    virtual bool IsOpened() const = 0;
    virtual void SendToEngine(const QByteArray& text) = 0;
    virtual QList<TQueueEntry> QueueEntries() const = 0;
    virtual void ReloadQueueSettings() = 0;
    virtual void ClientDestroyed(TFormClient* client) = 0;
    // Asks the operator (none: every question is declined).
    virtual IUserPrompt* Prompt() const { return nullptr; }
    // Plays the desk's warnings (none: nothing sounds).
    virtual TAnnouncer* Announcer() const { return nullptr; }
};

// A tab sheet that carries the queue frame on it.
class TQueueTabSheet : public QWidget {
    Q_OBJECT
public:
    explicit TQueueTabSheet(QWidget* parent = nullptr) : QWidget(parent) {}
    TFrameFronta* Frame = nullptr;
    int Mask = 0;
};

// The operator's window: one page per queue of its mask, then "Nastavení" with the hot keys of
// this computer. Without pages it serves as a queue action's hidden settings window.
class TFormClient : public QWidget, public IFrameHost {
    Q_OBJECT
public:
    TFormClient(int mask, IClientHost* host, QWidget* parent = nullptr);
    ~TFormClient() override;

    int Tag() const { return WindowMask; }
    // The window's title for a queue name (or "Všechny").
    static QString TitleFor(const QString& caption);
    void AddQueuePages(int mask, bool askContents);
    void AskContents();
    // False when no place was saved (the first start): the caller places the window.
    bool RestoreState();
    void SaveState();
    void Arrange();
    void BuildMoveMenus();
    // Marks the tab of the queue that the global hot keys act on (its icon and hint).
    void MarkHotKeyQueue(int mask);
    // The page's mark: whether its tab carries it.
    bool HotKeyMarked(int mask) const;
    void PassMessage(const QByteArray& text);
    void HideAndMark();
    void ShowIfMarked();
    void LoadData();
    void SaveData();
    bool ReShowMarked() const { return ReShow; }
    QList<TFrameFronta*> Frames() const;
    TFrameFronta* FrameFor(int mask) const;
    // The tab's background (orange, light red or invalid for the normal one).
    QColor TabColour(int index) const;

    // IFrameHost
    bool IsOpened() const override;
    void PassCommand(const QByteArray& text) override;
    int QueueCount() const override;
    void FrameLookChanged(TFrameFronta* frame) override;
    void FrameNameChanged(TFrameFronta* frame, const QString& name) override;
    IUserPrompt* Prompt() const override;

    QTabWidget* Stranky = nullptr;
    QCheckBox* CheckBoxPodrobne = nullptr;
    QWidget* TabSheetSetup = nullptr;
    // The warnings of the desk: the queue's three (stored per queue) and the paper's two (stored
    // once for the computer), all sounding on SoundCard.
    TFrameClientAlert* AlertNewIntoEmpty = nullptr;
    TFrameClientAlert* AlertNewUrgent = nullptr;
    TFrameClientAlert* AlertTimeOverFull = nullptr;
    TFrameClientAlert* AlertPaperLow = nullptr;
    TFrameClientAlert* AlertPaperOut = nullptr;
    TFrameSoundCard* SoundCard = nullptr;
    TEditHotKeyVtl* Shifts = nullptr;
    TEditHotKeyVtl* Invite = nullptr;
    TEditHotKeyVtl* NotBecome = nullptr;
    TEditHotKeyVtl* OpenDoorLock = nullptr;
    QLabel* HSDalsi = nullptr;
    QLabel* HSNeprisel = nullptr;
    QLabel* HSFronta = nullptr;
    QLabel* HSOtevrit = nullptr;
    QLabel* HKFronta = nullptr;
    QWidget* FrontaRow[2] = {};
    QPushButton* SaveDataKn = nullptr;
    int SetupQueue = 0;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void AddQueuePage(int mask);
    void PageChanged(int index);
    void DetailChanged(bool checked);
    void HotKeyEdited(TEditHotKeyVtl* edit);
    QString KeyPath() const;
    QList<TFrameClientAlert*> QueueAlerts() const;
    // The computer's own audio key ("Audio Output" under the client key) and the one of the
    // queue whose warnings the page edits; false when the store cannot be used.
    static bool OpenAudioKey(TRegistry& key);
    bool OpenQueueAudioKey(TRegistry& key) const;

    int WindowMask;
    IClientHost* Host;
    bool ReShow = false;
    int PreviousPage = -1;
    bool CheckedForSetup = false;
};
