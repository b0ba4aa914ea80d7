#pragma once

#include "ui_base/command_target.h"

#include <optional>
#include <span>

// A toolbar button with the index of its image in the toolbar bitmap, or a separator.
struct ToolBarButtonSpec {
  std::optional<CommandId> command;
  int imageIndex;
};

std::span<const ToolBarButtonSpec> ToolBarLayout();
