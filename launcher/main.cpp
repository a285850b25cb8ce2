// The launcher: the program the player starts.
#include "console/console.h"
#include "launcher/splash.h"

int main(int argc, char** argv) { return console::runMain(argc, argv, launcher::run); }
