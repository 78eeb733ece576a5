#pragma once

#include "engine/editors/setupcommunicationstatus.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class TPrintBoxNode;

// The page of a print box: its serial port (a device path; any path may be typed, a simulator's
// link for one), the line speed, whether tickets are printed, what the displays do when the
// program ends, the printer's state, the search for the port the box answers on, and the demo
// panel that stands in for a box that is not connected.
class TSetupPrintBox : public TSetupCommunicationStatus {
    Q_OBJECT
public:
    // Ticks each port of a search gets to answer.
    static constexpr int SearchTicks = 30;

    explicit TSetupPrintBox(QWidget* parent = nullptr);
    void SaveValues(TRegistry& key) override;
    void LoadValues(TRegistry& key) override;

    QComboBox* ComPort;
    QComboBox* ComSpeed;
    QCheckBox* PrintTicket;
    QCheckBox* BlinkOnStop;
    QLabel* Printer;
    QPushButton* FindPort;
    QLabel* LFindPort;
    QPushButton* Demo;

    // "Najdi port": saves each listed port in turn until the box answers on one.
    void FindPortClick();
    void DemoClick();
    // The box's 100 ms tick while the page is shown.
    void BoxTick();
    bool Searching() const { return PortSearch; }

    // The text of the printer frame for a paper and a printer state.
    static QString PrinterText(int paper, int printer);
    // Where the port list is looked for (tests move them).
    static QString DevRoot;
    static QString SysRoot;

private:
    TPrintBoxNode* Box() const;
    void FillPorts();
    void SelectPort(const QString& path);
    // Saves the page as "Ulož" does.
    void SavePage();
    void ConnectChanged();
    void ShowPrinter();
    void EndSearch();
    bool PortSearch = false;
    int Countdown = 0;
};
