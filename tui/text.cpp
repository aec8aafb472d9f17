#include "tui/text.h"
