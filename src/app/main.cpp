#include "app/command_line_answers.h"
#include "app/reader_app.h"

int main(int argc, char** argv) {
  if (const std::optional<int> status = AnswerProgramCommandLine(argc, argv)) {
    return *status;
  }
  return CReaderApp(argc, argv).run();
}
