#pragma once

#include "audio/queuealert.h"
#include "audio/soundcard.h"
#include "engine/setupnode.h"

#include <vector>

// "Zvukový výstup": on which sound card, how loud and with which files the events of its queue
// or print box are announced. The node is the live model of its settings: the engine and the
// devices raise its alerts, and its page edits it (saving makes the node load again).
class TAudioOutputNode : public TSetupNode {
public:
    TAudioOutputNode(TSetupTree* tree, TSetupNode* parent);
    void Load(TRegistry& key) override;

    TQueueAlert* FindAlert(const QString& name);
    // Beeps every print box when the row says so and queues its announcement when it plays.
    void RaiseAlert(const QString& name, int number);
    TMultiZvuk BuildSequence(const TQueueAlert& alert, int number, bool afterSelected) const;
    // The settings as the page writes them (the sound card, the rows, the digits).
    virtual void Save(TRegistry& key) const;

    TSoundCardSetting SoundCard;
    std::vector<TQueueAlert> Alerts;
    // The digits' files; only a queue's output has its own.
    TDigitFiles Digits;

    // The audio output below a queue or a print box, none when it has none.
    static TAudioOutputNode* Of(TSetupNode* owner);
    static QString DefaultDigit(int digit);

protected:
    TQueueAlert& AddAlert(const QString& name, const QString& label, bool hasNumber);
};

class TAudioOutputQueueNode : public TAudioOutputNode {
public:
    TAudioOutputQueueNode(TSetupTree* tree, TSetupNode* parent);
    QString ClassName() const override { return QStringLiteral("TAudioOutputQueueNode"); }
    void Load(TRegistry& key) override;
    void Save(TRegistry& key) const override;
};

class TAudioOutputPrintBoxNode : public TAudioOutputNode {
public:
    TAudioOutputPrintBoxNode(TSetupTree* tree, TSetupNode* parent);
    QString ClassName() const override { return QStringLiteral("TAudioOutputPrintBoxNode"); }
};

// Creates the print box's audio output as a fixed child of the print box node.
TAudioOutputPrintBoxNode* CreatePrintBoxAudioOutput(TSetupNode* printBox);
