#pragma once
class CReaderApp { public: CReaderApp(int, char**) {} int run() { return 0; } };
