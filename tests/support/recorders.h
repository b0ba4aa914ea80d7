#pragma once

#include "platform/message_box.h"
#include "platform/progress.h"

#include <deque>
#include <string>
#include <vector>

// Records every message box and answers from a script (OK once the script runs out).
class RecordingMessageBox final : public MessageBoxSeam {
 public:
  struct Box {
    std::string text;
    std::string caption;
    MessageButtons buttons;
    MessageOwner owner;
  };

  MessageAnswer show(std::string_view text, std::string_view caption, MessageButtons buttons,
                     MessageOwner owner) override;

  void script(std::initializer_list<MessageAnswer> answers) { m_answers.insert(m_answers.end(), answers); }
  // Answers Cancel after this many boxes, so that a loop that never ends fails instead.
  void setCancelAfter(std::size_t count) { m_cancelAfter = count; }

  const std::vector<Box>& boxes() const { return m_boxes; }

 private:
  std::vector<Box> m_boxes;
  std::deque<MessageAnswer> m_answers;
  std::size_t m_cancelAfter = 1000;
};

// Records the progress calls and follows the bar as a progress bar would: it stops at its ends.
class RecordingProgress final : public ProgressSeam {
 public:
  enum class Call { Open, Advance, Close };
  struct Event {
    Call call;
    int value;  // delta for Advance, high for Open
    std::string caption = {};  // of the bar it belongs to
  };

  void open(std::string_view caption, int low, int high) override;
  void advance(int delta) override;
  void close() override;

  bool isOpen() const { return m_open; }
  int position() const { return m_position; }
  int low() const { return m_low; }
  int high() const { return m_high; }
  const std::string& caption() const { return m_caption; }
  const std::vector<Event>& events() const { return m_events; }
  std::vector<int> advances() const;
  // The moves of the bars with this caption alone.
  std::vector<int> advances(std::string_view caption) const;
  // Each bar's caption, in the order they opened.
  std::vector<std::string> captions() const;
  int openCount() const;
  int closeCount() const;

 private:
  std::vector<Event> m_events;
  std::string m_caption;
  int m_low = 0;
  int m_high = 0;
  int m_position = 0;
  bool m_open = false;
};
