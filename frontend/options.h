// The option table, the RequestList of actions asked for, and the parser
// that turns the ConfigFile and the command line into that list.
#pragma once

#include <cstddef>

inline constexpr int OPT_INSTALL = 0;
inline constexpr int OPT_INIT = 1;      // prints the shell's function, completions and hooks
inline constexpr int OPT_IMPORT = 2;    // brings another tool's history into the UseFile
inline constexpr int OPT_BANNER = 8;
inline constexpr int OPT_VERBOSE = 10;
inline constexpr int OPT_QUIET = 11;
inline constexpr int OPT_MUTE = 12;
inline constexpr int OPT_SEARCH_KEY = 20;
inline constexpr int OPT_DISABLE_BACKLOG = 26;
inline constexpr int OPT_REFRESH_AGE = 27;  // the tree's age that starts a refresh in the background
inline constexpr int OPT_BACK = 30;
inline constexpr int OPT_DEFINE_HOME = 31;
inline constexpr int OPT_HOME = 32;
inline constexpr int OPT_ADD = 33;   // records one visit of a directory
inline constexpr int OPT_FORGET = 34;  // removes a recorded directory
inline constexpr int OPT_SKIP = 35;  // before every scan
inline constexpr int OPT_HIDDEN = 36;  // before every scan: hidden directories walked
inline constexpr int OPT_RESCAN = 40;
inline constexpr int OPT_NORESCAN = 41;
inline constexpr int OPT_REFRESH = 42;  // list again the directories that changed
inline constexpr int OPT_HELP = 50;
inline constexpr int OPT_VERSION = 51;
inline constexpr int OPT_CASE_SENSITIVE = 60;
inline constexpr int OPT_EXACT_MATCH = 61;
inline constexpr int OPT_LIST = 62;            // print the matches instead of changing
inline constexpr int OPT_FREQUENT_FIRST = 63;  // rank the matches of a class by use
inline constexpr int OPT_TREE_ORDER = 64;      // the matches in the TreeFile's order
inline constexpr int OPT_INTERACTIVE = 65;     // choose among the matches in a list

// Apply-result bits.
inline constexpr int APPLY_EXCLUDE = 1;  // remove the Requests of the excluded codes
inline constexpr int APPLY_ADD = 2;      // add a Request for this occurrence
inline constexpr int APPLY_COUNT = 4;    // count the occurrence
inline constexpr int APPLY_DONE = 8;     // the option word is finished
inline constexpr int APPLY_ALL = 15;

inline constexpr int REQUEST_LIMIT = 50;
inline constexpr int EXCLUDE_SLOTS = 5;

struct OptionSpec;
struct Request;
struct ListedOption;  // handoff/install.h

using ApplyHook = int (*)(const OptionSpec *option, const char *arg);
using CheckHook = int (*)(Request *request);

struct OptionSpec {
    const char *pattern;      // "r[escan]", "define home $"; "" ends the table
    const char *description;  // one-line help text
    const char *argName;      // shown in place of '$'; "" when none
    int inHelp;               // listed by the help option
    int code;                 // action code (OPT_*): order and meaning
    int excludes[EXCLUDE_SLOTS];  // codes removed by an occurrence, ended by 0
    ApplyHook onApply;        // called when matched; nullptr acts as APPLY_ALL
    CheckHook onCheck;        // check pass; non-zero removes this code's Requests
    int maxCount;             // occurrences allowed; -1 = no limit
    int count;                // occurrences in this run
};

struct Request {
    OptionSpec *option;  // not owned
    char *arg;           // own copy of the argument ("" when none)
};

struct RequestList {
    Request items[REQUEST_LIMIT];
    int count;
    int cursor;  // next Request handed out by nextRequest
};

extern OptionSpec optionTable[];
extern OptionSpec bannerOption;
extern RequestList requestList;

// Reads the ConfigFile at configPath (if it opens), then argv[1..argc-1],
// adds their Requests and runs the check pass. Errors end the program.
void parseOptions(OptionSpec *table, char switchChar, const char *configPath,
                  int argc, char **argv);

// Applies one occurrence of option with arg; returns its APPLY_DONE bit or 0.
int applyOption(OptionSpec *option, const char *arg);

void addRequest(OptionSpec *option, const char *arg);
void removeRequests(int code);
Request *findRequest(int code);

// Whether the matches are to be ranked (f[requent first]): asked for, or the
// build's default where t[ree order] is not asked for.
bool rankingRequested();
Request *nextRequest();

// Empties the list (a new run in the same process); frees the copies.
void resetRequestList();

// The option as written in help lines and messages: "/r[escan]",
// "/define home path", "search key". Newly allocated; the caller frees it.
char *optionDisplayText(const OptionSpec *option, char switchChar);

// The long form of option, as a message names what it needs: the switch
// character, the pattern without its brackets, and its argument's name in
// capitals ("-case sensitive", "-define home PATH"). Newly allocated; the
// caller frees it.
char *optionLongForm(const OptionSpec *option, char switchChar);

// How much of text (an option word after its switch character, and the
// words after it) is pattern's long form cut short: the length of its
// leading words when text holds one or more of them whole, each ending at a
// blank or the end, but not all ("case" of "c[ase sensitive]", "define" of
// "define home $"); 0 otherwise. Letters compare without case.
int cutShortLength(const char *pattern, const char *text);

// The options after the search key's entry, for install's completions
// (OptionLister): the one at index, false past the last.
bool listTableOption(int index, ListedOption *listed);

// A block of size bytes (1 for 0) whose first byte is 0; ends the program
// with status 16 when memory is exhausted.
void *allocOrDie(size_t size);
