/*
 * Checks the texts made for unrar result codes, then the loading and releasing of the library
 * itself. The loading tests share one process-wide library: a successful load fills its entry
 * points, a failed one shows a box and leaves them null, and a release empties them again. A load
 * while a library is held succeeds whatever name it is given, so a test that wants to see a real
 * load has to start with nothing held.
 */
#include "retrieval/unrar_library.h"
#include "retrieval/unrar_messages.h"

#include "built_unrar_library.h"
#include "support/recorders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CodeText {
  int code;
  const char* text;
};

// Four codes have a text of their own when opening fails; the others, 0 and negative ones
// included, fall through to "Unknown error" and the decimal code.
TEST(UnrarMessages, OpenResultCodesNameTheArchive) {
  const std::vector<CodeText> cases = {
      {ERAR_NO_MEMORY, "Not enough memory"},
      {ERAR_BAD_DATA, "E:\\RUSSIAN\\Drama\\X.RAR (/disc): archive header broken"},
      {ERAR_BAD_ARCHIVE, "E:\\RUSSIAN\\Drama\\X.RAR (/disc) is not RAR archive"},
      {ERAR_EOPEN, "Cannot open E:\\RUSSIAN\\Drama\\X.RAR (/disc)"},
      {ERAR_UNKNOWN_FORMAT, "Unknown error 14"},
      {ERAR_END_ARCHIVE, "Unknown error 10"},
      {ERAR_ECREATE, "Unknown error 16"},
      {ERAR_MISSING_PASSWORD, "Unknown error 22"},
      {0, "Unknown error 0"},
      {-1, "Unknown error -1"},
  };
  for (const CodeText& c : cases) {
    EXPECT_EQ(FormatOpenError(c.code, "E:\\RUSSIAN\\Drama\\X.RAR (/disc)"), c.text) << "code " << c.code;
  }
}

// The same code reads differently here than on opening: ERAR_BAD_DATA becomes "CRC error" without
// an archive name, while ERAR_NO_MEMORY, which has a text there, is "Unknown error 11" here.
TEST(UnrarMessages, ProcessResultCodesHaveTheirOwnTexts) {
  const std::vector<CodeText> cases = {
      {ERAR_BAD_DATA, "CRC error"},
      {ERAR_BAD_ARCHIVE, "Bad volume"},
      {ERAR_UNKNOWN_FORMAT, "Unknown archive format"},
      {ERAR_EOPEN, "Volume open error"},
      {ERAR_ECREATE, "File create error"},
      {ERAR_ECLOSE, "File close error"},
      {ERAR_EREAD, "Read error"},
      {ERAR_EWRITE, "Write error"},
      {ERAR_NO_MEMORY, "Unknown error 11"},
      {ERAR_SMALL_BUF, "Unknown error 20"},
      {ERAR_UNKNOWN, "Unknown error 21"},
      {ERAR_MISSING_PASSWORD, "Unknown error 22"},
  };
  for (const CodeText& c : cases) {
    EXPECT_EQ(FormatProcessError(c.code), c.text) << "code " << c.code;
  }
}

class UnrarBinding : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a library left loaded cannot make the next test's load
  // succeed without loading.
  void TearDown() override { ReleaseUnrarLibrary(); }

  static void expectCannotOpenBox(const RecordingMessageBox& messages) {
    // ASSERT guards the reads of boxes()[0] below; it leaves this helper only, and the calling
    // test goes on.
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].text, "Can'e open unrar.dll");
    EXPECT_EQ(messages.boxes()[0].caption, "error");
    EXPECT_EQ(messages.boxes()[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(messages.boxes()[0].owner, MessageOwner::None);
  }
};

TEST_F(UnrarBinding, ALibraryThatCannotBeLoadedGivesTheOwnerlessErrorBox) {
  // A name that no search finds, and a real library that has none of the entry points.
  for (const char* name : {"libunrar-that-is-not-there.so", "/nonexistent/folder/libunrar.so", "libm.so.6"}) {
    SCOPED_TRACE(name);
    // A new recorder for each name, since the helper expects exactly one box.
    RecordingMessageBox messages;
    EXPECT_FALSE(LoadUnrarLibraryFrom(name, messages));
    expectCannotOpenBox(messages);
    EXPECT_FALSE(IsUnrarLibraryLoaded());
    EXPECT_EQ(UnrarLibrary().openArchive, nullptr);
  }
}

TEST_F(UnrarBinding, TheBuiltLibraryLoadsFromTheProgramsFolderWithAllItsEntryPoints) {
  ASSERT_FALSE(BuiltUnrarLibrary().empty()) << "libunrar.so has not been built beside the tests";
  RecordingMessageBox messages;
  ASSERT_TRUE(LoadUnrarLibrary(messages));
  EXPECT_TRUE(messages.boxes().empty());
  EXPECT_TRUE(IsUnrarLibraryLoaded());
  const UnrarEntryPoints& rar = UnrarLibrary();
  EXPECT_NE(rar.openArchive, nullptr);
  EXPECT_NE(rar.closeArchive, nullptr);
  EXPECT_NE(rar.readHeader, nullptr);
  EXPECT_NE(rar.processFile, nullptr);
  EXPECT_NE(rar.setChangeVolProc, nullptr);
  EXPECT_NE(rar.setProcessDataProc, nullptr);
  EXPECT_NE(rar.setPassword, nullptr);
  EXPECT_NE(rar.setInterruptFd, nullptr) << "the project's own library has its extension";

  // While it is held nothing else is loaded, not even from a name that would fail.
  EXPECT_TRUE(LoadUnrarLibraryFrom("libunrar-that-is-not-there.so", messages));
  EXPECT_TRUE(messages.boxes().empty());

  ReleaseUnrarLibrary();
  EXPECT_FALSE(IsUnrarLibraryLoaded());
  EXPECT_EQ(UnrarLibrary().processFile, nullptr);
  ReleaseUnrarLibrary();  // nothing held: nothing to do
  EXPECT_FALSE(IsUnrarLibraryLoaded());

  // Released, a failing name fails again: the earlier load left nothing behind.
  EXPECT_FALSE(LoadUnrarLibraryFrom("libunrar-that-is-not-there.so", messages));
  // The recorder has been empty up to here, so its single box comes from this last load.
  expectCannotOpenBox(messages);
}

TEST_F(UnrarBinding, TheBuiltLibraryLoadsByItsPathAndOpensNothingForAMissingArchive) {
  const std::string library = BuiltUnrarLibrary();
  ASSERT_FALSE(library.empty()) << "libunrar.so has not been built beside the tests";
  RecordingMessageBox messages;
  ASSERT_TRUE(LoadUnrarLibraryFrom(library, messages));
  std::string name = "/nonexistent/folder/BOOK.RAR";
  RAROpenArchiveData data{};
  // ArcName points to non-const characters, so the name lives in a string of the test's own that
  // outlasts the call.
  data.ArcName = name.data();
  data.OpenMode = RAR_OM_EXTRACT;
  // Failure shows in two places: there is no handle, hence nothing to close, and the reason is in
  // OpenResult.
  EXPECT_EQ(UnrarLibrary().openArchive(&data), nullptr);
  EXPECT_EQ(data.OpenResult, static_cast<unsigned int>(ERAR_EOPEN));
}

}  // namespace
