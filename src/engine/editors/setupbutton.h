#pragma once

#include "engine/editors/setupframe.h"
#include "engine/editors/setuplist.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSlider;
class TButtonNode;

// The page of a reason button: its name, its type, its place on the print box and the queue it
// feeds; and a test that presses it on the first print box as fast as the printer prints.
class TSetupButton : public TSetupName {
    Q_OBJECT
public:
    explicit TSetupButton(QWidget* parent = nullptr);
    void SaveValues(TRegistry& key) override;
    void LoadValues(TRegistry& key) override;

    // "Typ": ids 0 "Vypnuté", 1 "Běžné", 2 "Vyhrazené", 3 "Naléhavé".
    QButtonGroup* Priority;
    // Shown unless the button is switched off.
    QWidget* PanelSetup;
    // "Umístění na skříňce": ids 0-3 the upper row (Position1), 4-7 the lower one (Position2).
    QButtonGroup* Positions;
    QRadioButton* Position1[4];
    QRadioButton* Position2[4];
    // All queues by caption, the item data holding the queue's number; at most one checked.
    QListWidget* Queue;
    QListWidget* SecondQueue; // hidden; saved, never loaded
    // The first print box's printer, as the test sees it.
    QLabel* Tiskarna;
    QPushButton* TestButton;
    QSlider* TBVyberPoctu;
    QLabel* LPocet;

    // "Otestuj tlačítko".
    void TestClick();
    // Presses while the printer is ready and presses remain (the print box calls it at every
    // change of its printer state).
    void CheckTest();
    // The name of a type of "Typ" (0 to 3), empty for another number.
    static QString TypeText(int priority);
    // The text of the printer indicator for a state; none for no print box.
    static QString PrinterText(int state);

private:
    TButtonNode* Button() const;
    TSetupNode* FirstPrintBox() const;
    void FillQueues();
    void ShowPrinter();
    void QueueItemChanged(QListWidget* list, QListWidgetItem* item);
    static void WriteQueue(TRegistry& key, const QString& name, const QListWidget* list);
    bool Pressing = false;
    // A press's candidate is on its way to disk; its ticket, and the next press, follow.
    bool AwaitingStore = false;
    int Remaining = 0;
    int Presses = 0;
    int TestPosition = 0;
};

// The page of "Tlačítka s důvody": what the reason buttons are, and each with its type, its
// place on the print box and its queue.
class TSetupButtons : public TSetupList {
    Q_OBJECT
public:
    explicit TSetupButtons(QWidget* parent = nullptr);

protected:
    QStringList Facts(const TSetupNode* child) const override;
};
