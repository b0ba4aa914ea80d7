#pragma once

#include "catalogue/catalogue_record.h"

#include <array>

enum class FieldKind : int { Character = 1, Numeric = 2 };
enum class FieldDestination { Author, Title, Genre, Size, FileName, Disc, IsNew, None };

struct CatalogueField {
  int width;  // bytes; 0 ends the table
  FieldKind kind;
  FieldDestination destination;
};

// Where each field of a record lies, in file order after the deletion flag. The field
// descriptors of the file itself are not read.
inline constexpr std::array<CatalogueField, 8> CatalogueLayout = {{
    {20, FieldKind::Character, FieldDestination::Author},
    {55, FieldKind::Character, FieldDestination::Title},
    {10, FieldKind::Character, FieldDestination::Genre},
    {8, FieldKind::Numeric, FieldDestination::Size},
    {8, FieldKind::Character, FieldDestination::FileName},
    {2, FieldKind::Numeric, FieldDestination::Disc},
    {1, FieldKind::Numeric, FieldDestination::IsNew},
    {0, FieldKind::Character, FieldDestination::None},
}};

// Deletion flag plus the seven fields.
inline constexpr int kMinimumRecordLength = 105;
// The record buffer of the reader.
inline constexpr int kMaximumRecordLength = 512;
