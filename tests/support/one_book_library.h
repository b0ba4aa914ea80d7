#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A library of one book, to measure how a long text opens: folder/textsr.dbf with the book as
// record 0 ("Автор", "Книга", genre "классика", disc 1, file name BOOK) and the disc in
// folder/disc: its marker library.#01 and RUSSIAN/Classics/BOOK.RAR, a stored archive holding
// the text (code page 866) as BOOK.TXT. Gives the archive's path; throws when it cannot write.
std::string WriteOneBookLibrary(const std::filesystem::path& folder, const std::vector<std::uint8_t>& oemText);
