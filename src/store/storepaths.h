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
