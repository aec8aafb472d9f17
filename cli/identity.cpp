#include "cli/identity.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <span>
#include <system_error>
#include <utility>

#include "platform/cp437.h"

namespace cli {

std::string NewUid() {
    std::array<uint8_t, 16> bytes;
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t count = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        got += size_t(count);
    }
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string uid = "urn:uuid:";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) uid += '-';
        uid += kHex[bytes[i] >> 4];
        uid += kHex[bytes[i] & 0x0F];
    }
    return uid;
}

bool IsUid(std::string_view text) {
    constexpr std::string_view kPrefix = "urn:uuid:";
    constexpr std::string_view kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    if (text.size() != kPrefix.size() + kShape.size()) return false;
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
    for (size_t i = 0; i < kPrefix.size(); ++i) {
        // A URN's "urn" and namespace are case-insensitive.
        if (lower(text[i]) != kPrefix[i]) return false;
    }
    for (size_t i = 0; i < kShape.size(); ++i) {
        char ch = lower(text[kPrefix.size() + i]);
        bool hex = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
        if (kShape[i] == '-' ? ch != '-' : !hex) return false;
    }
    return true;
}

namespace {

using store::AddressRecord;

constexpr size_t kNone = SIZE_MAX;
// How far from its place in order a record is compared with others, and
// how many of one key are looked at: enough for a few inserted or deleted
// records among the edited ones, few enough to stay linear.
constexpr ptrdiff_t kNear = 8;
// The runs of edited records are paired in pieces of this many, so that a
// list edited throughout needs no table of pairs for all of it.
constexpr size_t kPiece = 1024;

std::string_view Trimmed(std::string_view value) {
    auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    return value;
}

// The letters as the list stores them, looked up without a call: the
// comparisons below run millions of times on a large list.
const std::array<uint8_t, 256> kStoredCase = [] {
    std::array<uint8_t, 256> table{};
    for (size_t ch = 0; ch < table.size(); ++ch) table[ch] = cp437::UpperStored(uint8_t(ch));
    return table;
}();

bool SameLetter(char a, char b) { return kStoredCase[uint8_t(a)] == kStoredCase[uint8_t(b)]; }

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameLetter);
}

// One letter changed, added, left out or two neighbours swapped.
bool OneSlipApart(std::string_view a, std::string_view b) {
    if (a.size() < b.size()) std::swap(a, b);
    if (b.size() < 4 || a.size() - b.size() > 1) return false;
    size_t i = 0;
    while (i < b.size() && SameLetter(a[i], b[i])) ++i;
    if (i == b.size()) return true;  // the same but one letter at the end
    if (a.size() != b.size()) return SameText(a.substr(i + 1), b.substr(i));
    if (SameText(a.substr(i + 1), b.substr(i + 1))) return true;
    return i + 1 < a.size() && SameLetter(a[i], b[i + 1]) && SameLetter(a[i + 1], b[i]) &&
           SameText(a.substr(i + 2), b.substr(i + 2));
}

enum class Field { BothEmpty, OneEmpty, Same, Slip, Differs };

Field Compare(std::string_view a, std::string_view b) {
    a = Trimmed(a);
    b = Trimmed(b);
    if (a.empty() && b.empty()) return Field::BothEmpty;
    if (a.empty() || b.empty()) return Field::OneEmpty;
    if (SameText(a, b)) return Field::Same;
    return OneSlipApart(a, b) ? Field::Slip : Field::Differs;
}

bool Agrees(Field field) { return field == Field::Same || field == Field::Slip; }

size_t Mix(size_t hash, size_t value) { return hash ^ (value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2)); }

using FieldOf = const std::string AddressRecord::*;
constexpr std::array<FieldOf, 6> kFields = {&AddressRecord::name,    &AddressRecord::vorname, &AddressRecord::plz,
                                            &AddressRecord::wohnort, &AddressRecord::strasse, &AddressRecord::telefon};
constexpr size_t kAllFields = kFields.size();

