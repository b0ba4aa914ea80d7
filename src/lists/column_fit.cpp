#include "lists/column_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

std::vector<int> FitColumnWidths(std::span<const int> wanted, int room, int least) {
  std::vector<int> widths(wanted.begin(), wanted.end());
  for (int& width : widths) {
    width = std::max(width, least);
  }
  const long long total = std::accumulate(widths.begin(), widths.end(), 0LL);
  if (widths.empty() || total <= room) {
    return widths;
  }
  // Narrowest first: each keeps its width while it is below an even share of what is left.
  std::vector<std::size_t> order(widths.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&widths](std::size_t a, std::size_t b) { return widths[a] < widths[b]; });
  long long left = room;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const long long share = left / static_cast<long long>(order.size() - i);
    if (widths[order[i]] > share) {
      for (std::size_t j = i; j < order.size(); ++j) {
        widths[order[j]] = std::max(least, static_cast<int>(share));
      }
      break;
    }
    left -= widths[order[i]];
  }
  return widths;
}

bool HoldsWidth(std::string_view field) {
  std::size_t at = field.find_first_not_of(" \t\n\v\f\r");
  if (at != std::string_view::npos && (field[at] == '+' || field[at] == '-')) {
    ++at;
  }
  return at < field.size() && field[at] >= '0' && field[at] <= '9';
}

WidestText WidestOfGuessed(std::span<const GuessedText> texts, int least,
                           const std::function<int(std::size_t)>& measure) {
  std::vector<std::size_t> order(texts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&texts](std::size_t a, std::size_t b) { return texts[a].guess > texts[b].guess; });
  WidestText widest{least, -1, true};
  // The most a measured text went past its guess: the room every guess gets on top of its slack.
  double over = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const GuessedText& text = texts[order[i]];
    // Until one text with a guess is measured, nothing says how far guesses fall short.
    if (std::isfinite(over) && text.guess * kGuessSlack + over < widest.width) {
      widest.every = false;
      break;
    }
    const int width = measure(order[i]);
    if (std::isfinite(text.guess)) {
      over = std::max(over, width - text.guess);
    }
    if (width > widest.width ||
        (width == widest.width && widest.index >= 0 && text.order < texts[static_cast<std::size_t>(widest.index)].order)) {
      widest.width = width;
      widest.index = static_cast<int>(order[i]);
    }
  }
  return widest;
}
