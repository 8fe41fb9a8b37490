#pragma once

#include <QString>

class QWidget;
class TDMD;

// OpenDBConnection of the main window with the settings dialog TfrmSetupDB:
// true when the program must end. An error (settings file not writable) is
// shown and counts as a cancelled dialog.
bool OpenDBConnection(
    TDMD &dmd, const QString &section, bool settingsOnly, bool endOnCancel, QWidget *parent = nullptr);

// The four connections at start-up, in order (CMAN, REF, IMP, EXP); stops at
// the first section that asks for the end. True when the program must end.
bool OpenStartupConnections(TDMD &dmd, QWidget *parent = nullptr);
