#pragma once

#include "platform/drive_table.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The discs named on the command line, folders or disc images, mapped for this session only.
struct StartDiscs {
  std::map<char, std::string> letters;  // each usable disc on a letter of its own
  std::optional<char> chosen;           // the letter of the first that holds the catalogue, else of the first
  std::vector<std::string> rejected;    // what holds neither a marker file nor the catalogue, as given
};

// The arguments that are not options, each made absolute and looked at; the usable ones take the
// letters from D: on that `drives` leaves free.
StartDiscs ExamineStartDiscs(const std::vector<std::string>& arguments, const DriveTable& drives);

// The drive table with the session's discs on their letters.
DriveTable WithStartDiscs(DriveTable drives, const StartDiscs& discs);

// "…: neither a marker file of the library (library.#01, library.#02) nor textsr.dbf is there".
std::string RejectedDiscMessage(const std::string& path);
