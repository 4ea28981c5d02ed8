// scanntech-monitor: the tray program, or the service without windows with --headless.
#include "app/program_start.h"
#include "gui/desktop_shell.h"

int main(int argc, char** argv) {
    return monitor::RunProgram("scanntech-monitor", argc, argv, &monitor::RunDesktop);
}
