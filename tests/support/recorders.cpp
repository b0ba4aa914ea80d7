#include "support/recorders.h"

#include <algorithm>

MessageAnswer RecordingMessageBox::show(std::string_view text, std::string_view caption,
                                        MessageButtons buttons, MessageOwner owner) {
  m_boxes.push_back(Box{std::string(text), std::string(caption), buttons, owner});
  // The box just recorded counts too: with a limit of 2, the third box is the first to get Cancel.
  // The limit goes before the script, so answers still queued stay unused.
  if (m_boxes.size() > m_cancelAfter) {
    return MessageAnswer::Cancel;
  }
  if (m_answers.empty()) {
    return MessageAnswer::Ok;
  }
  const MessageAnswer answer = m_answers.front();
  m_answers.pop_front();
  return answer;
}

void RecordingProgress::open(std::string_view caption, int low, int high) {
  // Set before the event is logged, because this event and those of later advance and close calls
  // carry the caption as their only link to the bar.
  m_caption = std::string(caption);
  m_events.push_back(Event{Call::Open, high, m_caption});
  m_low = low;
  m_high = high;
  m_position = low;
  m_open = true;
}

void RecordingProgress::advance(int delta) {
  m_events.push_back(Event{Call::Advance, delta, m_caption});
  // Added in 64 bits so that a large delta cannot overflow int before the clamp. In a bar from 0
  // to 100 that stands at 90, a delta of 20 is logged as 20 but leaves the position at 100. The
  // clamp needs a low end that is not above the high one.
  const long long next = static_cast<long long>(m_position) + delta;
  m_position = static_cast<int>(std::clamp<long long>(next, m_low, m_high));
}

void RecordingProgress::close() {
  m_events.push_back(Event{Call::Close, 0, m_caption});
  // Caption, range and position stay as they were, so a test can still read them after the bar has
  // closed.
  m_open = false;
}

std::vector<int> RecordingProgress::advances() const {
  std::vector<int> deltas;
  for (const Event& event : m_events) {
    if (event.call == Call::Advance) {
      deltas.push_back(event.value);
    }
  }
  return deltas;
}

// Bars that share the caption are merged into one list, in the order of the calls.
std::vector<int> RecordingProgress::advances(std::string_view caption) const {
  std::vector<int> deltas;
  for (const Event& event : m_events) {
    if (event.call == Call::Advance && event.caption == caption) {
      deltas.push_back(event.value);
    }
  }
  return deltas;
}

std::vector<std::string> RecordingProgress::captions() const {
  std::vector<std::string> opened;
  for (const Event& event : m_events) {
    if (event.call == Call::Open) {
      opened.push_back(event.caption);
    }
  }
  return opened;
}

int RecordingProgress::openCount() const {
  return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                        [](const Event& e) { return e.call == Call::Open; }));
}

int RecordingProgress::closeCount() const {
  return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                        [](const Event& e) { return e.call == Call::Close; }));
}
