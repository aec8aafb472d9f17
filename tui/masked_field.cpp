#include "tui/masked_field.h"
