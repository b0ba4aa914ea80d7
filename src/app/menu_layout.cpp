/*
 * Holds the main window's menu as constant tables: arrays of items, and one array of popups whose
 * spans point into them. The tables have static storage, so the spans that MainMenuLayout hands
 * out stay valid for the whole run and the caller frees nothing.
 */
#include "app/menu_layout.h"

#include <array>

namespace {

constexpr MenuItemSpec kSeparator{std::nullopt, ""};

// The size is written by hand and counts separators: three commands and one separator make 4. A
// size too small does not compile; one too large leaves empty items at the end, which read as
// separators.
constexpr std::array<MenuItemSpec, 4> kFileItems = {{
    {CommandId::ToggleToolBar, "Убрать &Инструменты"},
    {CommandId::ToggleStatusBar, "Убрать &Состояние"},
    kSeparator,
    {CommandId::Exit, "В&ыход"},
}};

constexpr std::array<MenuItemSpec, 6> kEditItems = {{
    {CommandId::Copy, "&Копировать\tCtrl+C"},
    kSeparator,
    {CommandId::Find, "&Найти...\tCtrl+F"},
    {CommandId::FindNext, "Найти &Следующие\tF3"},
    kSeparator,
    {CommandId::GoToPlace, "&Перейти к…\tCtrl+G"},
}};

constexpr std::array<MenuItemSpec, 5> kCodePageItems = {{
    {CommandId::CodePageAuto, "&Авто"},
    {CommandId::CodePageDos866, "&DOS 866"},
    {CommandId::CodePageKoi8R, "&KOI8-R"},
    {CommandId::CodePageWindows1251, "&Windows 1251"},
    {CommandId::CodePageUtf8, "&UTF-8"},
}};

// The last item has no command but a span over kCodePageItems, which makes it a submenu; that
// array has to be defined above this one.
constexpr std::array<MenuItemSpec, 8> kViewItems = {{
    {CommandId::ParagraphLayout, "&Абзацы"},
    {CommandId::AsInFileLayout, "&Как в файле"},
    {CommandId::JustifyLines, "По &ширине"},
    kSeparator,
    {CommandId::Contents, "&Содержание\tCtrl+T"},
    {CommandId::AutoScroll, "Авто&прокрутка\tCtrl+R"},
    kSeparator,
    {std::nullopt, "К&одировка", kCodePageItems},
}};

constexpr std::array<MenuItemSpec, 6> kSettingsItems = {{
    {CommandId::Font, "&Шрифт"},
    {CommandId::Background, "&Подложка"},
    kSeparator,
    {CommandId::CdDrive, "&Компакт диск"},
    kSeparator,
    {CommandId::ReopenBooks, "&Открывать книги, открытые при выходе"},
}};

constexpr std::array<MenuItemSpec, 6> kWindowItems = {{
    {CommandId::Cascade, "&Упорядочить все"},
    {CommandId::TileHorizontally, "&Разделить"},
    {CommandId::ArrangeIcons, "&Расположить"},
    kSeparator,
    {CommandId::History, "&История"},
    {CommandId::BookList, "&Список книг"},
}};

constexpr std::array<MenuItemSpec, 1> kHelpItems = {{
    {CommandId::About, "&О программе"},
}};

constexpr std::array<MenuPopupSpec, 6> kMenu = {{
    {"&Файл", kFileItems},
    {"&Правка", kEditItems},
    {"&Вид", kViewItems},
    {"&Настройки", kSettingsItems},
    {kWindowPopupTitle, kWindowItems},
    {"&?", kHelpItems},
}};

}  // namespace

std::span<const MenuPopupSpec> MainMenuLayout() { return kMenu; }
