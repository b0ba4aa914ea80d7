#include "view/book_view_frame.h"

#include "platform/progress.h"
#include "view/book_view.h"

#include <QCloseEvent>

#include <algorithm>
#include <climits>

CBookViewFrame::CBookViewFrame(QWidget* parent) : QMdiSubWindow(parent), m_view(new CBookView(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWidget(m_view);
  // The view takes the focus given to the frame even in a window that is not active (no window
  // manager gave it the focus): the keys the server still sends there go to the focus child.
  setFocusProxy(m_view);
  // The view shows with the frame: shown now, it would show the frame too, before the MDI area
  // takes it, as a window of its own.
  followCommandState(*m_view);
}

CBookViewFrame::~CBookViewFrame() {
  // The view is a child and still alive here; the main window's destruction ends up here
  // without a close.
  reportClosing(firstVisibleLine(), firstVisibleChar());
}

int CBookViewFrame::firstVisibleLine() const { return m_view ? m_view->firstVisibleLine() : 0; }

// A place in the file, whichever layout shows it.
int CBookViewFrame::firstVisibleChar() const {
  return m_view ? m_view->fileOffsetOf(m_view->firstVisibleChar()) : 0;
}

void CBookViewFrame::reportClosing(int line, int firstChar) {
  if (m_reported) {
    return;
  }
  m_reported = true;
  emit closing(this, line, firstChar);
}

void CBookViewFrame::closeEvent(QCloseEvent* event) {
  // Read while the view is still shown: closing hides it.
  const int line = firstVisibleLine();
  const int firstChar = firstVisibleChar();
  QMdiSubWindow::closeEvent(event);
  if (event->isAccepted()) {
    reportClosing(line, firstChar);
  }
}

void CBookViewFrame::LoadText(std::shared_ptr<const std::string> text, ProgressSeam& progress) {
  const std::size_t length = text ? text->size() : 0;
  progress.open("Loading Text", 0, static_cast<int>(std::min<std::size_t>(length, INT_MAX)));
  std::size_t handedOut = 0;
  if (!m_view) {
    progress.close();
    return;
  }
  m_view->streamIn(std::move(text), [&](std::size_t asked) {
    const std::size_t piece = std::min(asked, length - handedOut);
    if (piece > 0) {
      progress.advance(static_cast<int>(std::min<std::size_t>(piece, INT_MAX)));
      handedOut += piece;
    }
    return piece;
  });
  progress.close();
}

void CBookViewFrame::LoadBook(DecodedBook book, std::optional<TextCodePage> choice, ProgressSeam& progress,
                              PreparedDisplay prepared) {
  m_book = std::move(book);
  m_codePageChoice = choice;
  if (m_view) {
    m_view->setCharacters(m_book.characters);
    m_view->setPreparedDisplay(std::move(prepared));
  }
  LoadText(m_book.text, progress);
}

void CBookViewFrame::chooseCodePage(std::optional<TextCodePage> choice) {
  if (!m_view || !m_book.file) {
    return;
  }
  m_codePageChoice = choice;
  DecodedBook book = DecodeBook(m_book.file, choice);
  if (book.page == m_book.page) {
    return;
  }
  // The character at the top stays: in a single-byte page at the same offset, else at its byte.
  const int top = m_view->fileOffsetOf(m_view->firstVisibleChar());
  const std::size_t newTop = SameCharacterIn(m_book, static_cast<std::size_t>(top), book);
  m_book = std::move(book);
  m_view->setUpdatesEnabled(false);
  m_view->setCharacters(m_book.characters);
  if (m_book.text.get() != nullptr && m_view->fileText().data() != m_book.text->data()) {
    m_view->setText(m_book.text);
  }
  m_view->scrollToChar(m_view->positionOfFileOffset(static_cast<int>(std::min<std::size_t>(newTop, INT_MAX))));
  m_view->setUpdatesEnabled(true);
  m_view->viewport()->update();
}

namespace {

struct CodePageCommand {
  CommandId command;
  std::optional<TextCodePage> page;
};
constexpr CodePageCommand kCodePageCommands[] = {
    {CommandId::CodePageAuto, std::nullopt},
    {CommandId::CodePageDos866, TextCodePage::Dos866},
    {CommandId::CodePageKoi8R, TextCodePage::Koi8R},
    {CommandId::CodePageWindows1251, TextCodePage::Windows1251},
    {CommandId::CodePageUtf8, TextCodePage::Utf8},
};

const CodePageCommand* CodePageCommandOf(CommandId command) {
  for (const CodePageCommand& c : kCodePageCommands) {
    if (c.command == command) {
      return &c;
    }
  }
  return nullptr;
}

}  // namespace

bool CBookViewFrame::handlesCommand(CommandId command) const {
  if (CodePageCommandOf(command) != nullptr) {
    return m_view && m_book.file != nullptr;
  }
  return m_view && m_view->handlesCommand(command);
}

bool CBookViewFrame::commandChecked(CommandId command) const {
  if (const CodePageCommand* choice = CodePageCommandOf(command)) {
    return m_book.file != nullptr && choice->page == m_codePageChoice;
  }
  return m_view && m_view->commandChecked(command);
}

void CBookViewFrame::onCommand(CommandId command) {
  if (const CodePageCommand* choice = CodePageCommandOf(command)) {
    chooseCodePage(choice->page);
    commandStateChanged();
    return;
  }
  if (handlesCommand(command)) {
    m_view->onCommand(command);
  }
}
