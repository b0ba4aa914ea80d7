#include "app/accelerator_table.h"

#include <array>

namespace {

const std::array<AcceleratorSpec, 14> kAccelerators = {{
    {Qt::CTRL | Qt::Key_C, CommandId::Copy},
    {Qt::CTRL | Qt::Key_F, CommandId::Find},
    {Qt::CTRL | Qt::Key_H, CommandId::History},
    {Qt::CTRL | Qt::Key_L, CommandId::BookList},
    {Qt::CTRL | Qt::Key_V, CommandId::Paste},
    {Qt::ALT | Qt::Key_Backspace, CommandId::Undo},
    {Qt::SHIFT | Qt::Key_Delete, CommandId::Cut},
    {QKeyCombination(Qt::Key_F3), CommandId::FindNext},
    {QKeyCombination(Qt::Key_F6), CommandId::NextPane},
    {Qt::SHIFT | Qt::Key_F6, CommandId::PreviousPane},
    {Qt::CTRL | Qt::Key_Insert, CommandId::Copy},
    {Qt::SHIFT | Qt::Key_Insert, CommandId::Paste},
    {Qt::CTRL | Qt::Key_X, CommandId::Cut},
    {Qt::CTRL | Qt::Key_Z, CommandId::Undo},
}};

}  // namespace

std::span<const AcceleratorSpec> AcceleratorTable() { return kAccelerators; }

QList<QKeySequence> AcceleratorKeys(CommandId command) {
  QList<QKeySequence> keys;
  for (const AcceleratorSpec& accelerator : kAccelerators) {
    if (accelerator.command == command) {
      keys.append(QKeySequence(accelerator.key));
    }
  }
  return keys;
}
