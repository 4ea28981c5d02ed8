// scanntech-monitord: the service program, without windows and without Qt.
#include "app/program_start.h"

int main(int argc, char** argv) {
    return monitor::RunProgram("scanntech-monitord", argc, argv, nullptr);
}
