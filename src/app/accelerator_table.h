#pragma once

#include "ui_base/command_target.h"

#include <QKeyCombination>
#include <QList>
#include <QKeySequence>

#include <span>

// One key of the main window's accelerator table; it works whichever child window is active.
struct AcceleratorSpec {
  QKeyCombination key;
  CommandId command;
};

std::span<const AcceleratorSpec> AcceleratorTable();

// Every key that runs the command, in table order.
QList<QKeySequence> AcceleratorKeys(CommandId command);