// The values of every field but `except` (kAllFields: of all).
size_t ValuesHash(const AddressRecord& r, size_t except = kAllFields) {
    std::hash<std::string_view> hash;
    size_t h = 0;
    for (size_t f = 0; f < kFields.size(); ++f) h = Mix(h, f == except ? 0 : hash(r.*kFields[f]));
    return h;
}

bool SameValues(const AddressRecord& a, const AddressRecord& b, size_t except = kAllFields) {
    for (size_t f = 0; f < kFields.size(); ++f) {
        if (f != except && a.*kFields[f] != b.*kFields[f]) return false;
    }
    return true;
}

// Alike with SameText: FNV-1a over the letters as the list stores them.
size_t TextHash(size_t hash, std::string_view text) {
    for (char ch : Trimmed(text)) hash = (hash ^ kStoredCase[uint8_t(ch)]) * 0x100000001b3ULL;
    return hash;
}

size_t NameHash(const AddressRecord& r) { return Mix(TextHash(0xcbf29ce484222325ULL, r.name), TextHash(0, r.vorname)); }

bool SameName(const AddressRecord& a, const AddressRecord& b) {
    return SameText(Trimmed(a.name), Trimmed(b.name)) && SameText(Trimmed(a.vorname), Trimmed(b.vorname));
}

// The indices of one list in chains of equal hash, each in list order, the
// chains' ends in an open-addressing table (a node for each of a million
// records would cost more than all the rest). A chain's front moves past
// the indices taken, so that many equal records are not passed over again
// and again.
class Chains {
public:
    // For `entries` indices below `count`.
    Chains(size_t entries, size_t count) : next_(count, kNone) {
        while ((size_t(1) << bits_) < 2 * entries) ++bits_;
        slots_.assign(size_t(1) << bits_, Slot{0, kNone, kNone});
    }
    void add(size_t hash, size_t index) {
        Slot& slot = find(hash);
        if (slot.first == kNone) {
            slot = Slot{hash, index, index};
        } else {
            next_[std::exchange(slot.last, index)] = index;
        }
    }
    size_t front(size_t hash, const std::vector<bool>& taken) {
        size_t& first = find(hash).first;
        while (first != kNone && taken[first]) first = next_[first];
        return first;
    }
    size_t next(size_t index) const { return next_[index]; }

private:
    struct Slot {
        size_t hash, first, last;
    };
    Slot& find(size_t hash) {
        const size_t mask = slots_.size() - 1;
        size_t at = size_t(uint64_t(hash) * 0x9e3779b97f4a7c15ULL >> (64 - bits_));  // the hash's bits spread
        while (slots_[at].last != kNone && slots_[at].hash != hash) at = (at + 1) & mask;
        return slots_[at];
    }
    int bits_ = 4;
    std::vector<Slot> slots_;
    std::vector<size_t> next_;
};

class Aligner {
public:
    Aligner(const std::vector<RecordedAddress>& recorded, const std::vector<AddressRecord>& current)
        : recorded_(recorded), current_(current), match_(current.size()), taken_(recorded.size(), false) {}

    std::vector<std::optional<size_t>> run() {
        PairEqual();
        PairFiveSame();
        PairRuns();
        PairByName();
        return std::move(match_);
    }

private:
    void pair(size_t now, size_t before) {
        match_[now] = before;
        taken_[before] = true;
    }

    void PairEqual() {
        Chains chains(recorded_.size(), recorded_.size());
        for (size_t r = 0; r < recorded_.size(); ++r) chains.add(ValuesHash(recorded_[r].record), r);
        for (size_t c = 0; c < current_.size(); ++c) {
            size_t hash = ValuesHash(current_[c]);
            for (size_t r = chains.front(hash, taken_); r != kNone; r = chains.next(r)) {
                if (!taken_[r] && SameValues(recorded_[r].record, current_[c])) {
                    pair(c, r);
                    break;
                }
            }
        }
    }

