#include "tui/menu.h"
