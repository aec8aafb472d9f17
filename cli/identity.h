// Stable identities for the addresses of the list. The list file has room
// for nothing but the six values, and addrman or a text editor may change
// it between two runs of korventa; so each run finds every address again
// by aligning the list as it is now with the list as korventa last wrote
// it, and an address keeps the UID of the recorded one it aligns with.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/address.h"

namespace cli {

// A new random UID: an RFC 4122 version 4 UUID from getrandom(2), as
// "urn:uuid:xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" in lower-case hex.
std::string NewUid();

// Whether text is a UUID URN of any version, as other programs give them
// too: "urn:uuid:" and 8-4-4-4-12 hex digits, either case.
bool IsUid(std::string_view text);

// An address as korventa last wrote the list, with the UID it had.
struct RecordedAddress {
    store::AddressRecord record;
    std::string uid;
};

// For each current record (in list order), the index of the recorded
// address whose identity it keeps, or nullopt where it is a new address.
// No recorded index is given twice.
//
// 1. A record equal in all six values to a recorded one keeps its
//    identity, wherever it moved. Of several equal ones, the k-th now
//    takes the k-th recorded: when one of them is gone, the last identity
//    of that content is the one that goes (nothing tells equal ones apart,
//    and this way the ones before it keep theirs).
// 2. A record equal to one left in all values but one keeps its identity,
//    wherever it moved; a changed telephone, street, post code or town
//    before a changed first name or surname.
// 3. The others were edited in more fields, inserted or are new. A run of
//    them between two records kept so far is paired with the recorded
//    records left between those two's recorded places, most alike first,
//    each compared only with those near it in order.
// 4. What is still left is paired by the same surname and first name,
//    wherever the record moved.
// A pair must be alike enough to be one address (see AlikeAsOneAddress);
// of equally alike ones in rules 2 and 4, the nearest to the record's old
// place is taken. A record that finds none gets a new identity.
//
// Linear in the number of records: hashing for rules 1, 2 and 4 (a few
// records looked at of each key), and in rule 3 a bounded number of
// comparisons for each record.
std::vector<std::optional<size_t>> Align(const std::vector<RecordedAddress>& recorded,
                                         const std::vector<store::AddressRecord>& current);

// The UIDs of the current records: the recorded one where Align found it,
// a NewUid() elsewhere.
std::vector<std::string> UidsAfterAlign(const std::vector<RecordedAddress>& recorded,
                                        const std::vector<std::optional<size_t>>& alignment);

// How alike two records are as the same address, 0 when they are not
// one. Fields are compared without their outer blanks and case; a field
// agrees when it is the same or one typing slip away (for values of four
// characters or more). Surname and first name weigh most. They are one
// address when two fields agree (post code and town counting as one: a
// post code names its town), or when the surname agrees and no other
// field holds something else on both sides (fields only filled in or
// cleared).
int AlikeAsOneAddress(const store::AddressRecord& a, const store::AddressRecord& b);

}  // namespace cli
