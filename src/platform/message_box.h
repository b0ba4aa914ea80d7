#pragma once

#include <string_view>

enum class MessageButtons { Ok, OkCancel };
enum class MessageAnswer { Ok, Cancel };
// Most boxes belong to the window that raised them; a few stand alone.
enum class MessageOwner { Window, None };

// How the core shows a message box. The application shows a real one, owned by the window that
// the operation was given; tests script the answers and record the boxes.
class MessageBoxSeam {
 public:
  virtual ~MessageBoxSeam() = default;
  // Texts are UTF-8. Gives the button that was pressed.
  virtual MessageAnswer show(std::string_view text, std::string_view caption, MessageButtons buttons,
                             MessageOwner owner) = 0;
};

// For work done where nobody watches: every box is answered Cancel, so that the work gives up
// where it would have asked.
class SilentMessages final : public MessageBoxSeam {
 public:
  MessageAnswer show(std::string_view, std::string_view, MessageButtons, MessageOwner) override {
    return MessageAnswer::Cancel;
  }
};
