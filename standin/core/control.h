// The control language through which tests drive the stand-in, in process
// (standin_command) and over the control channel. The language is documented
// in standin_control.h.
#pragma once

#include <string>
#include <string_view>

namespace ov::standin {

// Runs one command line and returns its reply line.
std::string runCommand(std::string_view line);

// Runs the commands of OV_STANDIN_SCRIPT (one per line), once, before the
// first call into the library is journaled.
void runStartupScript();

}  // namespace ov::standin