    // Records with one value changed, wherever they moved. A change of a
    // field that weighs less leaves a pair more alike, so those go first: of
    // two records that each differ from a recorded one in a field, the one
    // with the new number keeps the identity before the one with another
    // first name.
    void PairFiveSame() {
        for (size_t except : {5, 4, 2, 3, 1, 0}) {  // telephone, street, post code, town, first name, surname
            PairByKey([except](const AddressRecord& r) { return std::optional(ValuesHash(r, except)); },
                      [except](const AddressRecord& a, const AddressRecord& b) { return SameValues(a, b, except); });
        }
    }

    // Each run of records left between two kept ones, with what is left of
    // the recorded records between those two's recorded places.
    void PairRuns() {
        std::vector<size_t> left;
        for (size_t r = 0; r < recorded_.size(); ++r) {
            if (!taken_[r]) left.push_back(r);
        }
        ptrdiff_t before = -1;
        for (size_t c = 0; c < current_.size();) {
            if (match_[c]) {
                before = ptrdiff_t(*match_[c++]);
                continue;
            }
            size_t from = c;
            while (c < current_.size() && !match_[c]) ++c;
            ptrdiff_t after = c < current_.size() ? ptrdiff_t(*match_[c]) : ptrdiff_t(recorded_.size());
            // Moved neighbours (a sort) leave their places in either order.
            auto [low, high] = std::minmax(before, after);
            auto first = std::lower_bound(left.begin(), left.end(), size_t(low + 1));
            auto last = std::lower_bound(first, left.end(), size_t(high));
            PairRun(from, c, std::span<const size_t>(first, last));
        }
    }

    // Compares each record of the run with the candidates near its place
    // counted from the run's start and from its end (records inserted or
    // deleted before it or after it), and pairs the most alike first.
    void PairRun(size_t from, size_t to, std::span<const size_t> candidates) {
        const ptrdiff_t count = ptrdiff_t(candidates.size());
        const ptrdiff_t endShift = count - ptrdiff_t(to - from);
        struct Pair {
            int likeness;
            ptrdiff_t offPlace;
            size_t now, before;
        };
        std::vector<Pair> pairs;
        for (size_t pieceFrom = from; pieceFrom < to; pieceFrom += kPiece) {
            size_t pieceTo = std::min(to, pieceFrom + kPiece);
            pairs.clear();
            for (size_t c = pieceFrom; c < pieceTo; ++c) {
                const ptrdiff_t k = ptrdiff_t(c - from);
                auto consider = [&](ptrdiff_t low, ptrdiff_t high, ptrdiff_t skipLow, ptrdiff_t skipHigh) {
                    for (ptrdiff_t j = std::max<ptrdiff_t>(low, 0); j <= std::min(high, count - 1); ++j) {
                        if (j >= skipLow && j <= skipHigh) continue;
                        size_t r = candidates[size_t(j)];
                        if (taken_[r]) continue;
                        if (int likeness = AlikeAsOneAddress(current_[c], recorded_[r].record)) {
                            ptrdiff_t offPlace = std::min(std::abs(j - k), std::abs(j - k - endShift));
                            pairs.push_back({likeness, offPlace, c, r});
                        }
                    }
                };
                consider(k - kNear, k + kNear, 1, 0);
                consider(k + endShift - kNear, k + endShift + kNear, k - kNear, k + kNear);
            }
            std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
                if (a.likeness != b.likeness) return a.likeness > b.likeness;
                if (a.offPlace != b.offPlace) return a.offPlace < b.offPlace;
                return a.now != b.now ? a.now < b.now : a.before < b.before;
            });
            for (const Pair& p : pairs) {
                if (!match_[p.now] && !taken_[p.before]) pair(p.now, p.before);
            }
        }
    }

    // Records moved and edited in more fields than one: by surname and first
    // name, and something else they share (of a common name, the first few
    // looked at are most likely other people).
    void PairByName() {
        PairByKey(
            [](const AddressRecord& r) { return Trimmed(r.name).empty() ? std::nullopt : std::optional(NameHash(r)); },
            [](const AddressRecord& a, const AddressRecord& b) {
                return SameName(a, b) &&
                       (Agrees(Compare(a.plz, b.plz)) || Agrees(Compare(a.wohnort, b.wohnort)) ||
                        Agrees(Compare(a.strasse, b.strasse)) || Agrees(Compare(a.telefon, b.telefon)));
            });
    }

    // Each record left takes the most alike of the first few recorded ones
    // left with the same key; of equally alike ones, the one nearest to
    // where it would stand had it kept its place.
    template <typename Key, typename SameKey>
    void PairByKey(const Key& key, const SameKey& sameKey) {
        std::vector<std::pair<size_t, size_t>> keyed;  // hash, recorded index
        for (size_t r = 0; r < recorded_.size(); ++r) {
            if (taken_[r]) continue;
            if (std::optional<size_t> hash = key(recorded_[r].record)) keyed.emplace_back(*hash, r);
        }
        if (keyed.empty()) return;
        Chains chains(keyed.size(), recorded_.size());
        for (auto [hash, r] : keyed) chains.add(hash, r);
        size_t inPlace = 0;  // the recorded place behind the last record found
        for (size_t c = 0; c < current_.size(); ++c, ++inPlace) {
            if (match_[c]) {
                inPlace = *match_[c];
                continue;
            }
            std::optional<size_t> hash = key(current_[c]);
            if (!hash) continue;
            size_t best = kNone;
            int bestLikeness = 0;
            auto distance = [inPlace](size_t r) { return r > inPlace ? r - inPlace : inPlace - r; };
            ptrdiff_t looked = 0;
            for (size_t r = chains.front(*hash, taken_); r != kNone && looked < 2 * kNear;
                 r = chains.next(r), ++looked) {
                if (taken_[r] || !sameKey(current_[c], recorded_[r].record)) continue;
                int likeness = AlikeAsOneAddress(current_[c], recorded_[r].record);
                if (likeness > bestLikeness ||
                    (likeness == bestLikeness && likeness > 0 && distance(r) < distance(best))) {
                    best = r;
                    bestLikeness = likeness;
                }
            }
            if (best != kNone) {
                pair(c, best);
                inPlace = best;
            }
        }
    }

    const std::vector<RecordedAddress>& recorded_;
    const std::vector<AddressRecord>& current_;
    std::vector<std::optional<size_t>> match_;
    std::vector<bool> taken_;
};

}  // namespace

