// LPT1 on Linux: where the characters sent to the printer port go.
//
// The target is chosen when a print job starts, in this order:
//   KORVENTA_LPT1=/some/file   appended to (created when missing);
//   KORVENTA_LPT1='|command'   each job piped to the command (run by /bin/sh);
//   otherwise the print spooler `lp`, when installed: one `lp` per job,
//   started without a shell, fed through a pipe;
//   otherwise no printer: the port reports "not ready".
// A job ends with EndJob (the print-out is finished) or at program end.
// Characters are passed on a line at a time; the status of the character
// that completes a line tells whether the line got through.
#pragma once

#include <cstdint>
#include <string>

namespace lpt {

uint8_t Send(uint8_t ch);  // printer status byte (see pc.h)
// Finishes the job; returns the status of the whole job (ready, or I/O
// error when the spooler or command refused it).
uint8_t EndJob();
// The spooler's or command's complaint about the last refused job, if any.
const std::string& LastError();

}  // namespace lpt
