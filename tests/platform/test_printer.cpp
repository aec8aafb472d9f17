// LPT1 on Linux: a file, a command, the spooler, or no printer at all.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/errors.h"
#include "platform/pc.h"
#include "platform/printer.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Slurp;

void WriteScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
}

uint8_t SendAll(const std::string& text) {
    uint8_t status = pc::kPrinterReady;
    for (unsigned char ch : text) status = lpt::Send(ch);
    return status;
}

class Printer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
        unsetenv("KORVENTA_LPT1");
        // Only the test's own programs are found: no real spooler is ever used.
        setenv("PATH", (dir.path / "bin").c_str(), 1);
        std::filesystem::create_directory(dir.path / "bin");
    }
    void TearDown() override {
        lpt::EndJob();
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("KORVENTA_LPT1");
    }
    testing_support::TempDir dir;
    std::string savedPath;
};

TEST_F(Printer, FileTargetIsAppendedJobAfterJob) {
    setenv("KORVENTA_LPT1", "out.prn", 1);
    EXPECT_EQ(SendAll("Zeile 1\r\n"), pc::kPrinterReady);
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterReady);
    EXPECT_EQ(SendAll("Zeile 2\r\n"), pc::kPrinterReady);
    lpt::EndJob();
    EXPECT_EQ(Slurp("out.prn"), "Zeile 1\r\nZeile 2\r\n");
}

TEST_F(Printer, FullDeviceIsOutOfPaper) {
    setenv("KORVENTA_LPT1", "/dev/full", 1);
    EXPECT_EQ(SendAll("abc"), pc::kPrinterReady);  // still on its way
    EXPECT_EQ(lpt::Send('\n'), pc::kPrinterOutOfPaper);
}

TEST_F(Printer, UnwritableFileIsNotReady) {
    setenv("KORVENTA_LPT1", "no/such/dir/out.prn", 1);
    EXPECT_EQ(lpt::Send('a'), pc::kPrinterIoError);
    EXPECT_NE(lpt::LastError().find("no/such/dir"), std::string::npos);
}

TEST_F(Printer, CommandTargetGetsTheWholeJob) {
    setenv("KORVENTA_LPT1", "|/bin/cat > piped.prn", 1);
    EXPECT_EQ(SendAll("eins\r\nzwei\r\n"), pc::kPrinterReady);
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterReady);
    EXPECT_EQ(Slurp("piped.prn"), "eins\r\nzwei\r\n");
}

TEST_F(Printer, CommandThatFailsMakesTheJobFail) {
    setenv("KORVENTA_LPT1", "|/bin/cat >/dev/null; echo kaputt >&2; exit 3", 1);
    SendAll("eins\r\n");
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterIoError);
    EXPECT_NE(lpt::LastError().find("kaputt"), std::string::npos);
}

TEST_F(Printer, SpoolerIsFedThroughAPipeWithoutAShell) {
    WriteScript((dir.path / "bin/lp").string(), "echo \"$@\" > lp.args\n/bin/cat > lp.job");
    EXPECT_EQ(SendAll("Adresse\r\n\r\n"), pc::kPrinterReady);
    EXPECT_EQ(lpt::EndJob(), pc::kPrinterReady);
    EXPECT_EQ(Slurp("lp.job"), "Adresse\r\n\r\n");
    EXPECT_EQ(Slurp("lp.args"), "-s\n");
}

TEST_F(Printer, SpoolerThatRefusesTheJobIsAPrinterNotReady) {
    WriteScript((dir.path / "bin/lp").string(), "echo 'lp: Error - no default destination available.' >&2\nexit 1");
    EXPECT_EQ(lpt::Send('A'), pc::kPrinterIoError);
    EXPECT_NE(lpt::LastError().find("no default destination"), std::string::npos);
}

TEST_F(Printer, NoSpoolerAndNoSettingMeansNoPrinter) {
    EXPECT_EQ(lpt::Send('A'), pc::kPrinterIoError);
    EXPECT_EQ(pc::PrinterErrorFor(lpt::Send('A')), pc::DeviceIoError);
}

}  // namespace
