#pragma once

#include <QIcon>

// The main window and the three kinds of child window: each has its own icon, and the child
// windows' sizes are remembered by kind.
enum class WindowIconId { MainFrame, BookList, BookView, History };

// The kind's icon at 32 x 32 and 16 x 16, from the program's resources.
QIcon WindowIcon(WindowIconId id);
