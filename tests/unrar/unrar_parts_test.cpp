// The library's own parts: the CRC, the signature test, the RAR 1.5-4.x file header and the
// record fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "archive_format.h"
#include "crc32.h"
#include "dos_time.h"
#include "header_record.h"
#include "rar4_headers.h"

namespace {

// Writes the low byte first and drops what lies above 16 bits, so 0x1234 goes out as 34 12.
void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFFu);
  Put16(out, value >> 16);
}

// The defaults give a 40-byte block without high sizes. The bytes of packLow and unpLow all
// differ, so a wrong byte order or a swap of the two fields shows in the parsed numbers.
struct FileHeaderFields {
  std::uint16_t flags = 0x8000;
  std::string name = "BOOK.TXT";
  std::uint32_t packLow = 0x11223344;
  std::uint32_t unpLow = 0x55667788;
  std::uint32_t packHigh = 0;  // written with flag 0x0100 only
  std::uint32_t unpHigh = 0;
  std::string tail;  // bytes after the name that the CRC may leave out (an old comment)
};

// Whole runs to the end of the tail and FixedFieldsAndName stops after the name. Wrong is the
// whole-block CRC with every bit inverted.
enum class CrcSpan { Whole, FixedFieldsAndName, Wrong };

// Lays the fields out in file order behind two zero bytes, which get the CRC last because it
// covers everything that follows them, the block size and the name included.
std::vector<std::uint8_t> FileHeaderBlock(const FileHeaderFields& f, CrcSpan span = CrcSpan::Whole) {
  std::vector<std::uint8_t> block;
  Put16(block, 0);
  block.push_back(0x74);
  Put16(block, f.flags);
  const bool large = (f.flags & 0x0100) != 0;
  // The fields before the name take 32 bytes: 2 CRC, 1 type, 2 flags, 2 block size, 4 + 4 sizes, 1
  // host, 4 CRC of the file, 4 time, 1 version, 1 method, 2 name size and 4 attributes. The high
  // sizes add 8, so the default name of 8 bytes gives 40, or 48 with them.
  Put16(block, static_cast<unsigned>(32 + (large ? 8 : 0) + f.name.size() + f.tail.size()));
  Put32(block, f.packLow);
  Put32(block, f.unpLow);
  block.push_back(2);  // host: Windows
  Put32(block, 0xCAFEBABEu);
  Put32(block, 0x2C6B6000u);
  block.push_back(29);
  block.push_back(0x33);
  // Counts the name alone; the tail is known only from the block size being larger than the fields
  // and the name need.
  Put16(block, static_cast<unsigned>(f.name.size()));
  Put32(block, 0x21);
  if (large) {
    Put32(block, f.packHigh);
    Put32(block, f.unpHigh);
  }
  block.insert(block.end(), f.name.begin(), f.name.end());
  const std::size_t fixedEnd = block.size();
  block.insert(block.end(), f.tail.begin(), f.tail.end());
  // The sum starts after the CRC field, hence the 2 taken from the length: a 40-byte block is
  // summed over 38 bytes.
  std::uint32_t crc = Crc32(0, block.data() + 2, (span == CrcSpan::FixedFieldsAndName ? fixedEnd : block.size()) - 2);
  if (span == CrcSpan::Wrong) {
    crc = ~crc;
  }
  // The header keeps only the low 16 bits of the 32-bit CRC, low byte first.
  block[0] = static_cast<std::uint8_t>(crc);
  block[1] = static_cast<std::uint8_t>(crc >> 8);
  return block;
}

}  // namespace

TEST(Crc32, GivesTheStandardCheckValueWholeOrInPieces) {
  const char text[] = "123456789";
  EXPECT_EQ(Crc32(0, text, 9), 0xCBF43926u);
  // The result for the first four bytes is the starting state for the other five, so a caller can
  // sum a file piece by piece without keeping it.
  EXPECT_EQ(Crc32(Crc32(0, text, 4), text + 4, 5), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, text, 0), 0u);
}

namespace {

// The CRC a bit at a time, as the polynomial defines it.
std::uint32_t BitwiseCrc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
  // Inverting on entry and on return lets calls be chained: the inversion on entry undoes the one
  // the previous call ended with.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
  }
  return ~crc;
}

}  // namespace

