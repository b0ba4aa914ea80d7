#include "bench_book_text.h"

#include "platform/codepage.h"

#include <map>
#include <random>

std::shared_ptr<const std::string> BookText(std::size_t length) {
  static std::map<std::size_t, std::shared_ptr<const std::string>> made;
  auto& text = made[length];
  if (text) {
    return text;
  }
  const std::string letters = Utf8ToAnsi("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
  std::mt19937 random(1837);
  std::uniform_int_distribution<int> wordLength(1, 12);
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::uniform_int_distribution<int> ending(0, 99);
  auto built = std::make_shared<std::string>();
  built->reserve(length + 16);
  while (built->size() < length) {
    for (int i = wordLength(random); i > 0; --i) {
      built->push_back(letters[letter(random)]);
    }
    const int end = ending(random);
    built->append(end < 1 ? ".\r\n" : end < 8 ? ", " : end < 12 ? ". " : " ");
  }
  built->resize(length);
  text = built;
  return text;
}
