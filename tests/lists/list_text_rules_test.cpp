/*
 * Checks the text rules that the lists build on: reading a number at the start of a text, storing
 * column widths as comma-separated text, and ordering code page 1251 texts with Latin capitals
 * folded. Most cases are table rows handed to a parameterized test, with a PrintTo beside each row
 * type for readable output. The folded prefix is instead tested with random byte strings against
 * the full comparison, which the table cases pin down.
 */
#include "lists/ansi_text_order.h"
#include "lists/column_width_text.h"
#include "platform/leading_int.h"
#include "platform/codepage.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <ostream>

namespace {

struct LeadingIntCase {
  const char* text;
  int value;
  bool outOfRange;
};

// GoogleTest finds PrintTo by the argument's namespace, so it has to stay in the same one as the
// case type; otherwise the raw bytes of the struct are printed.
void PrintTo(const LeadingIntCase& c, std::ostream* out) { *out << CaseText(c.text) << "_gives_" << c.value; }

class ReadLeadingIntTest : public ::testing::TestWithParam<LeadingIntCase> {};

// Where atoi leaves overflow undefined, the value here stops at the nearest limit and outOfRange
// is set: "-2147483649" gives INT_MIN and true, while "-2147483648" is INT_MIN itself and gives
// false.
TEST_P(ReadLeadingIntTest, ReadsLikeAtoiWithoutOverflow) {
  const LeadingIntCase& c = GetParam();
  const LeadingInt result = ReadLeadingInt(c.text);
  EXPECT_EQ(result.value, c.value) << '"' << c.text << '"';
  EXPECT_EQ(result.outOfRange, c.outOfRange) << '"' << c.text << '"';
}

// A sign counts only with a digit right behind it, so "- 3" and "--3" give 0. A text without a
// number is also 0 with outOfRange false, so the result can't tell it from a real zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLeadingIntTest,
    ::testing::Values(LeadingIntCase{"120", 120, false}, LeadingIntCase{" 120", 120, false},
                      LeadingIntCase{"\t\n\v\f\r 7", 7, false}, LeadingIntCase{"12abc", 12, false},
                      LeadingIntCase{"abc", 0, false}, LeadingIntCase{"", 0, false},
                      LeadingIntCase{"-5", -5, false}, LeadingIntCase{"+9", 9, false},
                      LeadingIntCase{"- 3", 0, false}, LeadingIntCase{"--3", 0, false},
                      LeadingIntCase{"007", 7, false}, LeadingIntCase{"2147483647", INT_MAX, false},
                      LeadingIntCase{"2147483648", INT_MAX, true}, LeadingIntCase{"-2147483648", INT_MIN, false},
                      LeadingIntCase{"-2147483649", INT_MIN, true},
                      LeadingIntCase{"99999999999999999999999", INT_MAX, true}));

struct FieldCase {
  const char* stored;
  int column;
  const char* field;
};

void PrintTo(const FieldCase& c, std::ostream* out) { *out << CaseText(c.stored) << "_column_" << c.column; }

class ColumnWidthFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Columns count from 0. In "70,350,250," field 2 is 250, field 3 is the empty text after the last
// comma, and field 4 doesn't exist; the last two both come back empty. Spaces are kept, as " 120"
// shows.
TEST_P(ColumnWidthFieldTest, TakesTheTextBetweenCommas) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(ColumnWidthField(c.stored, c.column), c.field) << '"' << c.stored << "\" field " << c.column;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnWidthFieldTest,
    ::testing::Values(FieldCase{"70,350,250,", 0, "70"}, FieldCase{"70,350,250,", 2, "250"},
                      FieldCase{"70,350,250,", 3, ""}, FieldCase{"70,350,250,", 4, ""},
                      FieldCase{"70,350,250", 2, "250"}, FieldCase{"", 0, ""}, FieldCase{"", 5, ""},
                      FieldCase{",,9,", 1, ""}, FieldCase{",,9,", 2, "9"}, FieldCase{" 120,x", 0, " 120"}));

