// --help and --version of the installed programs, run as real child processes with no display
// and no platform chosen: a program that reached the window system would abort there instead,
// and one that loaded a platform plugin would say so on its error output (QT_DEBUG_PLUGINS).
#include "support/built_programs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The defaults read as a failed run, so a field left unfilled cannot pass for a good answer.
struct ChildRun {
  bool finished = false;
  QProcess::ExitStatus exitStatus = QProcess::CrashExit;
  int exitCode = -1;
  std::string output;
  std::string errors;
};

// Starts from this process's own environment, so library paths and the like still reach the child.
// Pointing XDG_CONFIG_HOME at the test's folder makes the settings path predictable and keeps the
// user's real settings out of the run.
QProcessEnvironment EnvironmentWithoutDisplay(const std::filesystem::path& configFolder) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(QString::fromLatin1(name));
  }
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(configFolder.string()));
  environment.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
  return environment;
}

// Runs a built program to its end and collects what it left. Callers check finished first, since
// the status and exit code of a run that was killed say nothing about the answer.
ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& configFolder, const QString& outputFile = QString()) {
  QProcess process;
  process.setProcessEnvironment(EnvironmentWithoutDisplay(configFolder));
  // Must be set before start(). The output then goes to the file, so run.output stays empty.
  if (!outputFile.isEmpty()) {
    process.setStandardOutputFile(outputFile);
  }
  QStringList list;
  for (const std::string& argument : arguments) {
    list.append(QString::fromStdString(argument));
  }
  // The name is joined to the build folder, so a copy of the program found through PATH is not run
  // by mistake.
  process.start(QString::fromStdString((BuiltProgramFolder() / program).string()), list);
  ChildRun run;
  // False after 30 seconds, and also when the program could not be started.
  run.finished = process.waitForFinished(30000);
  if (!run.finished) {
    // The second wait lets the killed child be collected before its output is read and before
    // process is destroyed.
    process.kill();
    process.waitForFinished();
  }
  run.exitStatus = process.exitStatus();
  run.exitCode = process.exitCode();
  run.output = process.readAllStandardOutput().toStdString();
  run.errors = process.readAllStandardError().toStdString();
  return run;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The help cases fill expected and leave exactly empty, which skips the whole-answer
// comparison; the version cases do the reverse.
struct AnswerCase {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;
  // Texts the answer must hold; "{settings}" stands for the settings file under the test's
  // XDG_CONFIG_HOME.
  std::vector<std::string> expected;
  // The whole answer, when it is exactly known.
  std::string exactly;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AnswerCase. Without it a failure would print the raw bytes of the case.
void PrintTo(const AnswerCase& answer, std::ostream* out) { *out << answer.name; }

const std::string kVersion = PAGORIN_EXPECTED_VERSION;

// The long and short help options share one list, so both must give the same texts. With "-x
// book.txt --version --help" the whole answer must be the version line, so any help text after it
// fails the case.
std::vector<AnswerCase> AnswerCases() {
  const std::vector<std::string> programHelp = {
      "Usage: pagorin [--help | --version] [DISC [DISC]]", "textsr.dbf", "disc\n                 image (.iso, .bin, .cue, .nrg, .mdf)", "Settings: {settings}\n",
      "~/.config/Mirostan/Shelvora 1.0/Pagorin.conf", "XDG_CONFIG_HOME", "[Drives]\n  D=/media/cdrom0\n  E=/home/reader/discs/disc2.iso\n",
      "man pagorin"};
  const std::vector<std::string> launcherHelp = {"Usage: pagorin-launcher [--help | --version] [DISC [DISC]]",
                                                 "textsr.dbf", "Settings: {settings}\n"};
  return {
      {"ProgramHelp", "pagorin", {"--help"}, programHelp, ""},
      {"ProgramShortHelp", "pagorin", {"-h"}, programHelp, ""},
      {"ProgramVersion", "pagorin", {"--version"}, {}, "pagorin " + kVersion + "\n"},
      {"ProgramShortVersion", "pagorin", {"-v"}, {}, "pagorin " + kVersion + "\n"},
      {"OtherArgumentsIgnoredAndTheFirstRequestWins", "pagorin", {"-x", "book.txt", "--version", "--help"}, {},
       "pagorin " + kVersion + "\n"},
      {"LauncherHelp", "pagorin-launcher", {"--help"}, launcherHelp, ""},
      {"LauncherVersion", "pagorin-launcher", {"-v"}, {}, "pagorin-launcher " + kVersion + "\n"},
  };
}

class CommandLineAnswersTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CommandLineAnswersTest, AnswersWithoutADisplayAndExitsWithZero) {
  const AnswerCase& answer = GetParam();
  TempDir config;
  const ChildRun run = RunChild(answer.program, answer.arguments, config.path());
  // These two stop the test, because the checks after them mean something only for a child that
  // ended by itself.
  ASSERT_TRUE(run.finished) << answer.program << " did not end";
  ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errors;
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string settings = (config.path() / "Mirostan/Shelvora 1.0/Pagorin.conf").string();
  // Taken by value, because the case is const and the placeholder is replaced in the text.
  for (std::string text : answer.expected) {
    if (const auto at = text.find("{settings}"); at != std::string::npos) {
      // 10 is the length of "{settings}". In "Settings: {settings}\n" it is found at 10, and the
      // path goes between the label and the line break. Only the first placeholder of a text is
      // replaced.
      text.replace(at, 10, settings);
    }
    EXPECT_NE(run.output.find(text), std::string::npos) << "missing \"" << text << "\" in:\n" << run.output;
  }
  if (!answer.exactly.empty()) {
    EXPECT_EQ(run.output, answer.exactly);
  }
  // The answer names the settings file; it does not make it.
  EXPECT_FALSE(std::filesystem::exists(config.path() / "Mirostan"));
}

INSTANTIATE_TEST_SUITE_P(Requests, CommandLineAnswersTest, ::testing::ValuesIn(AnswerCases()),
                         [](const ::testing::TestParamInfo<AnswerCase>& testInfo) { return testInfo.param.name; });

// Every write to /dev/full fails with "no space left", so the child meets a real output error. It
// has to report that with exit code 1 and a message, rather than end with zero after losing its
// answer.
TEST(CommandLineAnswers, AnAnswerThatCannotBeWrittenFails) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }
  TempDir config;
  // The first element is spelled out because the type of the braced list is deduced from it.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--help"}, {"--version"}}) {
    const ChildRun run = RunChild("pagorin", arguments, config.path(), QStringLiteral("/dev/full"));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitStatus, QProcess::NormalExit) << run.errors;
    EXPECT_EQ(run.exitCode, 1) << arguments[0];
    EXPECT_NE(run.errors.find("pagorin: cannot write to standard output: No space left on device"),
              std::string::npos)
        << run.errors;
  }
}

}  // namespace
