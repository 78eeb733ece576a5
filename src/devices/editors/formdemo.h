#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QPrintDialog;
class QPrinter;
class QPushButton;
class TDisplayNode;
class TPrintBoxNode;
class TRowNode;
class TSetupNode;
class TSetupTree;
class TTicketPrinter;
class TWavPlayer;
struct TPrintJob;

// "Demonstrace displeje, tlačítek i tisku": shows the waiting room without its hardware. The
// first print box's first four buttons with their lamps, the two top rows of display 1, and
// every ticket printed also on a printer of the computer or into a file, chosen in the print
// dialog. A press of a button here is a press on the first print box. At most one panel exists.
class TFormDemo : public QWidget {
    Q_OBJECT
public:
    // The open panel, none while closed.
    static TFormDemo* Instance();
    // Opens the panel for the tree, or closes it when it is open.
    static void Toggle(TSetupTree* tree);

    explicit TFormDemo(TSetupTree* tree);
    ~TFormDemo() override;

    QWidget* Display;
    QLabel* LabelDisplej;
    QLabel* Row0;
    QLabel* Row1;
    QLabel* LabelRow0;
    QLabel* LabelRow1;
    QWidget* Box;
    QLabel* LabelPrinters;
    // Where the tickets go: the printer's name, the file's name, or that none is chosen.
    QLabel* PrinterName;
    // "Vybrat…": the print dialog, which chooses a printer or a file for the next tickets.
    QPushButton* PrintSetup;
    QLabel* Labels[4];
    QPushButton* Buttons[4];
    QFrame* Leds[4];
    // The sound file of the last beep.
    QString LastBeep;

    // Button captions from the buttons' names; a lamp is red while its button issues tickets.
    void RefreshButtons();
    // A row of display 1 changed what it shows.
    void ShowRow(TRowNode* row);
    void ButtonClick(int i);
    // Plays the file of the sound folder.
    void DemoBeep(const QString& fileName);
    // Prints the ticket of the print data as one page, the ticket at its top left. Without a
    // printer or file chosen the ticket waits and the print dialog opens once the press is
    // done, unless the user has cancelled it before. False when the data is not sound, the
    // printer refuses or nothing is chosen.
    bool PrintTicket(const TPrintJob& job);
    // Opens the print dialog; once it is accepted, the waiting tickets are printed there and so
    // is every later one. A dialog that is cancelled drops the waiting tickets.
    void ChoosePrinter();
    // Whether a printer or a file has been chosen (the system's printer at start, when any).
    bool HasPrinter() const;
    bool LampLit(int i) const;

private:
    TPrintBoxNode* FirstBox() const;
    // The first print box's first display with hardware number 1.
    TDisplayNode* DemoDisplay() const;
    QPointer<TSetupTree> Tree;
    TTicketPrinter* Tickets = nullptr;
    std::function<void(TSetupNode*, const TPrintJob&)> PreviousDeliver;
    std::unique_ptr<TWavPlayer> Player;
    void ShowPrinter();
    bool PrintImage(const QImage& ticket);
    std::unique_ptr<QPrinter> Printer;
    // Tickets that came before anything was chosen.
    QList<QImage> Waiting;
    bool Choosing = false;
    QPointer<QPrintDialog> Dialog;
    // Cleared when the user cancels the dialog: later tickets are not printed and do not ask.
    bool AskAtTicket = true;
};
