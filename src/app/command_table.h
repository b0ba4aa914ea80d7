#pragma once

#include "ui_base/command_target.h"

#include <cstddef>
#include <span>
#include <string_view>

// What the string table says about one command: the status-bar prompt (text before "\n") and the
// toolbar tooltip (text after it). Commands without a string have both empty.
struct CommandStrings {
  CommandId command;
  std::string_view prompt;
  std::string_view tooltip;
};

inline constexpr std::size_t kCommandCount = static_cast<std::size_t>(CommandId::JustifyLines) + 1;

// Every command with its strings, in CommandId order.
std::span<const CommandStrings> AllCommands();
const CommandStrings& StringsOf(CommandId command);

// The main frame runs these itself; the others go to the active child window.
bool IsFrameCommand(CommandId command);

inline constexpr std::string_view kMainFrameCaption = "Pagorin";
inline constexpr std::string_view kReadyPrompt = "Ready";
