#pragma once

#include "devices/linknode.h"

#include <QByteArray>
#include <QList>
#include <QString>

class TPrintBoxNode;
class TDisplayNode;
class TRowNode;

// "Displeje": the displays on a print box's bus (at most sixteen); registers displays that
// announce themselves.
class TDisplaysNode : public TSetupNode {
public:
    TDisplaysNode(TSetupTree* tree, TSetupNode* parent);
    QString ClassName() const override { return QStringLiteral("TDisplaysNode"); }

    QList<TDisplayNode*> Displays() const;
    // A display announced itself at the address: the first display node with that hardware
    // number is connected and configured; without one, a display with `rows` switched-off rows
    // is added.
    void RegisterDisplay(int address, const QString& version, int rows);
    // The display with that hardware number, or a new one with the name (first-run defaults).
    TDisplayNode* FindOrAddDisplay(int hwNumber, const QString& name);
};

// "Displej": a number display with up to five rows of three seven-segment digits. It owns its
// bus device and builds the digit ("D") and blink ("I") data of its rows.
class TDisplayNode : public TCPUNode {
public:
    TDisplayNode(TSetupTree* tree, TSetupNode* parent);
    ~TDisplayNode() override;
    QString ClassName() const override { return QStringLiteral("TDisplayNode"); }
    void Load(TRegistry& key) override;
    void SetConnectState(int state) override;

    void SendConfiguration() override;
    lobrana::devices::TVantrelThread* BusMaster() const override;
    TPrintBoxNode* PrintBox() const;

    QList<TRowNode*> Rows() const;
    // The digits of every row (dark while the waiting room is closed), one-shot and cyclic.
    void RefreshDigits();
    void RefreshBlink();
    // Every row that shows the number goes blank.
    void ClearNumber(int number);
    void ShowDark();
    void ShowStopped();
    // The row with that number, or a new one with these values (first-run defaults).
    TRowNode* FindOrAddRow(int row, const QString& name, int queues, bool blink, int show);

    // The data of the digit and blink commands as they stand now.
    QByteArray DigitData() const;
    QByteArray BlinkData() const;
    static quint8 SegmentCode(QChar c);

    int Brightness = 255;
};

// "Řádek": one row of a display. Every tick it decides what the row shows: the number being
// called now (show 0), the first, second or third waiting number rotating over its queues
// (1 to 3), nothing (4) or the link test (5).
class TRowNode : public TSetupNode {
public:
    enum Shows { ShowCalled = 0, ShowOff = 4, ShowTest = 5 };

    TRowNode(TSetupTree* tree, TSetupNode* parent);
    QString ClassName() const override { return QStringLiteral("TRowNode"); }
    void Load(TRegistry& key) override;
    void Tick() override;

    TDisplayNode* Display() const;
    void SetText(const QString& text);
    // Show 0: the number being called now for one of the row's queues; with none, blank when
    // Stop is set.
    void ShowCalledNumber();
    // Show 0: a call of the number for one of the row's queues has started; it shows at once.
    void ShowCalledNumber(int number);
    bool BlinkActive() const { return Show == ShowCalled && Blink; }
    // Screen form: empty during the dark half of the blinking. Display form: padded on the
    // left to three characters.
    QString RowText(bool screenForm) const;
    // The queue (as its mask) whose waiting number comes next; 0 for none.
    int NextQueue(int n) const;
    // The text of the copy on the screen (what the demo panel and the editor show).
    QString ScreenText() const { return RowText(true); }

    int Row = 0;
    int Queues = 0;
    int Show = -1;
    bool Blink = false;
    int Frequency = 4;
    int Duration = 150;
    int Changing = 20;
    bool Stop = true;
    bool Start = true;
    QString Text;
    int CurrentQueue = 0; // mask of the queue shown, 0 for none
    int LastChange = 0;
    int BlinkLeft = 0;
    int PhaseCounter = 0;
    bool DarkPhase = false;

private:
    void ScreenChanged();
};
