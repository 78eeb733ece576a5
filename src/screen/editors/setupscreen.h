#pragma once

#include "engine/editors/setupframe.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TScreenNode;

// The page of "Obrazovka": on or off, the port and address the page is served on, how long a
// new number blinks, and whether the screen runs and how many screens are connected.
class TSetupScreen : public TSetupFrame {
    Q_OBJECT
public:
    explicit TSetupScreen(QWidget* parent = nullptr);
    void SaveValues(TRegistry& key) override;
    void LoadValues(TRegistry& key) override;
    void Refresh();

    QCheckBox* Enabled;
    QLineEdit* Port;
    QLineEdit* Address;
    QSpinBox* Duration; // seconds
    QLabel* State;
    QLabel* Link;

private:
    TScreenNode* Screen() const;
};
