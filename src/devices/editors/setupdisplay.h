#pragma once

#include "engine/editors/setupcommunicationstatus.h"
#include "engine/editors/setuplist.h"

class QSlider;
class TNumberField;

// The page of a number display: its hardware number (its address on the print box's bus) and
// its brightness, beside its communication status.
class TSetupDisplay : public TSetupCommunicationStatus {
    Q_OBJECT
public:
    explicit TSetupDisplay(QWidget* parent = nullptr);
    void SaveValues(TRegistry& key) override;
    void LoadValues(TRegistry& key) override;
    bool CheckValues() override;

    // 1 to 255: address 0 is the print box's own controller.
    TNumberField* HWNumber;
    // 2 to 5, stored × 50.
    QSlider* Brightness;
};

// The page of "Displeje": what the number displays are and how they come, and each with its
// hardware number, its connection and what its rows show.
class TSetupDisplays : public TSetupList {
    Q_OBJECT
public:
    explicit TSetupDisplays(QWidget* parent = nullptr);

protected:
    QStringList Facts(const TSetupNode* child) const override;
};