int AlikeAsOneAddress(const AddressRecord& a, const AddressRecord& b) {
    const std::array<Field, 6> fields = {Compare(a.name, b.name),       Compare(a.vorname, b.vorname),
                                         Compare(a.plz, b.plz),         Compare(a.wohnort, b.wohnort),
                                         Compare(a.strasse, b.strasse), Compare(a.telefon, b.telefon)};
    static constexpr std::array<int, 6> kWeight = {3, 2, 1, 1, 1, 1};
    int likeness = 0;
    bool differs = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == Field::Same) likeness += 2 * kWeight[i];
        if (fields[i] == Field::Slip) likeness += kWeight[i];
        differs = differs || fields[i] == Field::Differs;
    }
    const int agreeing = Agrees(fields[0]) + Agrees(fields[1]) + (Agrees(fields[2]) || Agrees(fields[3])) +
                         Agrees(fields[4]) + Agrees(fields[5]);
    bool oneAddress = agreeing >= 2 || (Agrees(fields[0]) && !differs);
    return oneAddress ? likeness : 0;
}

std::vector<std::optional<size_t>> Align(const std::vector<RecordedAddress>& recorded,
                                         const std::vector<store::AddressRecord>& current) {
    return Aligner(recorded, current).run();
}

std::vector<std::string> UidsAfterAlign(const std::vector<RecordedAddress>& recorded,
                                        const std::vector<std::optional<size_t>>& alignment) {
    std::vector<std::string> uids;
    uids.reserve(alignment.size());
    for (const std::optional<size_t>& before : alignment) uids.push_back(before ? recorded[*before].uid : NewUid());
    return uids;
}

}  // namespace cli
