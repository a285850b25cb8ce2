// The menu program ISKARN01: the legend, the instructions and the way into play.
#include "console/console.h"
#include "menu/menu_screen.h"

namespace {

void run() { menu::startMenuProgram(); }

}  // namespace

int main(int argc, char** argv) { return console::runMain(argc, argv, run); }