// The last width gets its comma too, and no widths give an empty text. ColumnWidthField reads the
// result back: field 1 of "70,350,250," is 350.
TEST(FormatColumnWidthsTest, PutsACommaAfterEveryWidth) {
  EXPECT_EQ(FormatColumnWidths(std::vector<int>{70, 350, 250}), "70,350,250,");
  EXPECT_EQ(FormatColumnWidths(std::vector<int>{}), "");
  EXPECT_EQ(FormatColumnWidths(std::vector<int>{-3}), "-3,");
}

struct OrderCase {
  const char* first;   // UTF-8, compared in code page 1251
  const char* second;
  int sign;
};

void PrintTo(const OrderCase& c, std::ostream* out) {
  *out << CaseText(c.first) << (c.sign < 0 ? "_before_" : c.sign > 0 ? "_after_" : "_equals_") << CaseText(c.second);
}

class AnsiTextOrderTest : public ::testing::TestWithParam<OrderCase> {};

// Brings a comparison result down to -1, 0 or 1, since only its sign matters: 5 gives 1 - 0 = 1
// and -5 gives 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

TEST_P(AnsiTextOrderTest, FoldsOnlyLatinCapitals) {
  const OrderCase& c = GetParam();
  // The order is defined on code page 1251 bytes, so the UTF-8 literals are converted first. Each
  // pair is then compared both ways round, and swapping the texts must swap the sign.
  const std::string first = Utf8ToAnsi(c.first);
  const std::string second = Utf8ToAnsi(c.second);
  EXPECT_EQ(Sign(CompareAnsiTextFolded(first, second)), c.sign) << c.first << " / " << c.second;
  EXPECT_EQ(Sign(CompareAnsiTextFolded(second, first)), -c.sign) << c.second << " / " << c.first;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnsiTextOrderTest,
    ::testing::Values(OrderCase{"Apple", "apple", 0}, OrderCase{"APPLE", "apple", 0},
                      OrderCase{"Яма", "азбука", -1},   // Cyrillic capitals are not folded
                      OrderCase{"Ёж", "Азбука", -1},    // Ё (0xA8) before А (0xC0)
                      OrderCase{"ёж", "азбука", -1},    // ё (0xB8) before а (0xE0)
                      OrderCase{"", "a", -1}, OrderCase{"", "", 0}, OrderCase{"ab", "abc", -1},
                      OrderCase{"[", "Z", -1},          // Z counts as z (0x7A), after [ (0x5B)
                      OrderCase{"z", "\xC2\xA0", -1},   // bytes are unsigned: 0xA0 after z
                      OrderCase{"Zebra", "apple", 1}, OrderCase{"Яблоко", "Ящик", -1}));

// The prefix decides exactly as the full comparison whenever two prefixes differ.
TEST(FoldedPrefixTest, AgreesWithTheFullComparison) {
  std::mt19937 random(42);
  // These are raw code page bytes, not UTF-8. The zero byte is appended as a separate string
  // because a literal converted to std::string ends at its first zero.
  const std::string alphabet = std::string("aAzZ[\xC0\xE0\xA8\xB8 ") + std::string(1, '\0');
  auto make = [&] {
    // Lengths run from 0 to 11, so some texts are longer than the 8 bytes that a 64-bit prefix can
    // hold.
    std::string text(random() % 12, ' ');
    for (char& c : text) {
      c = alphabet[random() % alphabet.size()];
    }
    return text;
  };
  int decidedByPrefix = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string a = make();
    const std::string b = make();
    const std::uint64_t pa = FoldedPrefix(a);
    const std::uint64_t pb = FoldedPrefix(b);
    // Equal prefixes settle nothing, as two texts may still differ after the eighth byte, so such
    // pairs are passed over.
    if (pa != pb) {
      ++decidedByPrefix;
      ASSERT_EQ(pa < pb ? -1 : 1, Sign(CompareAnsiTextFolded(a, b)))
          << "texts of " << a.size() << " and " << b.size() << " bytes";
    }
  }
  // Without this count, a FoldedPrefix that gave the same number for every text would pass,
  // because no pair would ever be compared.
  EXPECT_GT(decidedByPrefix, 10000);
}

}  // namespace
