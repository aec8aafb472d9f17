// Finding the addresses again after the list changed behind korventa's
// back: which recorded identity each record keeps, and the UIDs.

#include "cli/identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using cli::Align;
using cli::RecordedAddress;
using store::AddressRecord;
using Alignment = std::vector<std::optional<size_t>>;
// Stands in an expected alignment for a current record that takes over no recorded identity; the
// other entries are indices into the recorded list.
constexpr std::nullopt_t kNew = std::nullopt;

// ---- UIDs -------------------------------------------------------------------

TEST(NewUid, IsARandomVersionFourUuidUrnInLowerCase) {
    // The 4 that opens the third group is the UUID version, and the 8, 9, a or b that opens the
    // fourth is the RFC variant. The pattern has no upper-case digits, so an upper-case UID fails
    // here although IsUid accepts one.
    const std::regex shape("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string uid = cli::NewUid();
        EXPECT_TRUE(std::regex_match(uid, shape)) << uid;
        EXPECT_TRUE(cli::IsUid(uid)) << uid;
        seen.insert(uid);
    }
    // A set drops repeats, so a size below 1000 means that two calls returned the same UID.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(IsUid, TakesUuidUrnsOfEveryVersionAndCase) {
    struct Case {
        const char* text;
        bool uid;
    };
    // The two rows with control characters guard against case folding by setting bit 0x20. That
    // would turn \x1a into a colon (0x3a) and \x16 into the digit 6 (0x36), and both texts would
    // then pass as well-formed URNs.
    const Case cases[] = {
        {"urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6", true},  // version 1
        {"urn:uuid:3d813cbb-47fb-32ba-91df-831e1593ac29", true},  // version 3
        {"urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", true},  // version 4
        {"urn:uuid:017f22e2-79b0-7cc3-98c4-dc0c0c07398f", true},  // version 7
        {"urn:uuid:00000000-0000-0000-0000-000000000000", true},  // the nil UUID
        {"URN:UUID:F81D4FAE-7DEC-11D0-A765-00A0C91E6BF6", true},  // case does not matter on input
        {"f81d4fae-7dec-11d0-a765-00a0c91e6bf6", false},          // no URN
        {"uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6", false},
        {"urn:uuid:{f81d4fae-7dec-11d0-a765-00a0c91e6bf6}", false},
        {"urn:uuid:f81d4fae7dec-11d0-a765-00a0c91e6bf6-", false},  // a dash out of place
        {"urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf", false},   // a digit short
        {"urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf66", false},
        {"urn:uuid:g81d4fae-7dec-11d0-a765-00a0c91e6bf6", false},  // no hex digit
        {"urn:uuid: 81d4fae-7dec-11d0-a765-00a0c91e6bf6", false},
        {"urn\x1auuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6", false},  // no colon, but for case
        {"urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf\x16", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(cli::IsUid(c.text), c.uid) << c.text;
}

// ---- Addresses ----------------------------------------------------------------

AddressRecord Address(std::string name, std::string vorname, std::string plz, std::string wohnort, std::string strasse,
                      std::string telefon) {
    // The values are filled in by position and all six are strings, so two swapped arguments would
    // still compile and quietly test the wrong field.
    return {std::move(name),    std::move(vorname), std::move(plz),
            std::move(wohnort), std::move(strasse), std::move(telefon)};
}

// Gives every record a UID of its own, so that two equal addresses are still two recorded entries.
// The order is kept, because the expected alignments count positions in this list.
std::vector<RecordedAddress> Recorded(const std::vector<AddressRecord>& records) {
    std::vector<RecordedAddress> recorded;
    for (const AddressRecord& record : records) recorded.push_back({record, cli::NewUid()});
    return recorded;
}

using FieldOf = std::string AddressRecord::*;
// The order matters: AlignCases pairs these entries with its fieldNames by index. The count of six
// is also written out in the loops and random draws below, so a further field has to be added
// there too.
const FieldOf kFields[] = {&AddressRecord::name,    &AddressRecord::vorname, &AddressRecord::plz,
                           &AddressRecord::wohnort, &AddressRecord::strasse, &AddressRecord::telefon};

// No two of these records share a value in any field, so a match in the tables comes from the
// record itself and not from a neighbour. Expected alignments use the positions 0 to 5 here;
// reordering or extending the list changes what they mean.
const std::vector<AddressRecord> kList = {
    Address("M\x9aLLER", "HANS", "12345", "BERLIN", "HAUPTSTR. 1", "030 123        "),
    Address("SCHMIDT", "ANNA", "80331", "M\x9aNCHEN", "LINDENWEG 7", "089 4711       "),
    Address("SCHNEIDER", "PETER", "50667", "K\x99LN", "DOMPLATZ 3", "0221 998877    "),
    Address("FISCHER", "MARIA", "20095", "HAMBURG", "HAFENSTR. 12", "040 555        "),
    Address("WEBER", "KLAUS", "60311", "FRANKFURT", "R\x99MERBERG 5", "069 1234       "),
    Address("MEYER", "SABINE", "70173", "STUTTGART", "SCHLOSSPLATZ 2", "0711 222       "),
};
// Shares no field value with any record of kList, so it is expected to come out as kNew wherever
// it is inserted.
const AddressRecord kStranger = Address("ZIMMERMANN", "OTTO", "01067", "DRESDEN", "ELBUFER 9", "0351 876      ");

// Takes the list by value and edits the copy, so kList stays as it is and calls can be nested.
// With a list of one record and [0] behind the call it yields a single edited record.
std::vector<AddressRecord> WithField(std::vector<AddressRecord> list, size_t index, FieldOf field, std::string value) {
    list[index].*field = std::move(value);
    return list;
}

// Inserts before position `at`; a position equal to the size appends, as the case
// appended_at_the_end does with 6 and then 7.
std::vector<AddressRecord> Inserted(std::vector<AddressRecord> list, size_t at, const AddressRecord& record) {
    list.insert(list.begin() + ptrdiff_t(at), record);
    return list;
}

// Later records move up by one, which matters when calls are nested: after Erased(kList, 2), index
// 2 is FISCHER, whose recorded index is still 3. The position must be below the size.
std::vector<AddressRecord> Erased(std::vector<AddressRecord> list, size_t at) {
    list.erase(list.begin() + ptrdiff_t(at));
    return list;
}

// Record i of n ends up at n - 1 - i, so six records are expected to align as 5, 4, 3, 2, 1, 0.
std::vector<AddressRecord> Reversed(std::vector<AddressRecord> list) {
    std::reverse(list.begin(), list.end());
    return list;
}

// Records that have no value in common, none a slip away from another.
std::vector<AddressRecord> Numbered(size_t count, size_t first = 0) {
    std::vector<AddressRecord> list;
    // `first` shifts the numbers so that two lists can be joined without sharing values:
    // Numbered(10, 100) runs from N100 to N109 and stays clear of N0 to N19. The letter in front
    // keeps equal numbers in different fields apart.
    for (size_t i = first; i < first + count; ++i) {
        std::string n = std::to_string(i);
        list.push_back(Address("N" + n, "V" + n, "P" + n, "T" + n, "S" + n, "F" + n));
    }
    return list;
}

// The names of [from, to) changed, and `drop` records taken away in front.
std::vector<AddressRecord> EditedNames(std::vector<AddressRecord> list, size_t from, size_t to, size_t drop) {
    // The range counts positions before the drop, so the edit has to come first. With 30 records,
    // from 10, to 16 and drop 10, records 10 to 15 are edited and then stand at 0 to 5 of the 20
    // left. They all get the same two names, so only the other four fields tell them apart.
    for (size_t i = from; i < to; ++i) list[i].name = list[i].vorname = "EDITED";
    list.erase(list.begin(), list.begin() + ptrdiff_t(drop));
    return list;
}

// Half open like the other ranges: Count(10, 30) gives the twenty indices 10 to 29.
Alignment Count(size_t from, size_t to) {
    Alignment indices;
    for (size_t i = from; i < to; ++i) indices.push_back(i);
    return indices;
}

// A template because the cases join record lists and, in the same order, the alignments expected
// for them.
template <typename T>
std::vector<T> Join(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `expected` has one entry for each record of `current`, not of `recorded`; a recorded index that
// appears nowhere in it is an address that is gone. `what` becomes part of the test name, so it
// must be unique within its table and hold only letters, digits and underscores.
struct AlignCase {
    std::string what;
    std::vector<AddressRecord> recorded, current;
    Alignment expected;
};

std::vector<AlignCase> AlignCases() {
    // Every record keeps its own index. This is expected wherever records were edited but none was
    // moved, inserted or deleted.
    const Alignment same = {0, 1, 2, 3, 4, 5};
    // Read an expected row by position in the current list: inserted_in_the_middle has kNew at 3,
    // and the records behind it still point to 3, 4 and 5. In moved_to_the_end_twice_with_edits
    // two edited copies compete for record 0; an identity is given once, so the second copy is
    // new. In case_and_blanks_changed_by_hand, \x81 and \x9a are the small and capital form of one
    // letter in code pages 437 and 850, so folding ASCII letters alone would not make the names
    // equal.
    std::vector<AlignCase> cases = {
        {"nothing_changed", kList, kList, same},
        {"appended_at_the_end",
         kList,
         Inserted(Inserted(kList, 6, kStranger), 7, kStranger),
         {0, 1, 2, 3, 4, 5, kNew, kNew}},
        {"inserted_in_the_middle", kList, Inserted(kList, 3, kStranger), {0, 1, 2, kNew, 3, 4, 5}},
        {"inserted_first", kList, Inserted(kList, 0, kStranger), {kNew, 0, 1, 2, 3, 4, 5}},
        {"first_deleted", kList, Erased(kList, 0), {1, 2, 3, 4, 5}},
        {"middle_deleted", kList, Erased(kList, 3), {0, 1, 2, 4, 5}},
        {"last_deleted", kList, Erased(kList, 5), {0, 1, 2, 3, 4}},
        {"reversed", kList, Reversed(kList), {5, 4, 3, 2, 1, 0}},
        {"several_edited_between_unchanged_neighbours", kList,
         WithField(WithField(WithField(kList, 1, &AddressRecord::telefon, "089 999"), 2, &AddressRecord::name,
                             "SCHNEIDER-BAUER"),
                   3, &AddressRecord::strasse, "ELBCHAUSSEE 1"),
         same},
        {"edited_next_to_a_deleted_one",
         kList,
         WithField(Erased(kList, 2), 2, &AddressRecord::plz, "20097"),
         {0, 1, 3, 4, 5}},
        {"edited_next_to_an_inserted_one",
         kList,
         Inserted(WithField(kList, 2, &AddressRecord::wohnort, "K\x99LN-DEUTZ"), 2, kStranger),
         {0, 1, kNew, 2, 3, 4, 5}},
        {"renamed_and_moved",
         kList,
         Reversed(WithField(kList, 2, &AddressRecord::name, "SCHNEIDER-BAUER")),
         {5, 4, 3, 2, 1, 0}},
        {"edited_and_moved_to_the_end",
         kList,
         {kList[1], kList[2], kList[3], kList[4], kList[5], WithField(kList, 0, &AddressRecord::plz, "12347")[0]},
         {1, 2, 3, 4, 5, 0}},
        {"moved_to_the_end_twice_with_edits",
         {kList[0], kList[1]},
         {kList[1], WithField(kList, 0, &AddressRecord::plz, "12347")[0],
          WithField(kList, 0, &AddressRecord::name, "M\x9aLLER-LANG")[0]},
         {1, 0, kNew}},
        {"renamed_and_moved_to_the_end",
         kList,
         {kList[1], kList[2], kList[3], kList[4], kList[5], WithField(kList, 0, &AddressRecord::name, "LANG")[0]},
         {1, 2, 3, 4, 5, 0}},
        {"married_in_place", kList,
         WithField(WithField(kList, 3, &AddressRecord::name, "KRAUSE"), 3, &AddressRecord::telefon, "040 1"), same},
        {"moved_house_in_place", kList,
         WithField(WithField(WithField(kList, 4, &AddressRecord::plz, "60313"), 4, &AddressRecord::strasse, "ZEIL 1"),
                   4, &AddressRecord::telefon, "069 9"),
         same},
        {"moved_house_and_to_the_end",
         kList,
         {kList[1], kList[2], kList[3], kList[4], kList[5],
          WithField(WithField(kList, 0, &AddressRecord::plz, "10115"), 0, &AddressRecord::strasse, "TORSTR. 3")[0]},
         {1, 2, 3, 4, 5, 0}},
        {"reversed_with_one_married",
         kList,
         Reversed(WithField(WithField(kList, 2, &AddressRecord::name, "KRAUSE"), 2, &AddressRecord::telefon, "0221 5")),
         {5, 4, 3, 2, 1, 0}},
        {"many_deleted_before_edited_ones", Numbered(30), EditedNames(Numbered(30), 10, 16, 10), Count(10, 30)},
        {"many_inserted_before_edited_ones", Numbered(20), Join(Numbered(10, 100), EditedNames(Numbered(20), 0, 16, 0)),
         Join(Alignment(10, kNew), Count(0, 20))},
        {"edited_beyond_recognition", kList, Inserted(Erased(kList, 2), 2, kStranger), {0, 1, kNew, 3, 4, 5}},
        {"everything_replaced",
         kList,
         {kStranger, Address("A", "B", "1", "C", "D", "2"), Address("E", "F", "3", "G", "H", "4")},
         {kNew, kNew, kNew}},
        {"case_and_blanks_changed_by_hand",
         {Address("M\x9aLLER", "", "     ", "", "", "030 123        ")},
         {Address("  m\x81ller ", "", "", "", "", "030 123")},
         {0}},
        {"a_slip_corrected_in_a_name_alone",
         {Address("MEIER", "", "", "", "", "")},
         {Address("MAIER", "", "", "", "", "")},
         {0}},
        {"a_name_alone_filled_in",
         {Address("MEIER", "", "     ", "", "", "               ")},
         {Address("MEIER", "KARL", "12345", "BERLIN", "AM HANG 4", "030 777        ")},
         {0}},
        {"only_the_town_shared",
         {Address("MEIER", "KARL", "12345", "BERLIN", "AM HANG 4", "030 777")},
         {Address("KRAUSE", "ERNA", "12345", "BERLIN", "TORSTR. 9", "030 888")},
         {kNew}},
        // The other one of a household, inserted before the one whose
        // number changed: the closer one keeps the identity.
        {"a_household_member_inserted",
         {kList[0], kList[1]},
         {Address("M\x9aLLER", "GRETA", "12345", "BERLIN", "HAUPTSTR. 1", "030 123        "),
          WithField(kList, 0, &AddressRecord::telefon, "030 99")[0], kList[1]},
         {kNew, 0, 1}},
        // The same with a number of her own, before him with a new street
        // and number: he has more in common with what he was.
        {"a_household_member_inserted_before_a_changed_one",
         {kList[0], kList[1]},
         {Address("M\x9aLLER", "GRETA", "12345", "BERLIN", "HAUPTSTR. 1", "030 456        "),
          WithField(WithField(kList, 0, &AddressRecord::telefon, "030 99"), 0, &AddressRecord::strasse, "AM SEE 1")[0],
          kList[1]},
         {kNew, 0, 1}},
        // Of two that differ in the street alone, one was deleted and the
        // other one's street changed: it is the one in its place.
        {"of_two_alike_the_one_in_place",
         {kList[0], WithField(kList, 0, &AddressRecord::strasse, "NEBENWEG 5")[0]},
         {kStranger, WithField(kList, 0, &AddressRecord::strasse, "AM MARKT 9")[0]},
         {kNew, 1}},
        {"both_empty", {}, {}, {}},
        {"all_new", {}, {kList[0], kList[1]}, {kNew, kNew}},
        {"all_deleted", kList, {}, {}},
    };
    // One field edited, each field in turn.
    const char* fieldNames[] = {"name", "vorname", "plz", "wohnort", "strasse", "telefon"};
    // Record 2 has neighbours on both sides and keeps five of its six values, so no single field
    // may be indispensable for finding it again.
    for (size_t f = 0; f < 6; ++f) {
        cases.push_back(
            {std::string("edited_") + fieldNames[f], kList, WithField(kList, 2, kFields[f], "XYZZY"), same});
    }
    // Every record edited, a different field each.
    std::vector<AddressRecord> everyOne = kList;
    // Record i loses field i, which works only while kList has no more records than kFields has
    // entries. No record is left unchanged as a fixed point, yet each still has five values and
    // its place.
    for (size_t i = 0; i < everyOne.size(); ++i) everyOne[i].*kFields[i] = "EDITED " + std::to_string(i);
    cases.push_back({"everything_edited", kList, everyOne, same});
    return cases;
}

// Two equal addresses are two identities; when one is gone, the identity of
// the later one goes with it, wherever the remaining one stands.
std::vector<AlignCase> EqualAddressCases() {
    // In the rows below, a stands at 0 and 2 of most recorded lists. Equal records take its
    // identities in the order in which they now stand: for y, a, a, x the first a gets 0 and the
    // second 2, which gives 3, 0, 2, 1. When just one unchanged a is left it gets 0, even where
    // the copy at 0 was the one deleted.
    const AddressRecord& a = kList[0];
    const AddressRecord& x = kList[1];
    const AddressRecord& y = kList[2];
    return {
        {"both_kept", {a, x, a, y}, {a, x, a, y}, {0, 1, 2, 3}},
        {"both_kept_swapped_with_others", {a, x, a, y}, {y, a, a, x}, {3, 0, 2, 1}},
        {"the_later_deleted", {a, x, a, y}, {a, x, y}, {0, 1, 3}},
        {"the_earlier_deleted", {a, x, a, y}, {x, a, y}, {1, 0, 3}},
        {"one_more_added", {a, x}, {a, x, a}, {0, 1, kNew}},
        // The unchanged one takes the first identity, so the edited one is
        // found by its name.
        {"the_earlier_edited",
         {a, x, a, y},
         {WithField({a}, 0, &AddressRecord::telefon, "1")[0], x, a, y},
         {2, 1, 0, 3}},
        {"both_edited_differently",
         {a, a},
         {WithField(WithField({a}, 0, &AddressRecord::name, "LANG"), 0, &AddressRecord::telefon, "1")[0],
          WithField(WithField({a}, 0, &AddressRecord::plz, "12347"), 0, &AddressRecord::strasse, "AM SEE 2")[0]},
         {0, 1}},
        {"the_later_edited", {a, x, a, y}, {a, x, WithField({a}, 0, &AddressRecord::telefon, "1")[0], y}, {0, 1, 2, 3}},
    };
}

// GoogleTest finds this overload through the namespace of AlignCase and shows the case name in a
// failure; otherwise it would dump the bytes of the struct.
void PrintTo(const AlignCase& c, std::ostream* out) { *out << c.what; }

class AlignTable : public testing::TestWithParam<AlignCase> {};

// Runs once for each row of both tables. The comparison covers the length as well, so a missing or
// surplus entry fails too.
TEST_P(AlignTable, KeepsTheIdentities) {
    const AlignCase& c = GetParam();
    EXPECT_EQ(Align(Recorded(c.recorded), c.current), c.expected);
}

// Names the instances after their rows instead of numbering them, so a single case can be picked
// with a test filter.
std::string CaseName(const testing::TestParamInfo<AlignCase>& info) { return info.param.what; }

// The prefixes Changes and EqualAddresses are part of the full test names, so a row name may occur
// in both tables without a clash.
INSTANTIATE_TEST_SUITE_P(Changes, AlignTable, testing::ValuesIn(AlignCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(EqualAddresses, AlignTable, testing::ValuesIn(EqualAddressCases()), CaseName);

// A result above zero means alike. A, B, 1, X, Y and 2 are fillers that contradict the base
// record, while an empty field does not count against a match: MEIER with fillers fails, MEIER
// with blanks passes. Post code and town together are not enough. MEIRE is one swap of
// neighbouring letters away from MEIER, MIERE is two. The slip in KAL for KARL is not forgiven, so
// that row has only the street left.
TEST(AlikeAsOneAddress, NeedsTwoFieldsOrANameWithNothingAgainstIt) {
    const AddressRecord base = Address("MEIER", "KARL", "12345", "BERLIN", "AM HANG 4", "030 777");
    struct Case {
        const char* what;
        AddressRecord other;
        bool alike;
    };
    const Case cases[] = {
        {"surname and first name", Address("MEIER", "KARL", "1", "X", "Y", "2"), true},
        {"street and telephone", Address("A", "B", "1", "X", "AM HANG 4", "030 777"), true},
        {"surname and town", Address("MEIER", "B", "1", "BERLIN", "Y", "2"), true},
        {"post code and town alone", Address("A", "B", "12345", "BERLIN", "Y", "2"), false},
        {"surname alone", Address("MEIER", "B", "1", "X", "Y", "2"), false},
        {"surname and first names filled in", Address("MEIER", "", "", "", "", ""), true},
        {"surname with one letter slipped", Address("MEIRE", "", "", "", "", ""), true},
        {"two letters slipped", Address("MIERE", "", "", "", "", ""), false},
        {"first name one letter short", Address("X", "KAL", "1", "X", "AM HANG 4", "2"), false},
        {"street with a letter more", Address("X", "Y", "1", "X", "AM HANGE 4", "030 777"), true},
        {"nothing", Address("A", "B", "1", "X", "Y", "2"), false},
        {"only empty fields shared", Address("A", "", "", "", "", ""), false},
    };
    for (const Case& c : cases) EXPECT_EQ(cli::AlikeAsOneAddress(base, c.other) > 0, c.alike) << c.what;
}

// Checks the order of the scores and not their values, so the weights may change as long as these
// relations hold.
TEST(AlikeAsOneAddress, RanksMoreAgreeingFieldsAndNamesHigher) {
    const AddressRecord base = Address("MEIER", "KARL", "12345", "BERLIN", "AM HANG 4", "030 777");
    const int names = cli::AlikeAsOneAddress(base, Address("MEIER", "KARL", "1", "X", "Y", "2"));
    const int streetAndPhone = cli::AlikeAsOneAddress(base, Address("A", "B", "1", "X", "AM HANG 4", "030 777"));
    const int allButPhone = cli::AlikeAsOneAddress(base, Address("MEIER", "KARL", "12345", "BERLIN", "AM HANG 4", "9"));
    // Two fields agree on either side, so the difference can come only from which fields they are.
    EXPECT_GT(names, streetAndPhone);
    EXPECT_GT(allButPhone, names);
}

TEST(UidsAfterAlign, KeepsTheRecordedUidsAndGivesNewOnesElsewhere) {
    const std::vector<RecordedAddress> recorded = Recorded({kList[0], kList[1], kList[2]});
    // The second recorded address is named by no entry, so its UID is dropped; entries 1 and 3
    // have to get UIDs that were not there before.
    const std::vector<std::string> uids = cli::UidsAfterAlign(recorded, {2, kNew, 0, kNew});
    // An assertion that ends the test, because the checks below index up to 3.
    ASSERT_EQ(uids.size(), 4u);
    EXPECT_EQ(uids[0], recorded[2].uid);
    EXPECT_EQ(uids[2], recorded[0].uid);
    for (size_t fresh : {1u, 3u}) {
        EXPECT_TRUE(cli::IsUid(uids[fresh]));
        for (const RecordedAddress& r : recorded) EXPECT_NE(uids[fresh], r.uid);
    }
    // Guards against one new UID being made per call and shared by all new records.
    EXPECT_NE(uids[1], uids[3]);
}

// ---- Random lists, random changes -------------------------------------------

// A record of the changed list and where it came from.
struct Traced {
    // The record and its origin travel together through edits and moves, so the test knows the
    // true answer. `origin` is the index in the list before the changes and is empty for an
    // inserted record; it survives an edit, while `unchanged` does not.
    AddressRecord record;
    std::optional<size_t> origin;
    bool unchanged = false;
};

class RandomChanges {
public:
    // The seed is the only source of randomness, so a failing seed named in the trace can be run
    // again with the same build.
    explicit RandomChanges(unsigned seed) : random_(seed) {}

    // Records drawn from few values, so that equal names, towns and whole
    // addresses come up. Distinct ones have every field filled and a street
    // of their own (none a slip away from another).
    std::vector<AddressRecord> List(size_t count, bool distinct) {
        static const char* names[] = {"M\x9aLLER", "SCHMIDT", "MEIER", "WEBER", "WAGNER", "BECKER"};
        static const char* firsts[] = {"HANS", "ANNA", "", "PETER"};
        static const char* towns[] = {"BERLIN", "K\x99LN", "HAMBURG"};
        std::vector<AddressRecord> list;
        for (size_t i = 0; i < count; ++i) {
            // One draw picks both town and post code, so the two agree as in real addresses: town
            // 1 comes with 10001.
            size_t town = Below(3);
            // Without `distinct`, streets come from four values, and first names and telephone
            // numbers may be empty, so whole addresses repeat. With it, only the first two first
            // names are drawn, the number is always filled in, and the running index makes each
            // street unique.
            list.push_back(Address(names[Below(6)], firsts[distinct ? Below(2) : Below(4)],
                                   std::to_string(10000 + town), towns[town],
                                   distinct ? "S" + std::to_string(100 + i) : "WEG " + std::to_string(Below(4)),
                                   Below(2) && !distinct ? "" : "030 " + std::to_string(Below(5))));
        }
        return list;
    }

    // Edits of one field, deletions, insertions and moves. Every value a
    // change writes is one no other record holds.
    std::vector<Traced> Change(const std::vector<AddressRecord>& list, int steps) {
        std::vector<Traced> now = Unchanged(list);
        // Deletions can use up the list, and Below must not be called with 0, so the loop ends
        // early once nothing is left.
        for (int step = 0; step < steps && !now.empty(); ++step) {
            size_t at = Below(now.size());
            switch (Below(4)) {
                case 0: Edit(now[at], 1); break;
                case 1: now.erase(now.begin() + ptrdiff_t(at)); break;
                case 2:
                    // Six new values and an empty origin: the record has nothing in common with
                    // the list it is put into. It goes before an existing record, so this step
                    // never appends.
                    now.insert(now.begin() + ptrdiff_t(at),
                               Traced{Address(Fresh(), Fresh(), Fresh(), Fresh(), Fresh(), Fresh()), {}, false});
                    break;
                case 3: {
                    // The copy has to be taken before the erase, which destroys the element.
                    // Origin and `unchanged` go along, since a move alters no value.
                    Traced moved = now[at];
                    now.erase(now.begin() + ptrdiff_t(at));
                    // The bound is one more than the size after the erase, so the record can also
                    // land at the end, and a list that held only this record still gives a valid
                    // draw of 0.
                    now.insert(now.begin() + ptrdiff_t(Below(now.size() + 1)), moved);
                    break;
                }
            }
        }
        return now;
    }

    // One or two fields of some records changed, each record in its place.
    std::vector<Traced> EditInPlace(const std::vector<AddressRecord>& list, int steps) {
        std::vector<Traced> now = Unchanged(list);
        for (int step = 0; step < steps && !now.empty(); ++step) {
            Traced& record = now[Below(now.size())];
            // A record is edited at most once, so at least four of its six values remain to
            // recognise it by. A step that hits an edited record does nothing, which makes `steps`
            // an upper limit.
            if (record.unchanged) Edit(record, 1 + Below(2));
        }
        return now;
    }

private:
    // The distribution includes both ends, hence the minus one. The bound must be at least 1,
    // since 0 would wrap round to the largest size_t.
    size_t Below(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random_); }
    // The counter runs on for the life of the generator, so no value is handed out twice, and none
    // of the values in List begins with NEU.
    std::string Fresh() { return "NEU " + std::to_string(++fresh_); }
    static std::vector<Traced> Unchanged(const std::vector<AddressRecord>& list) {
        std::vector<Traced> now;
        for (size_t i = 0; i < list.size(); ++i) now.push_back({list[i], i, true});
        return now;
    }
    void Edit(Traced& record, size_t fields) {
        size_t first = Below(6);
        record.record.*kFields[first] = Fresh();
        // The offset from the first field is 1 to 5, so the second is always a different one:
        // first 4 with a draw of 3 gives 8 % 6 = 2.
        if (fields == 2) record.record.*kFields[(first + 1 + Below(5)) % 6] = Fresh();
        record.unchanged = false;
    }

    std::mt19937 random_;
    int fresh_ = 0;
};

// Strips the origins, so Align gets only what it would see in a real list.
std::vector<AddressRecord> Records(const std::vector<Traced>& traced) {
    std::vector<AddressRecord> records;
    for (const Traced& t : traced) records.push_back(t.record);
    return records;
}

// Compares the text exactly, including case and blanks. That is enough here, since moves and
// deletions carry the values along untouched.
bool SameValues(const AddressRecord& a, const AddressRecord& b) {
    for (FieldOf field : kFields) {
        if (a.*field != b.*field) return false;
    }
    return true;
}

TEST(AlignRandom, NoIdentityTwiceAndEveryUnchangedRecordKeepsOne) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomChanges changes(seed);
        // Lengths run from 0 to 59; seeds 60, 120 and 180 cover the empty list. The steps run from
        // 0 to 24, so every 25th seed checks a list without changes.
        const std::vector<AddressRecord> before = changes.List(seed % 60, false);
        const std::vector<Traced> after = changes.Change(before, int(seed % 25));
        const std::vector<RecordedAddress> recorded = Recorded(before);
        const Alignment alignment = Align(recorded, Records(after));
        // This has to stop the test, because the loop below indexes both lists with the same i.
        ASSERT_EQ(alignment.size(), after.size());
        // Marks the recorded identities already handed out; meeting one a second time means two
        // records would share a UID.
        std::vector<bool> given(before.size(), false);
        for (size_t i = 0; i < after.size(); ++i) {
            if (!alignment[i]) {
                // An unchanged record may never come out as new. Changes write only fresh values
                // and copy no record, so the old list holds at least as many records with its
                // values as the new one.
                EXPECT_FALSE(after[i].unchanged) << "record " << i;
                continue;
            }
            // Checked before the index is used on `given` and `before`, and fatal because an index
            // out of range would read past their ends.
            ASSERT_LT(*alignment[i], before.size());
            EXPECT_FALSE(given[*alignment[i]]) << "identity " << *alignment[i] << " given twice";
            given[*alignment[i]] = true;
            // An unchanged record keeps an identity of its values: its own
            // where no other record has them.
            if (after[i].unchanged) {
                EXPECT_TRUE(SameValues(before[*alignment[i]], after[i].record)) << "record " << i;
                auto equal = [&](const AddressRecord& r) { return SameValues(r, after[i].record); };
                // With several equal records the origin is not binding: from a, x, a with the
                // first a deleted, the remaining one comes from 2 but rightly gets identity 0.
                // Only a record whose values occurred once must get its own index back.
                if (std::count_if(before.begin(), before.end(), equal) == 1) {
                    EXPECT_EQ(alignment[i], after[i].origin) << "record " << i;
                }
            }
        }
    }
}

TEST(AlignRandom, RecordsEditedInPlaceKeepTheirOwnIdentity) {
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomChanges changes(seed);
        // Between 20 and 99 records. They have to be distinct, because among equal addresses an
        // edited record could rightly take the identity of its twin.
        const std::vector<AddressRecord> before = changes.List(20 + seed % 80, true);
        const std::vector<Traced> after = changes.EditInPlace(before, int(seed % 100));
        const Alignment alignment = Align(Recorded(before), Records(after));
        // Stricter than the test above: edited records too must return to exactly their origin.
        // Nothing was moved, inserted or deleted, so origin i is simply position i.
        for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(alignment[i], after[i].origin) << "record " << i;
    }
}

}  // namespace
