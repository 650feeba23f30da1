/*
 * Exposes the test command channel as C functions: each reply is copied into malloc memory that
 * the caller frees with standin_free, and a null line runs as an empty command.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "control.h"
#include "standin_control.h"

extern "C" char* standin_command(const char* line) {
    std::string reply = ov::standin::runCommand(line ? line : "");
    char* copy = static_cast<char*>(std::malloc(reply.size() + 1));
    if (copy) std::memcpy(copy, reply.c_str(), reply.size() + 1);
    return copy;
}

extern "C" void standin_free(char* reply) { std::free(reply); }
