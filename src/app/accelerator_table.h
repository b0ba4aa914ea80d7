#pragma once

#include "ui_base/command_target.h"

#include <QList>
#include <QKeySequence>

// Every key of the main window's accelerator table that runs the command, in table order; the
// keys work whichever child window is active.
QList<QKeySequence> AcceleratorKeys(CommandId command);
