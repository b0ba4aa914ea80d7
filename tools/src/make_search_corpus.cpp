// make-search-corpus folder [megabytes] [books]: a synthetic library for measuring the full-text
// search, laid out as a disc: folder/textsr.dbf, folder/disc/library.#01 and each book in code
// page 866 in a stored archive folder/disc/RUSSIAN/<genre>/<name>.RAR; beside them each book's
// text as the extraction gives it (code page 1251) in folder/texts/<record>.txt, and
// folder/corpus.done once all is written. The words are Russian word forms drawn by Zipf's law:
// the forms of Debian's Russian fortunes by their frequency there first, then every form that
// the affix rules of Debian's Russian hunspell dictionary make of its words. 1100 MB in 6400
// books unless told.
#include "platform/codepage.h"
#include "retrieval/genre_table.h"
#include "search/word_folding.h"
#include "support/dbase_writer.h"
#include "support/rar_writer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Turns two installed word sources into one ranked list of forms, then draws words from it to
// write the books, the catalogue and the completion marker. RankedForms puts counted words first
// and the shuffled output of DictionaryForms after them, and main turns the ranks into running
// sums of weights that BookText searches. Worker threads take record numbers from a shared
// counter, and each fills its own row of a table sized beforehand. The catalogue is written only
// after the threads are joined, and the marker last. Random generators have fixed seeds or seeds
// taken from the record number, so thread scheduling does not change a book's text.
constexpr const char* kDictionary = "/usr/share/hunspell/ru_RU";
constexpr const char* kFortunes = "/usr/share/games/fortunes/ru";
// Counted in bytes, which equals characters because the text is built in a single-byte code page.
constexpr std::size_t kLineWidth = 72;

// A file that cannot be opened gives an empty string, not an error. A missing dictionary therefore
// shows up only as too few forms, which main checks.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Works on code page 1251 bytes: 0xC0 to 0xFF are the letters except Ё (0xA8) and ё (0xB8), which
// lie apart. Hyphens pass, the empty string does not.
bool AllRussian(std::string_view ansi) {
  return !ansi.empty() && std::all_of(ansi.begin(), ansi.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0xC0 || b == 0xA8 || b == 0xB8 || c == '-';
  });
}

// One affix rule: strip the ending, add another, where the word ends as the condition says.
struct Suffix {
  std::string strip;
  std::string add;
  // Lined up with the end of the word, so two entries test its last two characters.
  std::vector<std::pair<bool, std::string>> condition;  // per character from the left: negated, set
};

// A literal becomes a set of one character, [^xy] a negated set of x and y, and a dot a negated
// empty set, which accepts every character. Without a closing bracket the rest of the text becomes
// the set and the loop ends.
std::vector<std::pair<bool, std::string>> ParseCondition(std::string_view text) {
  std::vector<std::pair<bool, std::string>> parts;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '[') {
      const std::size_t close = text.find(']', i);
      const bool negated = i + 1 < text.size() && text[i + 1] == '^';
      const std::size_t from = i + (negated ? 2 : 1);
      parts.emplace_back(negated, std::string(text.substr(from, close - from)));
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (text[i] == '.') {
      parts.emplace_back(true, std::string());
      ++i;
    } else {
      parts.emplace_back(false, std::string(1, text[i]));
      ++i;
    }
  }
  return parts;
}

bool Matches(std::string_view word, const Suffix& rule) {
  const auto& condition = rule.condition;
  // The length tests come first because the subtractions below are unsigned and would wrap for a
  // word shorter than the ending or the condition.
  if (word.size() < condition.size() || word.size() < rule.strip.size() ||
      word.substr(word.size() - rule.strip.size()) != rule.strip) {
    return false;
  }
  const std::size_t from = word.size() - condition.size();
  for (std::size_t i = 0; i < condition.size(); ++i) {
    const bool inSet = condition[i].second.find(word[from + i]) != std::string::npos;
    // Fails when the character is in a negated set or missing from a plain one; both cases reduce
    // to this one equality.
    if (inSet == condition[i].first) {
      return false;
    }
  }
  return true;
}

