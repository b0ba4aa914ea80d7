#include "book_list_window.h"
#include "table_list.h"
#include "ui_base/long_operation_runner.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QTest>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kSection = "ColumnFit";
constexpr std::string_view kKey = "BookList";

const std::vector<TestBook> kBooks = {
    {"Пушкин А.С.", "Евгений Онегин, роман в стихах", "ONEGIN", 1234, 2, 1},
    {"Гоголь Н.В.", "Мёртвые души", "DUSHI", 99, 1, 0},
    {"Салтыков-Щедрин М.Е.", "Сад", "SAD", 5000, 0, 2, "Сатира"},
    {"Толстой Л.Н.", "Война и мир", "VOINA", 1234567, 12, 0},
};

// A second book list over the same settings, as the next start shows it.
struct NextList {
  explicit NextList(MemorySettingsStore& settings) : frame(settings) {
    area.resize(900, 700);
    area.addSubWindow(&frame);
    frame.resize(850, 650);
    area.show();
  }
  int load(const std::string& path) {
    InPlaceOperation operation(messages, progress);
    return frame.list().LoadCatalogue(table, operation, path.c_str());
  }

  RecordingMessageBox messages;
  RecordingProgress progress;
  BookTable table;
  QMdiArea area;
  CBookListFrame frame;
};

class ColumnFitKeptTest : public ::testing::Test {
 protected:
  // The first list fits its columns to the books and keeps what it found once it is painted.
  void SetUp() override {
    m_first.load(kBooks);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_first.settings.contains(kSection, kKey); }))
        << "the fit is kept after the first picture";
    m_fitted = Widths(m_first.list());
    m_path = m_first.folder.file("textsr.dbf");
  }
  // The kept text with the entry of one column replaced.
  std::string keptWith(int column, const std::string& entry) const {
    std::istringstream kept(m_first.settings.readText(kSection, kKey, ""));
    std::string word;
    std::string changed;
    kept >> word;
    changed = word;
    while (kept >> word) {
      changed += ' ' + (word.rfind(std::to_string(column) + ":", 0) == 0 ? entry : word);
    }
    return changed;
  }

  BookListWindow m_first;
  std::vector<int> m_fitted;
  std::string m_path;
};

TEST_F(ColumnFitKeptTest, TheNextListOfTheSameCatalogueTakesTheSameWidthsAndKeepsThemAsTheyWere) {
  const std::string kept = m_first.settings.readText(kSection, kKey, "");
  NextList next(m_first.settings);
  ASSERT_EQ(next.load(m_path), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(Widths(next.frame.list()), m_fitted);
  QTest::qWait(50);  // the picture, and the fit measured anew after it
  EXPECT_EQ(Widths(next.frame.list()), m_fitted);
  EXPECT_EQ(m_first.settings.readText(kSection, kKey, ""), kept);
}

// A kept width that its cell no longer asks for (another font, another style) is not taken; nor
// one that the header alone asked for when the header asks for another.
TEST_F(ColumnFitKeptTest, AKeptWidthThatItsCellNoLongerAsksForIsMeasuredAnew) {
  for (const std::string& wrong : {std::string("0:") + std::to_string(m_fitted[0] + 40) + ":0",
                                   std::string("1:7:-1")}) {
    MemorySettingsStore settings;
    settings.writeText(kSection, kKey, keptWith(wrong[0] - '0', wrong));
    settings.writeText("ColumnWidths", "BookList", m_first.settings.readText("ColumnWidths", "BookList", ""));
    NextList next(settings);
    ASSERT_EQ(next.load(m_path), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Widths(next.frame.list()), m_fitted) << wrong;
    const std::string found = m_first.settings.readText(kSection, kKey, "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.readText(kSection, kKey, "") == found; }))
        << "what was found is kept instead of " << wrong;
  }
}

// Widths that its cells still ask for, but kept for a catalogue that has changed since, are not
// taken: the new books are measured.
TEST_F(ColumnFitKeptTest, AKeptFitOfACatalogueThatChangedIsNotTaken) {
  const std::string kept = m_first.settings.readText(kSection, kKey, "");
  std::vector<TestBook> longer = kBooks;
  longer[1].title = "Мёртвые души, поэма в двух томах, с продолжением и примечаниями издателя";
  WriteBookCatalogue(m_first.folder, longer);
  NextList next(m_first.settings);
  ASSERT_EQ(next.load(m_path), 1);
  QCoreApplication::processEvents();
  EXPECT_GT(next.frame.list().columnWidth(0), m_fitted[0]) << "the longer title is measured";
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_first.settings.readText(kSection, kKey, "") != kept; }))
      << "and the new fit is kept";
}

// Many books: the first picture measures only the texts likely to be widest, read once from the
// catalogue; what the fit keeps after it, every sampled text measured, is what showed first.
TEST(ColumnFitFirstStart, ManyBooksShowAtTheirFirstPictureTheWidthsThatTheFitKeeps) {
  std::vector<TestBook> books;
  for (int i = 0; i < 300; ++i) {
    books.push_back({"Автор " + std::string(static_cast<std::size_t>(i % 17), 'W') + std::to_string(i),
                     "Книга " + std::string(static_cast<std::size_t>(i % 23), 'i') + std::to_string(i * 7),
                     "F" + std::to_string(i), i * 1013 % 99991, 1 + i % 2, i % 3 == 0 ? 1 : 0,
                     "Жанр " + std::to_string(i % 70)});
  }
  BookListWindow window;
  std::vector<int> first;
  const FirstPictureWidths watch(window.list(), first);
  window.load(books);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.settings.contains(kSection, kKey); }))
      << "the fit is kept after the first picture";
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, Widths(window.list()));
}

}  // namespace
