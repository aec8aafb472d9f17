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

// What two addresses share that makes them likely the same person, in the
// forgiving form of find: surname and first name, the telephone number
// (five digits at least), surname and street.
enum class Sameness : uint8_t { Name, Phone, Street };
constexpr size_t kSamenessKinds = 3;

// The keys of every record, added in list order: one block of keys for
// each kind, no string and no map node per record.
class DuplicateKeys {
public:
    void add(const store::AddressRecord& record);
    size_t size() const { return count_; }

private:
    friend class Duplicates;
    struct Block {
        std::string bytes;
        std::vector<uint64_t> ends;
        std::vector<uint32_t> records;  // whose key each is, ascending
        std::string_view key(size_t k) const;
    };
    Block blocks_[kSamenessKinds];
    size_t count_ = 0;
};

// The records that share a key. A key that more than kLargestGroup records
// share says nothing about pairs: those records are one group.
class Duplicates {
public:
    static constexpr size_t kLargestGroup = 50;
    explicit Duplicates(DuplicateKeys&& keys);  // the keys' memory goes back as they are grouped

    struct Group {
        Sameness why;
        std::vector<size_t> records;  // ascending
    };
    // The large groups, in order of their records.
    const std::vector<Group>& groups() const { return groups_; }
    // Every pair of records sharing a key of a smaller group, in order of
    // their first, then their second record, each once with all it shares
    // (in the order of Sameness).
    void forEachPair(
        const std::function<void(size_t first, size_t second, std::span<const Sameness> why)>& visit) const;

private:
    static constexpr uint32_t kNoGroup = UINT32_MAX;
    size_t count_;
    std::vector<Group> groups_;
    // For each kind: each record's group, the groups' members one group
    // after the other, and where each group's members start.
    std::vector<uint32_t> groupOf_[kSamenessKinds], members_[kSamenessKinds];
    std::vector<uint64_t> groupStart_[kSamenessKinds];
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
