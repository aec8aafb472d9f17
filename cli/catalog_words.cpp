// Prints the words of the error table as entries of a gettext template:
// they are message ids too, but in a table xgettext cannot read.

#include <iostream>
#include <set>
#include <string>

#include "platform/error_causes.h"

namespace {

std::string Quoted(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') out += '\\';
        out += *c;
    }
    return out + '"';
}

}  // namespace

int main() {
    std::cout << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    std::set<std::string> seen;
    for (const pc::ErrorCause& cause : pc::ErrorCauses())
        for (const pc::Words& words : {cause.cause, cause.whileReading})
            if (words.english && seen.insert(words.english).second)
                std::cout << "\n#: platform/error_causes.cpp\nmsgid " << Quoted(words.english) << "\nmsgstr \"\"\n";
}
