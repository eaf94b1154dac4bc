// Runs the option parser alone on a ConfigFile text and command-line words
// and reports the RequestList it leaves, or the fatal exit it took.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "harness.h"

using Requests = std::vector<std::pair<int, std::string>>;  // code, argument

struct Parsed {
    int status;  // RETURNED, or the exit status
    Requests requests;
    std::string out;
    std::string err;
};

class ParserTest : public HopTest {
protected:
    // config nullptr: no ConfigFile. With banner the driver's banner Request
    // is added first, as the program does.
    Parsed parse(const std::vector<std::string> &words, const char *config = nullptr,
                 bool banner = false);
};
