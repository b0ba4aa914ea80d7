#include "app/reader_app.h"

int main(int argc, char** argv) { return CReaderApp(argc, argv).run(); }
