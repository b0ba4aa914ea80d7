#pragma once

// The flags that the find dialog gives and takes.
enum FindFlags : unsigned {
  kFindDown = 0x1,
  kFindMatchCase = 0x4,
  kFindNext = 0x8,
  kFindDialogTerm = 0x40,
  kFindHideWholeWord = 0x10000,
};
