// Choosing among addresses, for the commands that act on some of them
// (delete, and what merges duplicates): the addresses that are likely the
// same person, and which of the addresses shown the user means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/list.h"
#include "cli/messages.h"
#include "store/address.h"

namespace cli {

// What addresses share that makes them likely the same person, in the
// forgiving form of find, strongest first: surname, first name and address
// (street, post code and town); the telephone number (five digits at least); surname
// and address; surname and first name alone (which many people share in a
// list of common names).
enum class Sameness : uint8_t { Person, Phone, Street, Name };
constexpr size_t kSamenessKinds = 4;

// The folded parts of every record the kinds compare, added in list
// order: one block of bytes for each part, no string and no map node per
// record, and each part once however many kinds compare it.
class DuplicateKeys {
public:
    void add(const store::AddressRecord& record);
    size_t size() const { return count_; }

    enum Part : uint8_t { Name, Vorname, Address, Phone };
    static constexpr size_t kParts = 4;
    struct Block {
        std::string bytes;
        std::vector<uint64_t> ends;  // one for each record
        std::string_view value(size_t record) const;
    };

private:
    friend class Duplicates;
    Block parts_[kParts];
    size_t count_ = 0;
};

// The groups of records that are likely the same: those sharing a key of
// one kind, unless a group of a stronger kind holds them all already. Each
// record is in one group of a kind at most. Surname and first name alone
// make groups only `byName`.
class Duplicates {
public:
    Duplicates(DuplicateKeys&& keys, bool byName);  // the keys' memory goes back as they are grouped

    struct Group {
        std::vector<Sameness> why;    // what all its records share, strongest first
        std::vector<size_t> records;  // ascending
    };
    // Those of the strongest kind first, each kind's in order of their first records.
    const std::vector<Group>& groups() const { return groups_; }
    // Without byName: the groups surname and first name alone would have made.
    size_t byNameOnly() const { return byNameOnly_; }

private:
    std::vector<Group> groups_;
    size_t byNameOnly_ = 0;
};

// The texts of one command's question: for one address (yes or no), for
// several ({} for how many), for an answer that is no number shown ({} for
// it), and for none chosen.
struct WhichTexts {
    M theOne, which, badAnswer, none;
};

// The addresses `shown` (indices of list.entries) numbered from 1,
// "1)  MEIER, EVA · ...". False when they did not get to the user (said so).
bool ShowChoices(Io& io, const ListContents& list, const std::vector<size_t>& shown);

// Asks which of the addresses shown are meant and reads the numbers typed
// (blanks, commas or semicolons between them; 0 or nothing: none). Those
// of `shown` chosen, ascending and each once; nullopt, said why, when the
// answer was no number shown or chose none.
std::optional<std::vector<size_t>> AskWhich(Io& io, const std::vector<size_t>& shown, const WhichTexts& texts);

}  // namespace cli
