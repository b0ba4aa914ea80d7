/*
 * Builds a main frame whose surroundings a test controls. The choosers record what they were
 * called with and take the next answer from the front of their queue. FrameFixture hands them to
 * the frame together with functions that read its own public fields, so a test can script an
 * answer or change a field and then drive the frame as a user would.
 */
#include "frame_fixture.h"

#include "app/command_table.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

std::optional<CommonDialogs::FontChoice> ScriptedCommonDialogs::chooseFont(QWidget* owner, const QFont& font,
                                                                           const QColor& colour) {
  // Recorded before the queue is looked at, so a cancelled call is counted too; the other choosers
  // do the same.
  fontCalls.push_back(FontCall{font, colour, owner});
  if (fontAnswers.empty()) {
    return std::nullopt;
  }
  auto answer = fontAnswers.front();
  fontAnswers.pop_front();
  return answer;
}

std::optional<QColor> ScriptedCommonDialogs::chooseColor(QWidget*, const QColor& colour) {
  colourCalls.push_back(colour);
  if (colourAnswers.empty()) {
    return std::nullopt;
  }
  auto answer = colourAnswers.front();
  colourAnswers.pop_front();
  return answer;
}

// Takes answers until one passes the check, a scripted cancel comes up or the queue is empty. With
// A refused, B accepted and C behind them, A's problem is kept, B is returned and C waits for the
// next call.
std::optional<QString> ScriptedCommonDialogs::askText(QWidget*, const QString&, const QString&,
                                                      const TextCheck& check) {
  while (!textAnswers.empty()) {
    const std::optional<QString> answer = textAnswers.front();
    textAnswers.pop_front();
    if (!answer) {
      return std::nullopt;
    }
    // Without a check any text is accepted.
    const QString problem = check ? check(*answer) : QString();
    if (problem.isEmpty()) {
      return answer;
    }
    textProblems.push_back(problem);
  }
  return std::nullopt;
}

std::optional<std::string> ScriptedCommonDialogs::chooseFolder(QWidget*, const std::string& startFolder) {
  folderCalls.push_back(startFolder);
  if (folderAnswers.empty()) {
    return std::nullopt;
  }
  auto answer = folderAnswers.front();
  folderAnswers.pop_front();
  return answer;
}

std::optional<std::string> ScriptedCommonDialogs::chooseDiscImage(QWidget*, const std::string& startFolder) {
  imageCalls.push_back(startFolder);
  if (imageAnswers.empty()) {
    return std::nullopt;
  }
  auto answer = imageAnswers.front();
  imageAnswers.pop_front();
  return answer;
}

TargetChildFrame::TargetChildFrame(std::set<CommandId> handled, const QString& title) : m_handled(std::move(handled)) {
  auto* content = new QWidget(this);
  // Gives the window a widget that can hold the keyboard focus.
  content->setFocusPolicy(Qt::StrongFocus);
  setWidget(content);
  setWindowTitle(title);
}

QMdiSubWindow* TargetListWindows::makeBookList(SettingsStore&) {
  ++bookListsMade;
  return new TargetChildFrame({}, bookListTitle);
}

QMdiSubWindow* TargetListWindows::makeHistory(SettingsStore&, ReadingHistory&, const BookTable&) {
  ++historiesMade;
  return new TargetChildFrame({}, historyTitle);
}

FrameFixture::FrameFixture(const std::function<void(MainFrameDependencies&)>& adjust, BookTable* bookTable) {
  MainFrameDependencies dependencies;
  auto scripted = std::make_unique<ScriptedCommonDialogs>();
  // Taken before the move, which leaves scripted null. An adjust function must keep these dialogs
  // in place for the pointer to stay valid.
  dialogs = scripted.get();
  dependencies.dialogs = std::move(scripted);
  drives.assign('C', "/", DriveType::Fixed);
  // Both functions read the fixture's fields at each call, so a test may change drives or lockKeys
  // after the frame is made.
  dependencies.driveTableSource = [this](const SettingsStore&) { return drives; };
  dependencies.lockKeyReader = [this] { return lockKeys; };
  dependencies.listWindows = std::make_unique<TargetListWindows>();
  // Runs after the defaults are set, so it can replace them, and before the dependencies are moved
  // into the frame.
  if (adjust) {
    adjust(dependencies);
  }
  m_frame = std::make_unique<CMainFrame>(settings, bookTable != nullptr ? *bookTable : table, std::move(dependencies));
  m_frame->LoadFrame();
  m_frame->show();
  QApplication::setActiveWindow(m_frame.get());
}

FrameFixture::~FrameFixture() {
  // The frame goes first and its pending deletes are run here, while the settings, table and
  // drives it refers to still exist.
  m_frame.reset();
  runDeferredDeletes();
}

void FrameFixture::press(QKeyCombination key) {
  QWidget* target = QApplication::focusWidget();
  // With no focus, or with the focus in another window, the key goes to the frame itself.
  if (target == nullptr || target->window() != m_frame.get()) {
    target = m_frame.get();
  }
  QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

void FrameFixture::runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

std::vector<CommandId> AllCommandIds() {
  std::vector<CommandId> ids;
  for (const CommandStrings& strings : AllCommands()) {
    ids.push_back(strings.command);
  }
  return ids;
}