// Long runs go 256 bytes at a time through the wide registers where the processor has them, the
// rest byte-wise: every length around those steps, at every alignment, from any state, and a run
// continued in pieces that start and end inside the steps.
TEST(Crc32, AgreesWithTheBitwiseDefinitionAtEveryLengthAlignmentAndState) {
  // The 8 spare bytes leave room for the longest run at the largest offset, 70,000 bytes from
  // offset 3.
  std::vector<std::uint8_t> bytes(70'000 + 8);
  std::uint32_t seed = 12345;
  for (std::uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 23 to 30, since the low bits of such a generator repeat after a few steps.
    b = static_cast<std::uint8_t>(seed >> 23);
  }
  const std::size_t kLengths[] = {0, 1, 255, 256, 511, 1023, 1024, 1025, 1279, 1280, 1536, 4099, 65536, 70'000};
  for (const std::size_t length : kLengths) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      // State 0 becomes a register of all ones after the inversion, and 0xFFFFFFFF becomes a
      // register of zeros.
      for (const std::uint32_t state : {0u, 0xCBF43926u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(std::to_string(length) + " bytes at " + std::to_string(offset));
        EXPECT_EQ(Crc32(state, bytes.data() + offset, length), BitwiseCrc32(state, bytes.data() + offset, length));
      }
    }
  }
  std::uint32_t inPieces = 0;
  // The step adds the old piece before the next is worked out: 1000, then 3000 % 4097 + 700 =
  // 3700, then 11100 % 4097 + 700 = 3606. Pieces thus stay between 700 and 4796 bytes, and the
  // last is cut to what remains.
  for (std::size_t at = 0, piece = 1000; at < 70'000; at += piece, piece = piece * 3 % 4097 + 700) {
    const std::size_t size = std::min(piece, 70'000 - at);
    inPieces = Crc32(inPieces, bytes.data() + at, size);
  }
  EXPECT_EQ(inPieces, BitwiseCrc32(0, bytes.data(), 70'000));
}

TEST(DetectArchiveFormat, TellsTheFormatFromTheSignature) {
  struct Case {
    std::string bytes;
    ArchiveFormat expected;
  };
  // The lengths are given because the signatures hold zero bytes, at which a plain literal would
  // end. Seven bytes settle the older format, while RAR 5 needs its eighth.
  const std::vector<Case> cases = {
      {std::string("Rar!\x1A\x07\x00\x33", 8), ArchiveFormat::Rar4},
      {std::string("Rar!\x1A\x07\x00", 7), ArchiveFormat::Rar4},
      {std::string("Rar!\x1A\x07\x01\x00", 8), ArchiveFormat::Rar5},
      {std::string("Rar!\x1A\x07\x01", 7), ArchiveFormat::NotRar},
      {std::string("Rar!\x1A\x07\x02\x00", 8), ArchiveFormat::NotRar},
      {std::string("RE~^\x00\x00\x00\x00", 8), ArchiveFormat::NotRar},
      {std::string("MZ\x90\x00Rar!", 8), ArchiveFormat::NotRar},
      {"", ArchiveFormat::NotRar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(DetectArchiveFormat(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
              c.expected);
  }
}

TEST(ParseRar4FileHeader, ReadsEveryField) {
  const auto block = FileHeaderBlock({});
  const auto entry = ParseRar4FileHeader(block.data(), block.size());
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name, "BOOK.TXT");
  EXPECT_EQ(entry->packSize, 0x11223344u);
  EXPECT_EQ(entry->unpSize, 0x55667788u);
  EXPECT_EQ(entry->hostOS, 2u);
  EXPECT_EQ(entry->fileCRC, 0xCAFEBABEu);
  EXPECT_EQ(entry->fileTime, 0x2C6B6000u);
  EXPECT_EQ(entry->unpVer, 29u);
  EXPECT_EQ(entry->method, 0x33u);
  EXPECT_EQ(entry->fileAttr, 0x21u);
  EXPECT_EQ(entry->flags, 0x8000u);
  EXPECT_FALSE(entry->encrypted);
}

TEST(ParseRar4FileHeader, TakesTheHighSizesTheOemNameAndTheEncryptedFlag) {
  FileHeaderFields large;
  // Flag 0x0100 adds the upper halves of both sizes, so packHigh = 1 gives 0x1_0000_0000 +
  // 0x11223344.
  large.flags = 0x8000 | 0x0100;
  large.packHigh = 1;
  large.unpHigh = 2;
  auto block = FileHeaderBlock(large);
  auto entry = ParseRar4FileHeader(block.data(), block.size());
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->packSize, 0x111223344ull);
  EXPECT_EQ(entry->unpSize, 0x255667788ull);
  EXPECT_EQ(entry->name, "BOOK.TXT");

  FileHeaderFields unicode;
  unicode.flags = 0x8000 | 0x0200 | 0x0004;
  // With flag 0x0200 the name field holds the OEM name, a zero byte and more data. Only the 9
  // bytes before the zero are expected back out of 13.
  unicode.name = std::string("\x8A\xAD\xA8\xA3\xA0.TXT\0\x01\x02\x03", 13);
  block = FileHeaderBlock(unicode);
  entry = ParseRar4FileHeader(block.data(), block.size());
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name, "\x8A\xAD\xA8\xA3\xA0.TXT");
  EXPECT_TRUE(entry->encrypted);
}

TEST(ParseRar4FileHeader, AcceptsOnlyACrcThatCoversTheWholeHeaderOrItsFixedPart) {
  FileHeaderFields withComment;
  // Without a tail both CRC spans would end at the same byte and the first two cases would be one.
  withComment.tail = "an old comment";
  struct Case {
    CrcSpan span;
    bool accepted;
  };
  for (const Case c : {Case{CrcSpan::Whole, true}, Case{CrcSpan::FixedFieldsAndName, true},
                       Case{CrcSpan::Wrong, false}}) {
    SCOPED_TRACE(static_cast<int>(c.span));
    const auto block = FileHeaderBlock(withComment, c.span);
    EXPECT_EQ(ParseRar4FileHeader(block.data(), block.size()).has_value(), c.accepted);
  }
}

TEST(ParseRar4FileHeader, RefusesBlocksThatDoNotHoldAFileHeader) {
  const auto good = FileHeaderBlock({});
  auto wrongType = good;
  wrongType[2] = 0x7A;
  // Offset 26 is the low byte of the name size, so 8 becomes 255 in a block of 40 bytes.
  auto nameTooLong = FileHeaderBlock({});
  nameTooLong[26] = 0xFF;  // NAME_SIZE beyond the block
  // The 31-byte block is one short of the fixed fields. The last one has 39 bytes while its own
  // size field still says 40.
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"another block type", wrongType},
      {"a name beyond the block", nameTooLong},
      {"a block shorter than its fields", std::vector<std::uint8_t>(good.begin(), good.begin() + 31)},
      {"a block shorter than its HEAD_SIZE", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
  };
  for (const auto& [what, block] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(ParseRar4FileHeader(block.data(), block.size()).has_value());
  }
}

TEST(ToDosTime, PacksLocalTimeAndClampsToTheDosRange) {
  std::tm local{};
  local.tm_year = 1998 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 11;
  local.tm_hour = 12;
  local.tm_min = 34;
  local.tm_sec = 57;
  // Leaves it to mktime whether summer time applies, so the hour stays 12 in whatever zone the
  // test runs.
  local.tm_isdst = -1;
  const std::time_t time = std::mktime(&local);
  // Years count from 1980, so 1998 is 18; tm_mon counts from 0, so 4 is stored as month 5; seconds
  // are kept in twos, so 57 becomes 28.
  EXPECT_EQ(ToDosTime(time), (18u << 25) | (5u << 21) | (11u << 16) | (12u << 11) | (34u << 5) | 28u);
  // The floor is 1 January 1980 at midnight: year 0, month 1, day 1.
  EXPECT_EQ(ToDosTime(0), (1u << 21) | (1u << 16)) << "1970 lies before 1980";
}

TEST(CopyIntoField, CutsToTheFieldAndAlwaysEndsWithNul) {
  struct Case {
    std::string text;
    std::string expected;
  };
  for (const Case& c : {Case{"", ""}, Case{"abc", "abc"}, Case{"abcdefg", "abcdefg"},
                        Case{"abcdefgh", "abcdefg"}, Case{"abcdefghijk", "abcdefg"}}) {
    SCOPED_TRACE(c.text);
    char field[8];
    // Filling the field first makes a missing NUL visible, as the last byte would still be X.
    std::memset(field, 'X', sizeof field);
    CopyIntoField(field, c.text);
    EXPECT_EQ(std::string(field), c.expected);
    EXPECT_EQ(field[7], '\0');
  }
}
