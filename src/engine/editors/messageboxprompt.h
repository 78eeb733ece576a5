#pragma once

#include "engine/userprompt.h"

#include <QMessageBox>

// Questions and messages as message boxes, for the program with windows.
class TMessageBoxPrompt : public IUserPrompt {
public:
    bool Confirm(const QString& text) override;
    bool ConfirmWarning(const QString& text) override;
    void Inform(const QString& text) override;
};

// Gives the box's standard buttons their Czech texts ("Ano", "Ne", "Zrušit", ...); every message
// box of the program goes through it.
void CzechButtonTexts(QMessageBox& box);
