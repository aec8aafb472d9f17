// The field table as the list file and the forms know it: what a record's
// bytes are with the values entered or kept as they are, and the blanks the
// form fills post code and telephone number up with.

#include <gtest/gtest.h>

#include <string>

#include "store/address.h"
#include "store/fields.h"

namespace {

using store::AddressRecord;

TEST(StoredRecord, EnteredValuesAreStoredAsTheFormStoresThemAndKeptOnesAsTheyAre) {
    const AddressRecord record{"m\x81ller", "hans", "d-1\"3", "k\x94ln", "weg\x01 1", "tel 1"};
    struct Case {
        store::Values values;
        std::string bytes;
    } cases[] = {
        {store::Values::Entered,
         "\"M\x9ALLER\"\r\n\"HANS\"\r\n\"d-1'3\"\r\n\"K\x99LN\"\r\n\"WEG  1\"\r\n\"tel 1\"\r\n\r\n"},
        {store::Values::AsTheyAre,
         "\"m\x81ller\"\r\n\"hans\"\r\n\"d-1\"3\"\r\n\"k\x94ln\"\r\n\"weg\x01 1\"\r\n\"tel 1\"\r\n\r\n"},
    };
    for (const Case& c : cases) {
        std::string bytes = "before";
        store::AppendStoredRecord(bytes, record, c.values);
        EXPECT_EQ(bytes, "before" + c.bytes) << int(c.values);
    }
}

TEST(FieldTable, TheFormFillsPostCodeAndTelephoneWithBlanksAndExportsDropThem) {
    struct Case {
        const char* what;
        AddressRecord typed, filled;
        std::string plzExported, telefonExported;
    } cases[] = {
        {"empty fields", {}, {"", "", "     ", "", "", std::string(15, ' ')}, "", ""},
        {"short values",
         {"A ", "B ", "12", "C ", "D ", "030 1"},
         {"A ", "B ", "12   ", "C ", "D ", "030 1          "},
         "12",
         "030 1"},
        {"longer values, written by hand, keep their blanks",
         {"", "", "12345 ", "", "", "0123 4567 8901 2 "},
         {"", "", "12345 ", "", "", "0123 4567 8901 2 "},
         "12345 ",
         "0123 4567 8901 2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddressRecord record = c.typed;
        store::FillAsTheForm(record);
        EXPECT_EQ(record, c.filled);
        EXPECT_EQ(store::WithoutFilling(store::FieldOf(&AddressRecord::plz), record.plz), c.plzExported);
        EXPECT_EQ(store::WithoutFilling(store::FieldOf(&AddressRecord::telefon), record.telefon), c.telefonExported);
        // The other fields keep their blanks.
        EXPECT_EQ(store::WithoutFilling(store::FieldOf(&AddressRecord::name), record.name), c.typed.name);
    }
}

}  // namespace
