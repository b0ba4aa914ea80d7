#pragma once

#include "ui_base/command_target.h"

#include <optional>
#include <span>
#include <string_view>

// One line of a popup: a command with its text ("\t" puts the shortcut at the right), or a
// separator when there is no command.
struct MenuItemSpec {
  std::optional<CommandId> command;
  std::string_view text;
};

struct MenuPopupSpec {
  std::string_view title;
  std::span<const MenuItemSpec> items;
};

// The menu bar of the main window, popup by popup.
std::span<const MenuPopupSpec> MainMenuLayout();

// The popup that lists the open child windows after its own items.
inline constexpr std::string_view kWindowPopupTitle = "&Окно";
