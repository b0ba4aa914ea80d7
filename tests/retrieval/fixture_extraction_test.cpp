/*
 * Extracts real RAR archives from a fixture folder and compares the results with a manifest
 * listing each archive's first entry. The fixture reads the manifest and offers extract(), which
 * runs one archive through ExtractBookText and keeps the text for the test. The two tests share
 * out the readable rows by size: those within the text limit must come out whole, larger ones cut
 * exactly at it.
 */
#include "retrieval/book_extraction.h"

#include "retrieval/extracted_text.h"
#include "retrieval/unrar_library.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

#include "built_unrar_library.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One row of MANIFEST.tsv: what the first entry of a real archive must unpack to.
struct ManifestRow {
  std::string file;
  bool ok = false;
  std::string firstEntry;
  std::size_t unpackedSize = 0;
  std::string md5;
};

std::vector<ManifestRow> ReadManifest(const std::filesystem::path& folder) {
  std::ifstream in(folder / "MANIFEST.tsv");
  std::vector<ManifestRow> rows;
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ManifestRow row;
    std::string expect;
    std::string size;
    // The fields are read strictly in column order, and a line with fewer than five is left out. A
    // size that is no number makes stoull throw.
    if (std::getline(fields, row.file, '\t') && std::getline(fields, expect, '\t') &&
        std::getline(fields, row.firstEntry, '\t') && std::getline(fields, size, '\t') &&
        std::getline(fields, row.md5, '\t')) {
      row.ok = expect == "ok";
      row.unpackedSize = std::stoull(size);
      rows.push_back(row);
    }
  }
  return rows;
}

bool IsPlainTextEntry(const std::string& name) {
  for (const char* ending : {".txt", ".html"}) {
    const std::string_view end(ending);
    if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) {
      return true;
    }
  }
  return false;
}

std::string Md5Of(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

class FixtureExtraction : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = RarFixtureFolder();
    if (m_folder.empty()) {
      GTEST_SKIP() << "the folder of real RAR archives (PAGORIN_RAR_FIXTURES) is absent";
    }
    // Without the archives the tests are skipped, but with them a missing library is a failure, so
    // a broken build cannot pass as a skip.
    ASSERT_FALSE(BuiltUnrarLibrary().empty()) << "libunrar.so has not been built beside the tests";
    m_rows = ReadManifest(m_folder);
    ASSERT_FALSE(m_rows.empty()) << "MANIFEST.tsv lists no archive";
  }

  bool extract(const std::string& file, RecordingMessageBox& messages) {
    RecordingProgress progress;
    const std::string path = (m_folder / file).string();
    // No drive is involved, so the plain file path stands in all three places of the location.
    std::optional<std::string> text = ExtractBookText(BookArchiveLocation{path, path, path}, messages, progress);
    // These two checks run after failed extractions too: the library must be released and the
    // progress window closed either way.
    EXPECT_FALSE(IsUnrarLibraryLoaded());
    EXPECT_FALSE(progress.isOpen());
    const bool read = text.has_value();
    m_text = read ? std::move(*text) : std::string();
    return read;
  }

  std::filesystem::path m_folder;
  std::vector<ManifestRow> m_rows;
  std::string m_text;  // the last extraction's text, empty when it failed
};

TEST_F(FixtureExtraction, RealArchivesGiveTheirFirstEntryOrAnError) {
  for (const ManifestRow& row : m_rows) {
    // A text of exactly the limit still belongs here; the other test takes only larger ones.
    if (row.ok && row.unpackedSize > kExtractedTextLimit) {
      continue;  // cut at the view's limit: below
    }
    SCOPED_TRACE(row.file);
    RecordingMessageBox messages;
    const bool read = extract(row.file, messages);
    if (!row.ok) {
      EXPECT_FALSE(read);
      ASSERT_EQ(messages.boxes().size(), 1u);
      EXPECT_EQ(messages.boxes()[0].caption, "Error");
      continue;
    }
    EXPECT_TRUE(read);
    EXPECT_TRUE(messages.boxes().empty());
    // The conversion gives one byte for each byte, so the sizes must agree even where the checksum
    // is not compared.
    EXPECT_EQ(m_text.size(), row.unpackedSize);
    if (IsPlainTextEntry(row.firstEntry)) {  // ASCII text passes the conversion unchanged
      EXPECT_EQ(Md5Of(m_text), row.md5);
    }
  }
}

TEST_F(FixtureExtraction, ArchivesLargerThanTheViewOpenCutAtItsLimit) {
  // Counts the archives really tried, since a manifest without large ones would otherwise let the
  // loop pass without testing anything.
  std::size_t seen = 0;
  for (const ManifestRow& row : m_rows) {
    if (!row.ok || row.unpackedSize <= kExtractedTextLimit) {
      continue;
    }
    SCOPED_TRACE(row.file);
    ++seen;
    RecordingMessageBox messages;
    EXPECT_TRUE(extract(row.file, messages));
    EXPECT_TRUE(messages.boxes().empty());
    EXPECT_EQ(m_text.size(), kExtractedTextLimit);
    // The size alone would not show a buffer that grew with the whole entry before the cut. Twice
    // the limit leaves room for a string that doubles its capacity as it grows.
    EXPECT_LE(m_text.capacity(), 2 * kExtractedTextLimit) << "memory stays bounded";
  }
  EXPECT_GT(seen, 0u) << "the manifest lists no archive larger than the view's limit";
}

}  // namespace
