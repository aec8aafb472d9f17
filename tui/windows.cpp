#include "tui/windows.h"
