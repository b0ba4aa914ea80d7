// The rows of a list, checked against a plain record of every row's item and every item's data
// value after each step: items given one by one or as runs of their own numbers, orders, filters.
#include "lists/list_row_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Names any item on demand by growing the list up to it, so the model can ask in any order. Items
// must not be negative. A returned view is good until a call for a higher item grows the vector,
// which may move the strings.
class ItemNames final : public ListTextSource {
 public:
  std::string_view cellText(std::int32_t item, int /*column*/) const override {
    while (m_names.size() <= static_cast<std::size_t>(item)) {
      m_names.push_back("item " + std::to_string(m_names.size()));
    }
    return m_names[static_cast<std::size_t>(item)];
  }

 private:
  mutable std::vector<std::string> m_names;
};

// What the model must hold: the items of all rows in order, the rows shown, each item's data.
struct Expected {
  std::vector<std::int32_t> rows;
  // Meaningful while filtered is true; otherwise shownRows() answers with rows and ignores what is
  // left here.
  std::vector<std::int32_t> shown;
  bool filtered = false;
  // Indexed by item number, not by row, so a new order or a filter leaves it alone.
  std::vector<std::int32_t> data;

  // The new item's number is the size of data before the push, so rows must be extended first.
  // Adding an item also ends a filter, as the model is expected to do.
  void add(std::int32_t value) {
    if (filtered) {
      filtered = false;
    }
    rows.push_back(static_cast<std::int32_t>(data.size()));
    data.push_back(value);
  }
  const std::vector<std::int32_t>& shownRows() const { return filtered ? shown : rows; }
};

void ExpectSame(const ListRowModel& model, const Expected& expected, const std::string& step) {
  const std::vector<std::int32_t>& shown = expected.shownRows();
  // A fatal check, because the loop below would otherwise ask the model for rows it does not have.
  // It leaves this function alone; the later steps still run.
  ASSERT_EQ(model.itemCount(), static_cast<int>(shown.size())) << step;
  EXPECT_EQ(model.rowCount(), static_cast<int>(shown.size())) << step;
  EXPECT_EQ(model.allItemCount(), static_cast<int>(expected.data.size())) << step;
  EXPECT_EQ(model.filtered(), expected.filtered) << step;
  for (std::size_t row = 0; row < shown.size(); ++row) {
    const int at = static_cast<int>(row);
    EXPECT_EQ(model.itemAt(at), shown[row]) << step << ", row " << row;
    EXPECT_EQ(model.dataOfRow(at), expected.data[static_cast<std::size_t>(shown[row])]) << step << ", row " << row;
    EXPECT_EQ(model.data(model.index(at, 0), Qt::DisplayRole).toString().toStdString(),
              "item " + std::to_string(shown[row]))
        << step << ", row " << row;
  }
  // The whole order stays available while a filter is on; shownRows() is the part that shrinks.
  EXPECT_EQ(model.rowOrder(), expected.rows) << step;
  EXPECT_EQ(model.shownRows(), shown) << step;
}

TEST(ListRowModel, HoldsWhatItWasGivenHoweverTheItemsCame) {
  ItemNames names;
  ListRowModel model(names);
  model.insertColumn(0, QStringLiteral("Name"), 0);
  Expected expected;
  // Mirrors appendSequence: the values count up from first, while the item numbers follow from how
  // many items exist already.
  const auto sequence = [&](std::int32_t first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      expected.add(first + static_cast<std::int32_t>(i));
    }
  };
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // The steps build on each other, so their order matters: the literal numbers in each one count
  // on the items that the earlier steps added.
  const std::vector<Step> steps = {
      {"a run of the items' own numbers", [&] {
         model.beginAppend(6);
         model.appendSequence(0, 6);
         model.endAppend();
         sequence(0, 6);
       }},
      {"values of their own, then a run that would be the items' numbers", [&] {
         // These become items 6 to 9. The values 100 and -5 differ from their item numbers, while
         // the run 8, 9 matches its own again. beginAppend is given the total of both kinds, 4.
         model.beginAppend(4);
         model.append(100);
         model.append(-5);
         model.appendSequence(8, 2);
         model.endAppend();
         expected.add(100);
         expected.add(-5);
         sequence(8, 2);
       }},
      {"a run of own numbers, a value, another run", [&] {
         // Items 10 to 14, where item 12 alone holds a foreign value, 7, between two runs of own
         // numbers.
         model.beginAppend(5);
         model.appendSequence(10, 2);
         model.append(7);
         model.appendSequence(13, 2);
         model.endAppend();
         sequence(10, 2);
         expected.add(7);
         sequence(13, 2);
       }},
      {"a run that does not start at the next item's number", [&] {
         // Items 15 to 17 receive 40 to 42, so a run must keep its start value and not be taken
         // for item numbers.
         model.beginAppend(3);
         model.appendSequence(40, 3);
         model.endAppend();
         sequence(40, 3);
       }},
      {"a new order", [&] {
         // With 18 items the reversal gives 17 down to 0, and the rotation by three then makes it
         // 14 down to 0 followed by 17, 16, 15. Row and item numbers now differ.
         std::vector<std::int32_t> order = expected.rows;
         std::reverse(order.begin(), order.end());
         std::rotate(order.begin(), order.begin() + 3, order.end());
         model.applyOrder(order);
         expected.rows = order;
       }},
      {"items after a new order come at the end", [&] {
         model.appendItem(18);
         model.beginAppend(2);
         model.appendSequence(19, 2);
         model.endAppend();
         sequence(18, 3);
       }},
      {"a data value changed", [&] {
         // Rows must be translated to items here: the first row is item 14 and the last is item
         // 20.
         model.setDataOfRow(0, 77);
         model.setDataOfRow(model.itemCount() - 1, 78);
         expected.data[static_cast<std::size_t>(expected.rows.front())] = 77;
         expected.data[static_cast<std::size_t>(expected.rows.back())] = 78;
       }},
      {"a filter", [&] {
         std::vector<std::int32_t> some;
         // Every third of the 21 rows, so seven items remain, in the current row order.
         for (std::size_t row = 0; row < expected.rows.size(); row += 3) {
           some.push_back(expected.rows[row]);
         }
         model.showItems(some);
         expected.shown = some;
         expected.filtered = true;
       }},
      {"items added while filtered show every item again", [&] {
         model.beginAppend(2);
         model.appendSequence(21, 2);
         model.endAppend();
         sequence(21, 2);
       }},
      {"all gone, then a run again", [&] {
         // Item numbers start again at 0, and neither the old order nor changed data may survive.
         model.deleteAllItems();
         expected = Expected();
         model.beginAppend(4);
         model.appendSequence(0, 4);
         model.endAppend();
         sequence(0, 4);
       }},
      {"the data of an item given as its own number changed", [&] {
         // Row 2 is item 2 again; its value goes from 2 to 9 while its neighbours must keep their
         // own numbers.
         model.setDataOfRow(2, 9);
         expected.data[2] = 9;
       }},
  };
  for (const Step& step : steps) {
    step.act();
    ExpectSame(model, expected, step.what);
  }
}

}  // namespace