// Every form the dictionary's words take, in code page 1251.
std::vector<std::string> DictionaryForms() {
  std::map<char, std::vector<Suffix>> rules;
  std::istringstream aff(ReadAll(std::string(kDictionary) + ".aff"));
  for (std::string line; std::getline(aff, line);) {
    std::istringstream fields(line);
    std::string kind, flag, strip, add, condition;
    // Lines with fewer than five fields, such as the header that opens each rule group, fail the
    // read and are skipped. Prefix rules are skipped too, and flags must be one byte because the
    // word list below is read flag by flag.
    if (!(fields >> kind >> flag >> strip >> add >> condition) || kind != "SFX" || flag.size() != 1) {
      continue;
    }
    Suffix rule;
    rule.strip = strip == "0" ? std::string() : Utf8ToAnsi(strip);
    // Anything after a slash is further flags for the new form; it is cut off, so rules are
    // applied only one level deep.
    rule.add = Utf8ToAnsi(add.substr(0, add.find('/')));
    rule.add = rule.add == "0" ? std::string() : rule.add;
    // A lone dot becomes an empty condition, which Matches accepts for any word that has the
    // ending to strip.
    rule.condition = ParseCondition(condition == "." ? std::string() : Utf8ToAnsi(condition));
    rules[flag[0]].push_back(std::move(rule));
  }
  std::vector<std::string> forms;
  std::istringstream dic(ReadAll(std::string(kDictionary) + ".dic"));
  std::string line;
  std::getline(dic, line);  // the count
  while (std::getline(dic, line)) {
    const std::size_t slash = line.find('/');
    const std::string word = Utf8ToAnsi(line.substr(0, slash));
    if (!AllRussian(word)) {
      continue;
    }
    forms.push_back(word);
    if (slash == std::string::npos) {
      continue;
    }
    for (const char flag : line.substr(slash + 1)) {
      // Indexing with a flag that has no suffix rules adds an empty list, so the loop simply does
      // nothing.
      for (const Suffix& rule : rules[flag]) {
        if (Matches(word, rule)) {
          forms.push_back(word.substr(0, word.size() - rule.strip.size()) + rule.add);
        }
      }
    }
  }
  return forms;
}

