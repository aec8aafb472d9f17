// LPT1 on Linux: where the characters sent to the printer port go.
//
// The target is chosen when a print job is handed over, in this order:
//   KORVENTA_LPT1='|command'   the job piped to the command (run by /bin/sh);
//   KORVENTA_LPT1=cups:QUEUE   the CUPS queue of that name (QUEUE/INSTANCE:
//                              the instance's queue);
//   KORVENTA_LPT1=/some/file   appended to (created when missing); a FIFO
//                              needs a reader, a device is written as it is;
//   otherwise the default destination, as lp finds it (LPDEST, PRINTER,
//   the user's lpoptions, else the default of the server CUPS_SERVER,
//   client.conf or the local one names); no server or no default
//   destination: the port reports "not ready".
//   (a command runs in a session of its own, without the terminal)
//
// A CUPS queue gets the job as one text job (text/plain, UTF-8: the only
// character set CUPS and its text filters take), the code page 437 bytes
// converted. Before the job is sent, a queue that is stopped, does not
// accept jobs, or is offline, paused or holding new jobs reports "not
// ready"; one that lacks paper reports "out of paper". A server that
// wants a password is "not ready" too: the program has none to give.
//
// The characters of a print-out are collected, and the whole job goes to
// the target when it ends. Nothing here blocks: EndJob hands over what the
// target takes now and says whether the job is still on its way, so the
// caller keeps its screen alive and its keyboard read while it waits.
// A job the target refuses stays whole for the next EndJob, which sends it
// again from its start, so the target that takes it gets it once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lpt {

// Adds the character to the job: ready; not ready where no memory is left
// for it (the job so far stays).
uint8_t Send(uint8_t ch);
// Passes the job on, as far as the target takes it now. Busy (not-busy bit
// clear) while it is on its way; ready once the target took all of it (a
// command also ended well); I/O error when the target cannot be reached,
// refuses the job, goes away before it took all, or takes nothing at all
// for the patience; out of paper when the disk is full or the CUPS queue
// lacks paper. After a refusal the next call starts the whole job again.
uint8_t EndJob();
// Drops the job; a command still working on it is ended, a CUPS job on
// its way is dropped before CUPS made a job of it.
void CancelJob();
// CUPS's or the command's complaint about the last refused job, if any.
const std::string& LastError();
// How long a target may take nothing of a job before it counts as not ready.
void SetPatience(int milliseconds);
// For a program that is being killed (async-signal-safe): a command still
// at work on a job is ended, so that it does not print the job's part it
// got as if it were all.
void EndCommandNow();

// The status a CUPS queue gives the port: its printer-state (3 idle,
// 4 processing, 5 stopped), printer-is-accepting-jobs, and its
// printer-state-reasons as CUPS lists them, comma-separated.
uint8_t QueueStatus(int printerState, bool accepting, std::string_view reasons);
// The bytes a CUPS queue gets for a print-out: code page 437 as UTF-8, the
// line ends CR LF kept as they are, every other byte below 0x20 (a CR or
// LF alone too) and 0x7F as the glyph the PC shows for it (§ for 0x15, ¶
// for 0x14, ☺ ...).
std::string SpoolerText(std::string_view cp437);

}  // namespace lpt
