// The library's decoder of the worker's replies: what a worker sends is taken field by field,
// and every field it checks refuses the values no worker sends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "unrar_api.h"
#include "worker_protocol.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes a valid reply, changes one thing in it and checks whether the decoder still accepts it.
// The sample entry is the common base, with different values in its numeric fields so that two
// swapped fields would show. The offsets of the fields to damage are found by comparing encodings,
// and small helpers then overwrite, lengthen or cut a copy of the bytes. One test sends an entry
// across and back, and two run tables of accepted and refused replies.
ArchiveEntryInfo SampleEntry() {
  ArchiveEntryInfo entry;
  entry.name = "КНИГИ\\BOOK.TXT";
  entry.packSize = 0x0102030405060708ull;
  entry.unpSize = 0x1112131415161718ull;
  entry.flags = 0x8024;
  entry.hostOS = 3;
  entry.fileCRC = 0xCAFEF00D;
  entry.fileTime = 0x5A2B3C4D;
  entry.unpVer = 29;
  entry.method = 0x35;
  entry.fileAttr = 0x21;
  entry.encrypted = false;
  return entry;
}

// Where two encodings first differ: the field that the change between them moved.
std::size_t FirstDifference(const Bytes& a, const Bytes& b) {
  // When one encoding is the beginning of the other, the result is the shorter one's size; for
  // equal ones it is their common size.
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) {
    ++at;
  }
  return at;
}

// Where the encoding keeps the encrypted flag and the name's size, found without knowing the
// layout: from encodings that differ only there.
std::size_t EncryptedOffset() {
  ArchiveEntryInfo encrypted = SampleEntry();
  // The sample is not encrypted, so only the flag differs, going from 0 to 1. On a little-endian
  // machine the byte that changes is the field's first, which makes the result the offset of the
  // whole field.
  encrypted.encrypted = true;
  return FirstDifference(EncodeHeaderReply(ERAR_SUCCESS, SampleEntry()), EncodeHeaderReply(ERAR_SUCCESS, encrypted));
}

std::size_t NameSizeOffset() {
  ArchiveEntryInfo longer = SampleEntry();
  // One more byte changes both the size and the name. The size is found because it stands before
  // the name, and adding one always changes its lowest byte.
  longer.name += "X";
  return FirstDifference(EncodeHeaderReply(ERAR_SUCCESS, SampleEntry()), EncodeHeaderReply(ERAR_SUCCESS, longer));
}

// Works on a copy, so one valid reply can serve many cases. Four bytes must exist from the offset
// on, as nothing checks it here.
Bytes With32(Bytes bytes, std::size_t offset, std::uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
  return bytes;
}

// A reply that is a bare result code: four bytes in the machine's own order.
Bytes ResultOnly(std::int32_t code) {
  Bytes bytes(sizeof code);
  std::memcpy(bytes.data(), &code, sizeof code);
  return bytes;
}

Bytes Plus(Bytes bytes, std::size_t extra) {
  bytes.resize(bytes.size() + extra, 'n');
  return bytes;
}

// The caller must not take away more bytes than there are, since the unsigned subtraction would
// wrap round to a huge size.
Bytes Less(Bytes bytes, std::size_t fewer) {
  bytes.resize(bytes.size() - fewer);
  return bytes;
}

// A reply whose name takes `nameSize` bytes, all of them present.
Bytes WithNameOf(std::size_t nameSize) {
  const Bytes whole = EncodeHeaderReply(ERAR_SUCCESS, SampleEntry());
  Bytes bytes = With32(whole, NameSizeOffset(), static_cast<std::uint32_t>(nameSize));
  // The name is the last part of the reply, so resizing cuts it or fills it up with 'n'. Size
  // field and length thus agree, and only the limit on names can decide.
  bytes.resize(whole.size() - SampleEntry().name.size() + nameSize, 'n');
  return bytes;
}

// The text names the case in a failure's trace, and accepted says whether the decoder must give a
// value.
struct DecodeCase {
  const char* what;
  Bytes bytes;
  bool accepted;
};

}  // namespace

