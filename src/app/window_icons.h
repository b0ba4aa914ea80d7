#pragma once

#include <QIcon>

// The icons of the main window and of the three kinds of child window, each at 32 x 32 and
// 16 x 16 in sixteen colours.
enum class WindowIconId { MainFrame = 128, BookList = 129, BookView = 130, History = 131 };

QIcon WindowIcon(WindowIconId id);
