// "Suchen": the first address whose surname agrees with a typed name in its
// first four letters, case folded (ñ and ß are not), shown in a window
// until a key or click. A shorter name compares as if padded with blanks.
#pragma once

namespace browse {

void FindAddress();

}  // namespace browse
