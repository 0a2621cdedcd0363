// A stand-in server plug-in for the unit tests: records each call, with its texts as given, in
// a list the test reads through RecordedCalls.
#include <string>

namespace {
std::string calls;
}

extern "C" {

__attribute__((visibility("default"))) void INITIALIZE(const char* port, const char* password,
                                                       const char* socketPath) {
    calls += std::string("INITIALIZE(") + port + "|" + password + "|" + socketPath + ")\n";
}

__attribute__((visibility("default"))) void TERMINATE() {
    calls += "TERMINATE\n";
}

__attribute__((visibility("default"))) const char* RecordedCalls() {
    return calls.c_str();
}
}
