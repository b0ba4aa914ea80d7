#pragma once

#include <array>
#include <optional>
#include <string_view>

// One genre as the catalogue names it (code page 1251, as the book table holds it) and the folder
// under "RUSSIAN" on the disc that holds its books.
struct GenreEntry {
  std::string_view genre;
  std::string_view directory;
};

inline constexpr std::size_t kGenreCount = 39;

// In search order: the first row that matches wins.
inline constexpr const std::array<GenreEntry, kGenreCount> GenreTable = {{
    {"\xE0\xED\xE5\xEA\xE4\xEE\xF2\xFB", "Anecdots"},  // анекдоты
    {"\xE1\xEE\xE5\xE2\xE8\xEA", "Action"},  // боевик
    {"\xE3\xE0\xE4\xE0\xED\xE8\xE5", "Talers"},  // гадание
    {"\xE4\xE5\xF2\xE5\xEA\xF2\xE8\xE2", "Detect"},  // детектив
    {"\xE4\xE5\xF2\xF1\xEA\xE0\xFF", "Children"},  // детская
    {"\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2", "Document"},  // документ
    {"\xE4\xEE\xEC", "Home"},  // дом
    {"\xE4\xF0\xE0\xEC\xE0", "Drama"},  // драма
    {"\xE6\xE5\xED. \xF0\xEE\xEC\xE0\xED", "LOVER"},  // жен. роман
    {"\xE6\xF3\xF0\xED\xE0\xEB", "Journal"},  // журнал
    {"\xE7\xE0\xEA\xEE\xED. \xE0\xEA\xF2", "Acts"},  // закон. акт
    {"\xE8\xF1\xF2\xEE\xF0\xE8\xFF", "History"},  // история
    {"\xEA\xEB\xE0\xF1\xF1\xE8\xEA\xE0", "Classics"},  // классика
    {"\xEA\xF0\xE8\xEC\xE8\xED\xE0\xEB", "Criminal"},  // криминал
    {"\xEB\xE8\xF0\xE8\xEA\xE0", "Lyric"},  // лирика
    {"\xEC\xE5\xE4\xE8\xF6\xE8\xED\xE0", "Medic"},  // медицина
    {"\xEC\xE5\xEC\xF3\xE0\xF0\xFB", "Memor"},  // мемуары
    {"\xED-\xF4\xE0\xED\xF2\xE0\xF1\xF2.", "Sfiction"},  // н-фантаст.
    {"\xED\xE0\xF3\xEA\xE0", "Science"},  // наука
    {"\xEF\xE5\xF1\xED\xE8", "Songs"},  // песни
    {"\xEF\xEE\xEB\xE8\xF2\xE8\xEA\xE0", "Politics"},  // политика
    {"\xEF\xF0\xE8\xEA\xEB\xFE\xF7\xE5\xED", "Adventur"},  // приключен
    {"\xEF\xF1\xE8\xF5\xEE\xEB\xEE\xE3\xE8\xFF", "Psyhol"},  // психология
    {"\xF0\xE5\xEB\xE8\xE3\xE8\xFF", "Religion"},  // религия
    {"\xF1\xE5\xEA\xF1-\xF3\xF7\xE5\xE1\xE0", "Sex-tech"},  // секс-учеба
    {"\xF1\xEA\xE0\xE7\xEA\xE0", "Tales"},  // сказка
    {"\xF1\xEB\xEE\xE2\xE0\xF0\xFC", "Diction"},  // словарь
    {"\xF1\xEF\xEE\xF0\xF2", "Sport"},  // спорт
    {"\xF1\xF2\xE8\xF5\xE8", "Poems"},  // стихи
    {"\xF2\xF0\xE8\xEB\xEB\xE5\xF0", "Thriller"},  // триллер
    {"\xF3\xF7\xE5\xE1\xE0", "Teacher"},  // учеба
    {"\xF4\xE8\xEB\xEE\xF1\xEE\xF4\xE8\xFF", "Phylos"},  // философия
    {"\xF4\xFD\xED\xF2\xE0\xE7\xE8", "Fantasy"},  // фэнтази
    {"\xFD\xE7\xEE\xF2\xE5\xF0\xE8\xEA\xE0", "Exoteric"},  // эзотерика
    {"\xFD\xEA\xEE\xED\xEE\xEC\xE8\xEA\xE0", "Economy"},  // экономика
    {"\xFD\xED\xF6\xE8\xEA\xEB\xEE\xEF", "Encicl"},  // энциклоп
    {"\xFD\xF0\xEE\xF2\xE8\xEA\xE0", "Erotic"},  // эротика
    {"\xFE\xEC\xEE\xF0", "Humor"},  // юмор
    {"\xFE\xEC\xEE\xF0 \xEF\xF0\xEE\xE3.", "Humor_pr"},  // юмор прог.
}};

// The directory of the first row whose genre equals the text; only the ASCII letters A to Z fold
// to their small letters, every other byte must be identical.
std::optional<std::string_view> FindGenreDirectory(std::string_view genre);
