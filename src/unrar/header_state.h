#pragma once

// What a check of an archive's main header found.
enum class HeaderState {
  Intact,
  Damaged,
  Encrypted,  // the archive's headers are encrypted and cannot be read without a password
};
