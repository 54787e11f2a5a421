/*
 * Hands the process arguments to RunDovrane and returns its exit code.
 */
#include "shell/gui/ubDovrane.h"

int main(int argc, char** argv) { return zuv::gui::RunDovrane(argc, argv); }
