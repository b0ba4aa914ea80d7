#pragma once

#include "ui_base/command_target.h"

#include <optional>
#include <span>
#include <string_view>

// One line of a popup: a command with its text ("\t" puts the shortcut at the right), a submenu
// (no command, its items), or a separator (neither).
struct MenuItemSpec {
  std::optional<CommandId> command;
  std::string_view text;
  std::span<const MenuItemSpec> submenu = {};
};

struct MenuPopupSpec {
  std::string_view title;
  std::span<const MenuItemSpec> items;
};

// The menu bar of the main window, popup by popup.
std::span<const MenuPopupSpec> MainMenuLayout();

// The popup that lists the open child windows after its own items.
inline constexpr std::string_view kWindowPopupTitle = "&Окно";
