#pragma once

#include <string>

class ProgressSeam;

// What the data callback answers: go on, or stop because the text holds all it can.
inline constexpr int kArchiveDataGoOn = 1;
inline constexpr int kArchiveDataStop = -1;

// The text and the bar of the extraction that runs on this thread: while one lives, OnArchiveData
// called on the same thread appends to its text and moves its bar. The library hands the callback
// nothing but the data, and calls it on the thread that tests the file, so each thread's
// extraction finds its own; several threads may extract at once.
class ArchiveDataTarget {
 public:
  ArchiveDataTarget(std::string& text, ProgressSeam& progress);
  ~ArchiveDataTarget();
  ArchiveDataTarget(const ArchiveDataTarget&) = delete;
  ArchiveDataTarget& operator=(const ArchiveDataTarget&) = delete;

  std::string& text() const { return m_text; }
  ProgressSeam& progress() const { return m_progress; }

 private:
  std::string& m_text;
  ProgressSeam& m_progress;
  ArchiveDataTarget* m_previous;
};

// Registered with RARSetProcessDataProc: appends one chunk of unpacked data to the text and
// moves the bar four times by a quarter of the chunk's size (rounded down). Answers go on, or stop
// once the text is full. Without a target it takes nothing and answers stop.
int OnArchiveData(unsigned char* address, int size);
