// scanntech-monitord: the service program, without windows and without Qt.
#include "app/program_start.h"
#ifdef _WIN32
#include "app/windows_service.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    if (const auto status = monitor::RunServiceCommand(argc, argv)) return *status;
#endif
    return monitor::RunProgram("scanntech-monitord", argc, argv, nullptr);
}
