#pragma once

#include "audio/multizvuk.h"

#include <QString>

#include <array>

class TRegistry;

// The settings of one alert row of an audio output, stored in the subkey named as the row: the
// file (or the files before and after the number), whether it beeps, plays and plays the number,
// and its own volume. Boxes that the page disables keep their design value and are neither read
// nor written.
struct TQueueAlert {
    QString Name;  // "AlertInviting"
    QString Label; // "Vstoupí další"
    bool HasNumber = false;
    bool BeepEnabled = true;
    bool BeepDesign = true; // "Pípnout" as the page shows it before loading
    bool BeepShown = true;
    bool PlayNumberEnabled = true;
    bool BeepAlert = true;
    bool PlayAlert = false;
    bool PlayNumber = true;
    QString WavBefore; // absolute; the only file of a row without a number
    QString WavAfter;
    int Volume = 45000;

    // Design values and the default files ("Zvuky/" + label + ".WAV", or " před"/" po").
    void Reset();
    QString DefaultBefore() const;
    QString DefaultAfter() const;
    void Load(TRegistry& parent);
    void Save(TRegistry& parent) const;
};

using TDigitFiles = std::array<QString, 10>;

// The announcement of the alert on the card of the setting: for a row that announces numbers,
// with "Číslo" and a number from 1 to 999, the before file, the file of each digit as the ticket
// prints the number (no leading zeros) and the after file; otherwise the one file. The after
// file is the selected one when afterSelected.
TMultiZvuk BuildSequence(const TQueueAlert& alert, const TSoundCardSetting& card,
                         const TDigitFiles& digits, int number, bool afterSelected = false);
