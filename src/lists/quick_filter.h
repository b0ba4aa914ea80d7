#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ListRowModel;

// The words of a quick filter: what the reader typed, split at blanks, in code page 1251, folded
// as the filter compares (lower case, ё as е).
std::vector<std::string> FilterWords(const QString& typed);

// Whether every row that holds all the words of `longer` holds all those of `shorter` too: when
// each word of shorter stands inside a word of longer. The rows of longer are then found among
// those of shorter, as when the reader types on.
bool FilterNarrows(std::span<const std::string> longer, std::span<const std::string> shorter);

// The items of candidates, in their order, that hold every word in one of their first
// columnCount cells each (folded as FilterWords folds).
std::vector<std::int32_t> ItemsHoldingAll(const ListRowModel& rows, std::span<const std::int32_t> candidates,
                                          int columnCount, std::span<const std::string> words);
