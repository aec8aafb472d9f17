// splash: the title sequence, in a window when there is a display, else
// in the terminal.

#include <ctime>

#include "gfx/sdl_host.h"
#include "gfx/term_view.h"
#include "intro/intro.h"

int main(int, char** argv) {
    if (!sdlhost::Start(argv[0])) termview::Start(argv[0]);
    intro::RunIntro(uint32_t(std::time(nullptr)));
}
