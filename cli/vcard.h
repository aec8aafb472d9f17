// vCard: reading versions 2.1, 3.0 and 4.0 as phones, mail programs and
// address books write them, and writing 4.0 (RFC 6350).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cli/contact.h"
#include "store/address.h"

namespace cli {

// Every card of the file, in order. The bytes may be UTF-8 (with or
// without byte order mark), UTF-16 (with or without its mark), or a
// Windows code page, even mixed with UTF-8; a CHARSET parameter wins for
// its value.
// Lines that are neither part of a card nor a property (outside of any
// card, or without the colon of a property) go to `unread`, decoded.
void ReadVcards(std::string_view bytes, const std::function<void(Contact&&)>& sink,
                const std::function<void(long line, const std::string& text)>& unread = {});

// One card for a list record, CR LF line ends, folded at 75 octets.
std::string VcardOf(const store::AddressRecord& record, bool titleCase = false);

// Folds one content line (without its CR LF) at 75 octets, never inside
// a UTF-8 sequence; the result ends with CR LF.
std::string FoldLine(std::string_view line);

}  // namespace cli
