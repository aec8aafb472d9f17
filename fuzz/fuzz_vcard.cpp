// The vCard reader on arbitrary bytes: cards and unread lines in valid
// UTF-8, each line of the file reported at most once as unread.
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/text.h"
#include "cli/vcard.h"
#include "fuzz/contacts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::ContactCheck check;
    long lastUnread = 0;
    cli::ReadVcards(
        bytes, [&](cli::Contact&& contact) { check(contact); },
        [&](long line, const std::string& text) {
            if (line <= lastUnread || !cli::IsValidUtf8(text)) std::abort();
            lastUnread = line;
        });
    return 0;
}
