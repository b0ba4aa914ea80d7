#include "app/command_table.h"

#include <array>
#include <cassert>

namespace {

constexpr std::array<CommandStrings, kCommandCount> kCommands = {{
    {CommandId::BookList, 32775, "Вызвать список книг", "Вызвать список книг"},
    {CommandId::History, 32774, "Вызвать History", "Вызвать History"},
    {CommandId::Font, 32773, "Установить шрифт просмотра текста", "Установить шрифт просмотра текста"},
    {CommandId::Background, 32772, "Установить цвет фона", "Установить цвет фона"},
    {CommandId::CdDrive, 32777, "", ""},
    {CommandId::About, 57664, "Display program information, version number and copyright", "About"},
    {CommandId::ToggleToolBar, 59392, "Show or hide the toolbar", "Toggle ToolBar"},
    {CommandId::ToggleStatusBar, 59393, "Show or hide the status bar", "Toggle StatusBar"},
    {CommandId::Cascade, 57650, "", ""},
    {CommandId::TileHorizontally, 57651, "", ""},
    {CommandId::ArrangeIcons, 57649, "", ""},
    {CommandId::Exit, 57665, "Quit the application; prompts to save documents", "Exit"},
    {CommandId::Copy, 57634, "Скопировать выделенный текст в Clipboard", "Скопировать выделенный текст в Clipboard"},
    {CommandId::Find, 57636, "Найти текст", "Найти текст"},
    {CommandId::FindNext, 57640, "Продолжить поиск", "Продолжить поиск"},
    {CommandId::Cut, 57635, "", ""},
    {CommandId::Paste, 57637, "", ""},
    {CommandId::Undo, 57643, "", ""},
    {CommandId::NextPane, 57680, "", ""},
    {CommandId::PreviousPane, 57681, "", ""},
}};

constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    if (static_cast<std::size_t>(kCommands[i].command) != i) {
      return false;
    }
  }
  return true;
}
static_assert(InEnumOrder(), "the table is indexed by CommandId");

}  // namespace

std::span<const CommandStrings> AllCommands() { return kCommands; }

const CommandStrings& StringsOf(CommandId command) {
  const auto index = static_cast<std::size_t>(command);
  assert(index < kCommands.size());
  return kCommands[index];
}

bool IsFrameCommand(CommandId command) {
  switch (command) {
    case CommandId::Copy:
    case CommandId::Find:
    case CommandId::FindNext:
    case CommandId::Cut:
    case CommandId::Paste:
    case CommandId::Undo:
    case CommandId::NextPane:
    case CommandId::PreviousPane:
      return false;
    default:
      return true;
  }
}
