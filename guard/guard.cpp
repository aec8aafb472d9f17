/*
 * One pointer holds the handler for the whole program, so each installation replaces the one
 * before.
 */
#include "guard/guard.h"

namespace guard {
namespace {

Handler installed = nullptr;

}  // namespace

void InstallHandler(Handler handler) { installed = handler; }

Resume HandleRunTimeError(const pc::RunTimeError& error) { return installed ? installed(error) : Resume::NotInstalled; }

}  // namespace guard