// The word forms, most frequent first.
std::vector<std::string> RankedForms() {
  std::unordered_map<std::string, std::size_t> counts;
  std::error_code error;
  // With the error code passed, a missing folder gives an empty loop instead of an exception, and
  // the ranking then rests on the dictionary alone.
  for (const auto& entry : fs::directory_iterator(kFortunes, error)) {
    if (entry.path().extension() != ".u8") {
      continue;
    }
    const std::string ansi = Utf8ToAnsi(ReadAll(entry.path()));
    ForEachWord(ansi, [&](WordSpan span) {
      std::string word = ansi.substr(span.begin, span.end - span.begin);
      for (char& c : word) {
        const auto b = static_cast<unsigned char>(c);
        // Lower-cases in code page 1251, where capitals 0xC0 to 0xDF lie 0x20 below their small
        // letters; Ё needs its own case. Words that differ only in capitals are thus counted
        // together.
        c = b >= 0xC0 && b < 0xE0 ? static_cast<char>(b + 0x20) : b == 0xA8 ? '\xB8' : c;
      }
      if (AllRussian(word)) {
        ++counts[word];
      }
    });
  }
  std::vector<std::pair<std::string, std::size_t>> frequent(counts.begin(), counts.end());
  // Equal counts are ordered by the word itself, so the ranking does not depend on the hash map's
  // iteration order.
  std::sort(frequent.begin(), frequent.end(),
            [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
  std::vector<std::string> ranked;
  std::unordered_set<std::string> seen;
  for (auto& [word, count] : frequent) {
    seen.insert(word);
    ranked.push_back(word);
  }
  std::vector<std::string> rest;
  for (std::string& form : DictionaryForms()) {
    // Drops forms already ranked by frequency as well as duplicates that different rules or words
    // produce. The insert copies the form, so moving it afterwards is sound.
    if (seen.insert(form).second) {
      rest.push_back(std::move(form));
    }
  }
  // Spreads the forms of one word, which the dictionary yields side by side, over distant ranks.
  // The fixed seed keeps the order the same from run to run.
  std::shuffle(rest.begin(), rest.end(), std::mt19937(7));
  ranked.insert(ranked.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return ranked;
}

char Capital(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0xE0 ? static_cast<char>(b - 0x20) : b == 0xB8 ? '\xA8' : c;
}

// A book of about `bytes` characters: sentences of Zipf-drawn words in paragraphs, hard-wrapped
// at 72 columns with CR LF as DOS texts are.
std::string BookText(const std::vector<std::string>& forms, const std::vector<double>& cumulative,
                     std::size_t bytes, std::uint32_t seed) {
  std::mt19937 random(seed);
  // Draws between zero and the sum of all weights, so forms must not be empty.
  std::uniform_real_distribution<double> uniform(0.0, cumulative.back());
  std::string text;
  text.reserve(bytes + 256);
  std::string line = "     ";
  int sentence = 0;
  int sentencesLeft = 3 + static_cast<int>(random() % 6);
  const auto flush = [&] {
    // Trimming also turns a line holding only the paragraph indent into a blank one.
    while (!line.empty() && line.back() == ' ') {
      line.pop_back();
    }
    text += line;
    text += "\r\n";
    line.clear();
  };
  while (text.size() < bytes) {
    // Finds the first running sum above the draw: with sums 1, 1.5 and 1.83, a draw of 1.2 gives
    // rank 1, the second form. The clamp below covers a draw that rounding brings up to the last
    // sum.
    const auto rank = static_cast<std::size_t>(
        std::upper_bound(cumulative.begin(), cumulative.end(), uniform(random)) - cumulative.begin());
    std::string word = forms[std::min(rank, forms.size() - 1)];
    if (sentence == 0) {
      word[0] = Capital(word[0]);
    }
    ++sentence;
    // A sentence has at least five words, then ends with a chance of one in nine at each word. The
    // short circuit skips the draw for the first four, so reordering the test would change the
    // text that follows.
    const bool ends = sentence > 4 && random() % 9 == 0;
    // An ending is an exclamation mark one time in seven, a question mark in a sixth of the rest,
    // otherwise a full stop. Inside a sentence one word in eight gets a comma.
    word += ends ? (random() % 7 == 0 ? "!" : random() % 6 == 0 ? "?" : ".") : random() % 8 == 0 ? "," : "";
    // The extra one is the space added after the word, so the limit holds before flush trims it.
    if (line.size() + word.size() + 1 > kLineWidth) {
      flush();
    }
    line += word;
    line += ' ';
    if (ends) {
      sentence = 0;
      if (--sentencesLeft == 0) {
        flush();
        line = "     ";
        sentencesLeft = 3 + static_cast<int>(random() % 6);
      }
    }
  }
  flush();
  return text;
}

std::string AnsiToOem(std::string text) {
  std::array<char, 256> table{};
  // Starts as the identity, so spaces, punctuation and line ends pass through unchanged.
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b] = static_cast<char>(b);
  }
  for (std::size_t b = 128; b < table.size(); ++b) {
    const unsigned char ansi = OemByteToAnsi(static_cast<unsigned char>(b));
    // Inverts only the letters, so no other OEM byte can overwrite an identity entry.
    if (ansi >= 0xC0 || ansi == 0xA8 || ansi == 0xB8) {
      table[ansi] = static_cast<char>(b);
    }
  }
  for (char& c : text) {
    c = table[static_cast<unsigned char>(c)];
  }
  return text;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: make-search-corpus folder [megabytes] [books]\n");
    return 2;
  }
  const fs::path folder = argv[1];
  const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1100;
  const std::size_t books = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 6400;
  try {
    // Removed before anything else, so an interrupted run leaves no marker from an earlier one.
    fs::remove(folder / "corpus.done");
    fs::create_directories(folder / "texts");
    fs::create_directories(folder / "disc");
    WriteFile(folder / "disc" / "library.#01", "");
    const std::vector<std::string> forms = RankedForms();
    if (forms.size() < 10000) {
      std::fprintf(stderr, "make-search-corpus: too few word forms (install hunspell-ru and fortunes-ru)\n");
      return 1;
    }
    std::vector<double> cumulative(forms.size());
    double sum = 0;
    for (std::size_t rank = 0; rank < forms.size(); ++rank) {
      sum += 1.0 / static_cast<double>(rank + 1);
      cumulative[rank] = sum;
    }
    // Sizes around the mean, from a tenth to three times it.
    const double mean = static_cast<double>(megabytes << 20) / static_cast<double>(books);
    std::vector<std::size_t> sizes(books);
    std::mt19937 sizing(11);
    // Shape 2 and scale 0.5 give an average of 1, so the draw acts as a factor on the mean size.
    std::gamma_distribution<double> spread(2.0, 0.5);
    double total = 0;
    for (std::size_t& size : sizes) {
      size = static_cast<std::size_t>(mean * std::clamp(spread(sizing), 0.1, 3.0));
      total += static_cast<double>(size);
    }
    // Clamping and chance shift the sum, so all sizes are scaled back to the requested total. The
    // added one keeps every size above zero, so BookText writes at least one word.
    for (std::size_t& size : sizes) {
      size = static_cast<std::size_t>(static_cast<double>(size) * mean * static_cast<double>(books) / total) + 1;
    }
    std::vector<CatalogueRow> rows(books);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
      // The atomic increment gives each record to one thread. After a failure the others finish
      // their current book and stop.
      for (std::size_t record = next++; record < books && !failed; record = next++) {
        const GenreEntry& genre = GenreTable[record % GenreTable.size()];
        std::string name = std::to_string(record);
        // Pads to seven digits, so record 42 becomes S0000042, eight characters as DOS names
        // allow. The inner minimum keeps the unsigned subtraction from wrapping for longer
        // numbers.
        name = "S" + std::string(7 - std::min<std::size_t>(7, name.size()), '0') + name;
        const std::string ansi = BookText(forms, cumulative, sizes[record], static_cast<std::uint32_t>(record) * 7919U + 1);
        const std::string oem = AnsiToOem(ansi);
        // An exception leaving a thread's function would end the process, so a write failure is
        // caught here and passed to main through the flag.
        try {
          const fs::path genreFolder = folder / "disc" / "RUSSIAN" / std::string(genre.directory);
          fs::create_directories(genreFolder);
          const std::vector<std::uint8_t> archive =
              WriteStoredRar({RarEntry{std::string(name) + ".TXT", std::vector<std::uint8_t>(oem.begin(), oem.end())}});
          WriteFile(genreFolder / (std::string(name) + ".RAR"),
                    std::string_view(reinterpret_cast<const char*>(archive.data()), archive.size()));
          // Converted back from the archived bytes rather than copied from the original, so it has
          // been through the same conversion as an extracted book.
          std::string shown = oem;
          OemToAnsi(shown);
          WriteFile(folder / "texts" / (std::to_string(record) + ".txt"), shown);
        } catch (const std::exception& failure) {
          std::fprintf(stderr, "make-search-corpus: %s\n", failure.what());
          failed = true;
        }
        // The title: the book's first words.
        std::string title = AnsiToUtf8(std::string_view(ansi).substr(5, 40));
        title = title.substr(0, title.find('\r'));
        // Authors repeat every 997 records. The size is in whole KiB plus one, so 180224 bytes
        // give 177 and a tiny book still gives 1.
        rows[record] = MakeCatalogueRow("Автор " + std::to_string(record % 997), title,
                                        AnsiToUtf8(genre.genre), static_cast<std::int32_t>(oem.size() >> 10) + 1,
                                        name, 1, 0);
      }
    };
    std::vector<std::thread> threads;
    // The reported thread count may be zero when unknown, hence the minimum of one.
    for (unsigned i = 0; i < std::max(1U, std::thread::hardware_concurrency()); ++i) {
      threads.emplace_back(work);
    }
    // Joining also makes the rows written by the workers visible to this thread.
    for (std::thread& thread : threads) {
      thread.join();
    }
    if (failed) {
      return 1;
    }
    const std::vector<unsigned char> catalogue = WriteCatalogue(rows);
    WriteFile(folder / "textsr.dbf", std::string_view(reinterpret_cast<const char*>(catalogue.data()), catalogue.size()));
    // Adds up the target sizes, not the lengths written, which run slightly over.
    std::size_t bytes = 0;
    for (const std::size_t size : sizes) {
      bytes += size;
    }
    WriteFile(folder / "corpus.done", std::to_string(books) + " books, about " + std::to_string(bytes >> 20) +
                                          " MB, " + std::to_string(forms.size()) + " word forms\n");
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make-search-corpus: %s\n", failure.what());
    return 1;
  }
  return 0;
}
