/*
 * Keeps one constant row of prompt and tooltip for each command and finds it by using the enum
 * value as the array index, with no search. A compile-time check ties the row order to the enum
 * order, which the lookup relies on. Which window runs a command is decided apart from the table,
 * by a switch that names the child window's commands.
 */
#include "app/command_table.h"

#include <array>
#include <cassert>

namespace {

// The size is JustifyLines plus one, so a command added after it needs kCommandCount moved along.
// A row left out leaves a zero-filled one at the end, which the order check below refuses.
constexpr std::array<CommandStrings, kCommandCount> kCommands = {{
    {CommandId::BookList, "Вызвать список книг", "Вызвать список книг"},
    {CommandId::History, "Вызвать History", "Вызвать History"},
    {CommandId::Font, "Установить шрифт просмотра текста", "Установить шрифт просмотра текста"},
    {CommandId::Background, "Установить цвет фона", "Установить цвет фона"},
    {CommandId::CdDrive, "", ""},
    {CommandId::About, "Display program information, version number and copyright", "About"},
    {CommandId::ToggleToolBar, "Show or hide the toolbar", "Toggle ToolBar"},
    {CommandId::ToggleStatusBar, "Show or hide the status bar", "Toggle StatusBar"},
    {CommandId::Cascade, "", ""},
    {CommandId::TileHorizontally, "", ""},
    {CommandId::ArrangeIcons, "", ""},
    {CommandId::Exit, "Quit the application; prompts to save documents", "Exit"},
    {CommandId::Copy, "Скопировать выделенный текст в Clipboard", "Скопировать выделенный текст в Clipboard"},
    {CommandId::Find, "Найти текст", "Найти текст"},
    {CommandId::FindNext, "Продолжить поиск", "Продолжить поиск"},
    {CommandId::ReopenBooks, "Открывать при запуске книги, открытые при выходе", "Открывать книги"},
    {CommandId::ParagraphLayout, "Показать текст абзацами", "Абзацы"},
    {CommandId::AsInFileLayout, "Показать строки текста как в файле", "Как в файле"},
    {CommandId::CodePageAuto, "Определить кодировку текста по нему самому", "Кодировка: авто"},
    {CommandId::CodePageDos866, "Показать текст в кодировке DOS 866", "DOS 866"},
    {CommandId::CodePageKoi8R, "Показать текст в кодировке KOI8-R", "KOI8-R"},
    {CommandId::CodePageWindows1251, "Показать текст в кодировке Windows 1251", "Windows 1251"},
    {CommandId::CodePageUtf8, "Показать текст в кодировке UTF-8", "UTF-8"},
    {CommandId::Contents, "Показать заголовки книги и перейти к одному из них", "Содержание"},
    {CommandId::AutoScroll, "Прокручивать текст самой книгой: Вниз или + быстрее, Вверх или - медленнее, другая клавиша останавливает",
     "Автопрокрутка"},
    {CommandId::GoToPlace, "Перейти к доле текста или к строке", "Перейти к…"},
    {CommandId::JustifyLines, "Выровнять строки абзацев по ширине, с переносами", "По ширине"},
}};

// Font is 2 and Background 3: with their rows swapped, index 2 would hold 3 and the build would
// stop.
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

// The span and the strings it leads to are static, so callers may keep them.
std::span<const CommandStrings> AllCommands() { return kCommands; }

const CommandStrings& StringsOf(CommandId command) {
  const auto index = static_cast<std::size_t>(command);
  // Callers must pass a command of the table: with NDEBUG defined this check is gone.
  assert(index < kCommands.size());
  return kCommands[index];
}

bool IsFrameCommand(CommandId command) {
  switch (command) {
    case CommandId::Copy:
    case CommandId::Find:
    case CommandId::FindNext:
    case CommandId::ParagraphLayout:
    case CommandId::AsInFileLayout:
    case CommandId::CodePageAuto:
    case CommandId::CodePageDos866:
    case CommandId::CodePageKoi8R:
    case CommandId::CodePageWindows1251:
    case CommandId::CodePageUtf8:
    case CommandId::Contents:
    case CommandId::AutoScroll:
      return false;
    // A command not listed above counts as the frame's, so a new one for the child window must be
    // added there.
    default:
      return true;
  }
}
