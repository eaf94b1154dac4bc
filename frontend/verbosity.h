// Verbosity levels, the banner and the help listing, and the refusals of
// home and back beside a search key: the option table's hooks.
#pragma once

#include "frontend/options.h"

// Apply hook of v[erbose], q[uiet], m[ute]: requestedVerbosity = code - 10.
int setVerbosity(const OptionSpec *option, const char *arg);

// Check hook of the banner Request: fixes verbosity and listRequested,
// prints the banner while the level is below 1 (where outputAskedOnly(),
// only when v[erbose] or help asks for it); returns 1.
int showBanner(Request *request);

// Check hook of ? and help: prints the help listing; returns 1.
int printHelp(Request *request);

// Prints one help line per table entry with inHelp set.
void printOptionList(const OptionSpec *table, char switchChar);

// Check hooks of h[ome], b[ack] and add: end the program when a search key was
// given too; otherwise return 0.
int checkHomeAlone(Request *request);
int checkBackAlone(Request *request);
int checkAddAlone(Request *request);
int checkForgetAlone(Request *request);
