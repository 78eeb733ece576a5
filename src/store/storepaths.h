#pragma once

#include <QString>

// Where the configuration store and the program's data lie, and the root key of the
// configuration.

// The configuration name from the command line ("" for the default configuration).
void SetConfigurationName(const QString& name);
QString ConfigurationName();

// "\Software\Vantrel\Waiting room" (plus " " and the configuration name) followed by nothing (0),
// "\Tickets Repository" (1), "\Client" (2) or "\Client\IP Camera" (3).
QString RootKeyPath(int selector = 0);

// The program folder: $LOBRANA_HOME, else $XDG_DATA_HOME/lobrana, else ~/.local/share/lobrana.
QString ProgramFolder();
// The folder of the user's configuration hive: $XDG_CONFIG_HOME/lobrana, else ~/.config/lobrana.
QString UserConfigFolder();

// Makes every file and folder this process creates its user's alone (umask 077). Called first in
// each program's main, before anything is written.
void UseOwnerOnlyFiles();
// Makes the program folder its user's alone (700), creating it when missing: it holds the
// configuration store with the camera's password, the patients' queues and their photos. A folder
// of another owner is left as it is and said so in the log. False when it cannot be made private.
bool RestrictProgramFolder();
