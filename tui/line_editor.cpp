#include "tui/line_editor.h"
