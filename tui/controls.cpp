#include "tui/controls.h"
