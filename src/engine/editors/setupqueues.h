#pragma once

#include "engine/editors/setupframe.h"

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

// The page of the queues node: how long a call invites the candidate, how many days the history
// keeps, and emptying every queue.
class TSetupQueues : public TSetupFrame {
    Q_OBJECT
public:
    explicit TSetupQueues(QWidget* parent = nullptr);
    void SaveValues(TRegistry& key) override;
    void LoadValues(TRegistry& key) override;

    // The slider's position 0-8 as stored ticks (50, then 300 per position) and back.
    static int InvitationTicks(int position);
    static int InvitationPosition(int ticks);
    // The length a position stands for: "5 s", "0,5 min", "1 min", "1,5 min", ... "4 min".
    static QString InvitationText(int position);

    QSlider* Invitation;
    QLabel* LInvitation;
    // "Uchovat dní" ("HistoryDays").
    QSpinBox* HistoryDays;
    QPushButton* EmptyButton;

    // "Vyprázdni fronty", after the user confirms.
    void EmptyClick();
};
