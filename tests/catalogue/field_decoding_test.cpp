#include "catalogue/field_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

TEST(TrimCharacterField, DropsTrailingBlanksDownToTwoBytesAtEveryWidth) {
  // Every width a field may have and every place its text may end, across the word boundaries
  // that the blank skipping works in.
  for (std::size_t width = 0; width <= 24; ++width) {
    for (std::size_t text = 0; text <= width; ++text) {
      for (const std::string body : {"x", "x y"}) {  // with inner blanks, too
        std::string field(width, ' ');
        for (std::size_t i = 0; i < text; ++i) {
          field[i] = body[i % body.size()];
        }
        if (text > 0) {
          field[text - 1] = 'x';  // the text ends here
        }
        const std::size_t kept = std::max(text, std::min<std::size_t>(width, 2));
        SCOPED_TRACE("'" + field + "'");
        EXPECT_EQ(TrimCharacterField(field), field.substr(0, kept));
      }
    }
  }
}

TEST(TrimCharacterField, TreatsOnlyTheBlankAsPadding) {
  const std::string cases[] = {"ab\t", std::string("ab\0", 3), "ab\xA0", "abc_"};
  for (const std::string& field : cases) {
    EXPECT_EQ(TrimCharacterField(field), field) << "'" << field << "'";
  }
}

TEST(ParseNumericField, ClampsWhatAWideFieldCannotHold) {
  struct Case {
    const char* field;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"2147483647", std::numeric_limits<std::int32_t>::max()},
      {"99999999999999999999", std::numeric_limits<std::int32_t>::max()},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"-99999999999999999999", std::numeric_limits<std::int32_t>::min()},
      {"-", 0},
      {"+-1", 0},
      {" - 1", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNumericField(c.field), c.expected) << c.field;
  }
}

TEST(ParseNumericField, ReadsNothingBeyondTheField) {
  const std::string bytes = "  1234567";
  // The view ends before the last digit; the digit after it must not count.
  EXPECT_EQ(ParseNumericField(std::string_view(bytes).substr(0, 6)), 1234);
  EXPECT_EQ(ParseNumericField(std::string_view(bytes).substr(0, 0)), 0);
}

}  // namespace
