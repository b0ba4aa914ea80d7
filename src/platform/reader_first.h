#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

// Opening a book goes first: while an opening holds the reader's turn, work in the background
// (unpacking, tokenising and writing the index) waits at each of its steps. The opening lets go
// once its book is painted; a hold never let go ends on its own, so that nothing waits for long.
class ReaderFirst {
 public:
  static constexpr std::chrono::milliseconds kLongest{2000};

  class Hold {
   public:
    Hold() = default;  // holds nothing
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();
    void release();
    bool holding() const { return m_id != 0; }

   private:
    friend class ReaderFirst;
    explicit Hold(std::uint64_t id) : m_id(id) {}
    std::uint64_t m_id = 0;
  };

  static Hold take(std::chrono::milliseconds longest = kLongest);
  // Whether a hold stands that has not yet run out.
  static bool held();
  // Returns at once when no hold stands; otherwise waits until none does or giveUp says so
  // (asked every few milliseconds). Whether it waited.
  static bool yield(const std::function<bool()>& giveUp = {});
  // The threads waiting in yield now.
  static std::size_t waiting();
};