TEST(WorkerReplies, AHeaderCarriesEveryFieldAcross) {
  ArchiveEntryInfo sent = SampleEntry();
  sent.encrypted = true;
  const Bytes bytes = EncodeHeaderReply(ERAR_SUCCESS, sent);
  const auto reply = DecodeHeaderReply(bytes.data(), bytes.size());
  // Must stop the test on failure, because the lines below read through the optional.
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->result, ERAR_SUCCESS);
  const ArchiveEntryInfo& got = reply->entry;
  EXPECT_EQ(got.name, sent.name);
  EXPECT_EQ(got.packSize, sent.packSize);
  EXPECT_EQ(got.unpSize, sent.unpSize);
  EXPECT_EQ(got.flags, sent.flags);
  EXPECT_EQ(got.hostOS, sent.hostOS);
  EXPECT_EQ(got.fileCRC, sent.fileCRC);
  EXPECT_EQ(got.fileTime, sent.fileTime);
  EXPECT_EQ(got.unpVer, sent.unpVer);
  EXPECT_EQ(got.method, sent.method);
  EXPECT_EQ(got.fileAttr, sent.fileAttr);
  EXPECT_TRUE(got.encrypted);
}

TEST(WorkerReplies, AHeaderReplyIsRefusedForEveryFieldOutOfItsRange) {
  const Bytes whole = EncodeHeaderReply(ERAR_SUCCESS, SampleEntry());
  // Counted in bytes, not letters: in UTF-8 the five Cyrillic letters take 10, so with the
  // backslash and BOOK.TXT the name has 19.
  const std::size_t nameSize = SampleEntry().name.size();
  const std::size_t numbersEnd = whole.size() - nameSize;
  // Most refused cases lie one step beyond an accepted one: one byte, one code or one name byte
  // too many or too few. An error must be the bare four bytes, while success needs the numbers and
  // exactly the name its size field announces. Numbers without a name are therefore refused while
  // the field still says 19, but accepted when it says 0. The flag with only its high bit set
  // would pass a check that looked at the low byte alone.
  const DecodeCase cases[] = {
      {"the whole reply", whole, true},
      {"nothing", {}, false},
      {"three bytes of a result", Less(ResultOnly(ERAR_SUCCESS), 1), false},
      {"the end of the archive", ResultOnly(ERAR_END_ARCHIVE), true},
      {"damaged data", ResultOnly(ERAR_BAD_DATA), true},
      {"the last of the codes", ResultOnly(ERAR_MISSING_PASSWORD), true},
      {"a code below the first error", ResultOnly(ERAR_END_ARCHIVE - 1), false},
      {"a code above the last", ResultOnly(ERAR_MISSING_PASSWORD + 1), false},
      {"a negative code", ResultOnly(-1), false},
      {"an error with a byte after it", Plus(ResultOnly(ERAR_BAD_DATA), 1), false},
      {"success without the numbers", ResultOnly(ERAR_SUCCESS), false},
      {"success with the numbers cut short", Less(whole, nameSize + 1), false},
      {"the numbers and no name", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(numbersEnd)),
       false},
      {"a name one byte short", Less(whole, 1), false},
      {"a name with one byte too many", Plus(whole, 1), false},
      {"the longest name", WithNameOf(kMostNameBytes), true},
      {"a name longer than that", WithNameOf(kMostNameBytes + 1), false},
      {"no name at all", WithNameOf(0), true},
      {"encrypted", With32(whole, EncryptedOffset(), 1), true},
      {"an encrypted flag of 2", With32(whole, EncryptedOffset(), 2), false},
      {"an encrypted flag with a high bit", With32(whole, EncryptedOffset(), 0x80000000u), false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // For the empty case data() may be null, so the decoder has to look at the size before it
    // reads.
    const auto reply = DecodeHeaderReply(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(reply.has_value(), c.accepted);
  }
}

TEST(WorkerReplies, AResultReplyHoldsOneCodeOfTheApi) {
  // The accepted codes have a gap: 1 lies between success and the first error and is refused. The
  // length must be exactly four bytes, even for success.
  const DecodeCase cases[] = {
      {"success", ResultOnly(ERAR_SUCCESS), true},
      {"a missing password", ResultOnly(ERAR_MISSING_PASSWORD), true},
      {"a code outside the API", ResultOnly(ERAR_MISSING_PASSWORD + 1), false},
      {"a code between success and the errors", ResultOnly(1), false},
      {"three bytes", Less(ResultOnly(ERAR_SUCCESS), 1), false},
      {"five bytes", Plus(ResultOnly(ERAR_SUCCESS), 1), false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto code = DecodeResultReply(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(code.has_value(), c.accepted);
    // The value is compared only where one was expected; a wrongly accepted reply has already
    // failed above.
    if (code && c.accepted) {
      std::int32_t sent = 0;
      std::memcpy(&sent, c.bytes.data(), sizeof sent);
      EXPECT_EQ(*code, sent);
    }
  }
}
