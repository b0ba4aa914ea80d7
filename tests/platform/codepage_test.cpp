/*
 * Holds the code page conversions to an independent reference. For single bytes, Iconv runs the C
 * library's converter and the tests compare its answer with the function under test; where iconv
 * has no mapping, they check the substitute instead: an ASCII look-alike or U+FFFD. Hand-written
 * cases cover what single bytes cannot show, such as a NUL inside a text, a kept length and
 * surrogate pairs. The tests share no state.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <QString>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// One byte through the C library's converter; nothing when it has no mapping.
std::optional<std::string> Iconv(const char* from, const char* to, const std::string& input) {
  // iconv_open takes the target first, the reverse of this helper's parameter order.
  iconv_t converter = ::iconv_open(to, from);
  // Failure is the value -1, not null. It is recorded as a test failure because the nullopt alone
  // would read as a byte without a mapping.
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv lacks " << from << " or " << to;
    return std::nullopt;
  }
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char buffer[16];
  char* out = buffer;
  std::size_t outLeft = sizeof buffer;
  const std::size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
  ::iconv_close(converter);
  if (result == static_cast<std::size_t>(-1) || inLeft != 0) {
    return std::nullopt;
  }
  // iconv has moved out past the last byte it wrote, so the distance from buffer is the output's
  // length.
  return std::string(buffer, static_cast<std::size_t>(out - buffer));
}

// strchr also finds the string's closing NUL, so without the second test a zero byte would pass as
// a look-alike.
bool IsAsciiLookAlike(unsigned char c) { return std::strchr("-|+=#?", c) != nullptr && c != 0; }

TEST(OemToAnsi, EveryByteMatchesIconvWhereCodePage1251HasTheCharacter) {
  int exact = 0;
  for (int b = 0; b < 256; ++b) {
    const std::string oem(1, static_cast<char>(b));
    const auto expected = Iconv("CP866", "CP1251", oem);
    const unsigned char actual = OemByteToAnsi(static_cast<unsigned char>(b));
    if (expected) {
      ASSERT_EQ(expected->size(), 1u);
      EXPECT_EQ(static_cast<unsigned char>((*expected)[0]), actual) << "byte 0x" << std::hex << b;
      ++exact;
    } else {
      EXPECT_TRUE(IsAsciiLookAlike(actual)) << "byte 0x" << std::hex << b << " gave 0x" << int(actual);
    }
  }
  // All of ASCII, the 66 Russian letters and the signs that both share.
  EXPECT_GE(exact, 128 + 66);
}

TEST(OemToAnsi, BoxDrawingStaysAligned) {
  struct Case {
    unsigned char oem;
    char ansi;
  } cases[] = {{0xC4, '-'}, {0xB3, '|'}, {0xBA, '|'}, {0xCD, '='}, {0xC5, '+'}, {0xDA, '+'},
               {0xC9, '+'}, {0xBC, '+'}, {0xB0, '#'}, {0xDB, '#'}, {0xDF, '#'}};
  for (const Case& c : cases) {
    EXPECT_EQ(OemByteToAnsi(c.oem), static_cast<unsigned char>(c.ansi)) << "byte 0x" << std::hex << int(c.oem);
  }
}

TEST(OemToAnsi, ConvertsInPlaceAndKeepsTheLength) {
  // "Привет, Ёж" in code page 866, with a NUL inside that must not stop the conversion.
  std::string text = "\x8F\xE0\xA8\xA2\xA5\xE2, \xF0\xA6";
  // A string built from a literal ends at its first NUL, so this one is appended by hand. The text
  // is then 10 + 1 + 1 = 12 bytes long.
  text.push_back('\0');
  text += "\xAD";
  const std::size_t length = text.size();
  OemToAnsi(text);
  ASSERT_EQ(text.size(), length);
  EXPECT_EQ(AnsiToUtf8(text), std::string("Привет, Ёж") + '\0' + "н");
}

TEST(AnsiToShownUtf8, ShowsEachControlCharacterAsItsHexCodeAndConvertsTheRest) {
  struct Case {
    const char* name;
    std::string ansi;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"plain Cyrillic", "\xD4\xE0\xED\xF2\xE0\xF1\xF2\xE8\xEA\xE0", "Фантастика"},
      {"empty", "", ""},
      {"line breaks and a tab", "a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
      {"NUL inside", std::string("AB\0C", 4), "AB\\x00C"},
      {"control characters only", "\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
      {"beside Cyrillic", "\xD0\x1B\xC0", "Р\\x1BА"},
      {"a DOS path keeps its backslashes", "E:\\RUSSIAN\\X\x01.RAR", "E:\\RUSSIAN\\X\\x01.RAR"},
      {"the unassigned byte", "\x98", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToShownUtf8(c.ansi), c.shown) << c.name;
  }
  // Every byte: the printable ones as AnsiToUtf8 gives them, the others as four characters.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    // 0x7F is the one code escaped above 0x1F; bytes from 0x80 up go the ordinary way, 0x98
    // included.
    if (b < 0x20 || b == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      EXPECT_EQ(AnsiToShownUtf8(byte), escaped) << "byte " << b;
    } else {
      EXPECT_EQ(AnsiToShownUtf8(byte), AnsiToUtf8(byte)) << "byte " << b;
    }
  }
}

TEST(AnsiToQString, MatchesIconvForEveryAssignedByte) {
  for (int b = 0; b < 256; ++b) {
    const auto expected = Iconv("CP1251", "UTF-8", std::string(1, static_cast<char>(b)));
    const QString actual = AnsiToQString(std::string(1, static_cast<char>(b)));
    // An ASSERT, since at(0) below needs a character to be there.
    ASSERT_EQ(actual.size(), 1);
    if (expected) {
      EXPECT_EQ(actual.toStdString(), *expected) << "byte 0x" << std::hex << b;
    } else {
      EXPECT_EQ(actual.at(0).unicode(), 0xFFFD) << "byte 0x" << std::hex << b;
    }
  }
}

TEST(QStringToAnsi, RoundTripsCodePage1251AndMarksTheRest) {
  std::string all;
  // 0x98 is left out because it reads as U+FFFD, which has no byte to go back to.
  for (int b = 1; b < 256; ++b) {
    if (b != 0x98) {
      all.push_back(static_cast<char>(b));
    }
  }
  EXPECT_EQ(QStringToAnsi(AnsiToQString(all)), all);
  // The literal is split after \xB9 because the 5 would otherwise count as another hex digit of
  // the escape. The two ideographs give one question mark each.
  EXPECT_EQ(Utf8ToAnsi("Ёлка №5 — 日本"), "\xA8\xEB\xEA\xE0 \xB9" "5 \x97 ??");
}

TEST(QStringToAnsi, ACharacterBeyondTheBasicPlaneIsOneMark) {
  struct Case {
    QString text;
    std::string ansi;
  };
  // The two UTF-16 halves of U+1F600. Together, high before low, they are one character and give
  // one mark; alone or reversed, each half gives its own.
  const QChar high(char16_t{0xD83D});
  const QChar low(char16_t{0xDE00});
  const Case cases[] = {
      {QString::fromUtf8("\xF0\x9F\x98\x80"), "?"},                          // U+1F600
      {QString::fromUtf8("a\xF0\x9F\x98\x80\xF0\x9F\x98\x80" "b"), "a??b"},  // two of them
      {QString::fromUtf8("\xF0\x90\x8C\xB0\xD0\x96"), "?\xC6"},                // U+10330, then Ж
      {QString(high) + u'x', "?x"},                                          // a high half alone
      {QString(u'x') + low, "x?"},                                           // a low half alone
      {QString(low) + high, "??"},  // halves in the wrong order
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QStringToAnsi(c.text), c.ansi) << c.text.toStdString();
  }
}

}  // namespace
