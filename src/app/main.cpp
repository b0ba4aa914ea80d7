/*
 * Returns the command line's own status if it has one, otherwise runs the reader.
 */
#include "app/command_line_answers.h"
#include "app/reader_app.h"
#include "app/session_bus_address.h"

int main(int argc, char** argv) {
  if (const std::optional<int> status = AnswerProgramCommandLine(argc, argv)) {
    return *status;
  }
  NameUnreachableSessionBus();
  return CReaderApp(argc, argv).run();
}
