// What every importer promises of the contacts it gives, whatever the
// file: values in valid UTF-8, numbered from 1 in file order.
#pragma once

#include <cstdlib>
#include <string>

#include "cli/contact.h"
#include "cli/text.h"

namespace fuzz {

class ContactCheck {
public:
    void operator()(const cli::Contact& contact) {
        for (const std::string* value :
             {&contact.name, &contact.vorname, &contact.plz, &contact.wohnort, &contact.strasse, &contact.telefon})
            if (!cli::IsValidUtf8(*value)) std::abort();
        // Labels are names as the file gave them; the report makes them printable.
        for (const cli::ExtraItem& extra : contact.extras)
            if (!cli::IsValidUtf8(extra.value)) std::abort();
        if (contact.number <= last_ || contact.line < 0) std::abort();
        last_ = contact.number;
    }

private:
    long last_ = 0;
};

}  // namespace fuzz
