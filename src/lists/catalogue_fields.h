/*
 * Works out at compile time where each field of a catalogue record lies, by adding up the widths
 * in CatalogueLayout. Code that reads raw record bytes takes its places from these constants, and
 * kColumnFields says which field a column shows.
 */
#pragma once

#include "catalogue/catalogue_layout.h"

// Where each field lies in a record's bytes (BookTable::recordBytes), from CatalogueLayout.
struct FieldPlace {
  int offset;
  int width;
};

constexpr FieldPlace PlaceOf(FieldDestination destination) {
  int offset = 0;
  for (const CatalogueField& field : CatalogueLayout) {
    // A width of 0 ends the layout; a field not found before it gets {0, 0}.
    if (field.width == 0) {
      break;
    }
    if (field.destination == destination) {
      return {offset, field.width};
    }
    // For widths 5, 10 and 20 the third field starts at 15.
    offset += field.width;
  }
  return {0, 0};
}

inline constexpr FieldPlace kTitlePlace = PlaceOf(FieldDestination::Title);
inline constexpr FieldPlace kAuthorPlace = PlaceOf(FieldDestination::Author);
inline constexpr FieldPlace kGenrePlace = PlaceOf(FieldDestination::Genre);
inline constexpr FieldPlace kSizePlace = PlaceOf(FieldDestination::Size);
inline constexpr FieldPlace kFileNamePlace = PlaceOf(FieldDestination::FileName);
inline constexpr FieldPlace kDiscPlace = PlaceOf(FieldDestination::Disc);
inline constexpr FieldPlace kIsNewPlace = PlaceOf(FieldDestination::IsNew);

// The book list's columns (BookListColumns) in their order, as the fields they show.
inline constexpr FieldDestination kColumnFields[] = {
    FieldDestination::Title,    FieldDestination::Author, FieldDestination::Genre, FieldDestination::Size,
    FieldDestination::FileName, FieldDestination::Disc,   FieldDestination::IsNew,
};
