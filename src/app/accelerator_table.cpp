/*
 * Looks up the keys of a command in one constant table that pairs each key with a command.
 */
#include "app/accelerator_table.h"

#include <QKeyCombination>

#include <array>

namespace {

struct AcceleratorSpec {
  QKeyCombination key;
  CommandId command;
};

// Only keys of commands that some window runs: a book's text cannot be cut, pasted or undone.
const std::array<AcceleratorSpec, 9> kAccelerators = {{
    {Qt::CTRL | Qt::Key_C, CommandId::Copy},
    {Qt::CTRL | Qt::Key_F, CommandId::Find},
    {Qt::CTRL | Qt::Key_H, CommandId::History},
    {Qt::CTRL | Qt::Key_L, CommandId::BookList},
    {Qt::CTRL | Qt::Key_G, CommandId::GoToPlace},
    {QKeyCombination(Qt::Key_F3), CommandId::FindNext},
    {Qt::CTRL | Qt::Key_Insert, CommandId::Copy},
    {Qt::CTRL | Qt::Key_T, CommandId::Contents},
    {Qt::CTRL | Qt::Key_R, CommandId::AutoScroll},
}};

}  // namespace

// Scans the whole table, since a command may stand in more than one row: Copy gives Ctrl+C and
// then Ctrl+Insert. A command in no row gives an empty list.
QList<QKeySequence> AcceleratorKeys(CommandId command) {
  QList<QKeySequence> keys;
  for (const AcceleratorSpec& accelerator : kAccelerators) {
    if (accelerator.command == command) {
      keys.append(QKeySequence(accelerator.key));
    }
  }
  return keys;
}
