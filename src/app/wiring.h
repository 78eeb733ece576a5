#pragma once

// The desktop's part of the wiring, on top of the program's assembly (app/program.h).

#include "app/program.h"

class QCoreApplication;

// Gives the setup window the editor pages of every subsystem.
void RegisterEditorPages();
// Qt's own texts (standard buttons, file dialogs, the edit menus of text fields) in Czech, from
// the system's Qt translations (Debian package qt6-translations-l10n); false when missing.
bool InstallCzechQtTexts(QCoreApplication& app);
