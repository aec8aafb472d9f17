#include "gfx/term_view.h"

// Last: <term.h> defines macros with common names (columns, lines).
#include <term.h>
#include <unistd.h>

namespace termview {

int TerminfoColours() {
    int error = 0;
    TERMINAL* previous = cur_term;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != 0) return 0;
    int colours = tigetnum("colors");
    del_curterm(set_curterm(previous));
    return colours > 0 ? colours : 0;
}

}  // namespace termview
