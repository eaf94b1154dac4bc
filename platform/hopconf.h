// Build settings: the sizes, the hand-off mode, the launcher variant and the
// shape of paths of each build. The build system defines exactly one
// HOP_PLATFORM_* switch.
#pragma once

#if defined(HOP_PLATFORM_DOS)

// 16-bit DOS build (hop.exe): DOS paths are short, and code, data, buffers
// and stack share one 64 KiB segment.
inline constexpr int HOP_PATH_SIZE = 80;          // every path buffer
inline constexpr int HOP_LINE_SIZE = 80;          // TreeFile, HomeFile, BackFile line
inline constexpr int HOP_CONFIG_LINE_SIZE = 160;  // ConfigFile line chunk
inline constexpr int HOP_ARG_MAX = 160;           // longest option argument
inline constexpr int HOP_OPTION_TEXT_SIZE = 400;  // joined ConfigFile and command line
inline constexpr int HOP_NAME_SIZE = 13;          // one 8.3 directory entry name
inline constexpr int HOP_FIND_STATE_SIZE = 48;    // the listing's disk transfer area
inline constexpr int HOP_DIRECT_MODE = 1;         // change drive and directory itself
inline constexpr bool HOP_DOS_BUILD = true;       // writes the DOS launcher variant
inline constexpr const char *HOP_ALL_ENTRIES = "*.*";  // find-first pattern for every entry
inline constexpr bool HOP_RESULT_BATCH = true;    // changes reach the shell through dohop.bat
inline constexpr bool HOP_SHELL_SCRIPTS = false;  // install writes hop.bat
inline constexpr bool HOP_DRIVE_LETTERS = true;   // paths begin with "C:", each drive has a tree
inline constexpr char HOP_SEPARATOR = '\\';       // '/' is taken as one too
inline constexpr char HOP_SWITCH_CHAR = '/';      // '-' begins an option word too
inline constexpr bool HOP_NAMES_IGNORE_CASE = true;  // the file system's names ignore case
inline constexpr bool HOP_FAST_PASS = false;      // the search reads a line at a time
inline constexpr bool HOP_QUICK_NEAR_MISSES = false;  // no room: its trees are small
inline constexpr bool HOP_UTF8_NAMES = false;     // names are bytes of the OEM code page
// The current directory is never removed under the program.
inline constexpr bool HOP_CURRENT_DIR_REMOVABLE = false;
// The tree is walked whole each time: no side file beside the TreeFile, no
// refresh of what changed, nothing started in the background.
inline constexpr bool HOP_TREE_INFO = false;
inline constexpr bool HOP_BACKGROUND_REFRESH = false;
// The status of a run that made no search (help, install, back, home, ...):
// 127, as the callers of the drive-letter builds expect.
inline constexpr int HOP_NO_SEARCH_STATUS = 127;
// The banner on every run that is not quieted, as the users of the
// drive-letter builds know it, those of l[ist] and i[nteractive] too.
inline constexpr bool HOP_ASKED_OUTPUT_ONLY = false;
inline constexpr bool HOP_LIST_OUTPUT_ALONE = false;
// Messages in the words of the drive-letter systems ("Couldn't open ...").
inline constexpr bool HOP_UNIX_WORDS = false;
// HOPDATADIR is taken as it stands: an empty or relative value is made
// absolute against the start directory.
inline constexpr bool HOP_DATA_DIR_ABSOLUTE = false;
// The data files stay beside the program (no default data directory).
inline constexpr bool HOP_DATA_FILES_MOVE = false;
// The UseFile held in memory: at most HOP_USE_ENTRIES directories, their
// paths together in HOP_USE_POOL_SIZE bytes.
inline constexpr int HOP_USE_ENTRIES = 24;
inline constexpr int HOP_USE_POOL_SIZE = 1024;
// A key of several words (f[requent first]) holds at most HOP_KEY_WORDS;
// the matches are listed HOP_LIST_PAGE at a time, one pass over the
// TreeFile a page; the UseFile is found by path through an index of
// HOP_USE_INDEX_SIZE slots (a power of two, above HOP_USE_ENTRIES).
inline constexpr int HOP_KEY_WORDS = 8;
// No room for the earlier words of a key in the directory's own name: they
// stand above it (treedb/word_match.cpp).
inline constexpr bool HOP_WORDS_IN_NAME = false;
inline constexpr int HOP_LIST_PAGE = 3;
inline constexpr int HOP_USE_INDEX_SIZE = 32;
// The ranking: hop.exe ranks by the starting weights and learns nothing; it
// keeps no moves or offers, and records nothing in a UseFile that holds
// more than it keeps (another build's).
inline constexpr bool HOP_RANK_LEARNS = false;
inline constexpr bool HOP_USE_KEEPS_ALL = false;
inline constexpr int HOP_RANK_OFFERS = 1;
inline constexpr int HOP_USE_MOVES = 1;
// No import: the readers and the merge do not fit the segment (hopi386.exe
// imports into the UseFile that this build reads too).
inline constexpr bool HOP_IMPORT = false;
inline constexpr const char *HOP_STANDARD_INPUT_PATH = "";
// The matches are ranked by use and nearness unless t[ree order] is asked for.
inline constexpr bool HOP_FREQUENT_BY_DEFAULT = false;
// The platform layer's text files: how many are open at once, each one's
// read or write buffer, the buffer of standard output and of standard error,
// and room for a replacement's temporary name.
inline constexpr int HOP_TEXT_FILES = 4;
inline constexpr int HOP_TEXT_BUFFER_SIZE = 256;
inline constexpr int HOP_STREAM_BUFFER_SIZE = 256;
inline constexpr int HOP_TEMP_PATH_SIZE = HOP_PATH_SIZE;
inline constexpr bool HOP_CTRL_Z_ENDS_TEXT = true;    // DOS text ends at a Ctrl-Z
inline constexpr bool HOP_STREAMS_HOLD_LINES = true;  // standard output waits for a line end
// The pick list (i[nteractive]): a numbered list of the first
// HOP_PICK_MATCHES matches, their paths together in HOP_PICK_POOL_SIZE
// bytes (room for nine of DOS's own longest, 64 characters after the
// drive), and one key (a digit) to choose; names are bytes of the OEM code
// page, one column each, in a window of HOP_PICK_COLUMNS columns at most.
inline constexpr bool HOP_PICK_NUMBERED = true;
inline constexpr int HOP_PICK_MATCHES = 9;
inline constexpr int HOP_PICK_POOL_SIZE = HOP_PICK_MATCHES * 68;
inline constexpr int HOP_PICK_COLUMNS = 80;
inline constexpr bool HOP_CONSOLE_UTF8 = false;

#elif defined(HOP_PLATFORM_NT) || defined(HOP_PLATFORM_HOST)

// 32-bit Windows NT build (hopi386.exe); the host build used by the unit
// tests, fuzzers and benchmarks has the same settings.
inline constexpr int HOP_PATH_SIZE = 260;
inline constexpr int HOP_LINE_SIZE = 260;
inline constexpr int HOP_CONFIG_LINE_SIZE = 520;
inline constexpr int HOP_ARG_MAX = 520;
inline constexpr int HOP_OPTION_TEXT_SIZE = 1300;
inline constexpr int HOP_NAME_SIZE = 260;
inline constexpr int HOP_FIND_STATE_SIZE = 16;
inline constexpr int HOP_DIRECT_MODE = 0;         // hand the change to the ResultBatch
inline constexpr bool HOP_DOS_BUILD = false;
// "*" lists every entry on NT: two characters shorter than "*.*", so every
// directory whose children's paths can still fit a line can be listed.
inline constexpr const char *HOP_ALL_ENTRIES = "*";
inline constexpr bool HOP_RESULT_BATCH = true;
inline constexpr bool HOP_SHELL_SCRIPTS = false;
inline constexpr bool HOP_DRIVE_LETTERS = true;
inline constexpr char HOP_SEPARATOR = '\\';
inline constexpr char HOP_SWITCH_CHAR = '/';
inline constexpr bool HOP_NAMES_IGNORE_CASE = true;
// The search looks at whole read buffers, sixteen bytes at a time, and
// copies only the lines that can matter (treedb/fast_pass.cpp).
inline constexpr bool HOP_FAST_PASS = true;
// A key that nothing holds: most names of the TreeFile are told to be no
// near miss before the distance table (treedb/word_match.cpp).
inline constexpr bool HOP_QUICK_NEAR_MISSES = true;
// Names, keys and data files are UTF-8; a byte from 128 up begins a
// character of its own, compared with the system's case rule.
inline constexpr bool HOP_UTF8_NAMES = true;
// Windows removes no directory that a process stands in.
inline constexpr bool HOP_CURRENT_DIR_REMOVABLE = false;
// A side file beside the TreeFile records the tree's root, when hop wrote
// it and each directory's time, so that a refresh lists again only the
// directories that changed; the refresh runs when a key misses (f[requent
// first]) or is asked for, never in the background.
inline constexpr bool HOP_TREE_INFO = true;
inline constexpr bool HOP_BACKGROUND_REFRESH = false;
inline constexpr int HOP_NO_SEARCH_STATUS = 127;
inline constexpr bool HOP_ASKED_OUTPUT_ONLY = false;
// A run of l[ist] or i[nteractive] writes on standard output what it is
// for alone (hopi386 /l src > list.txt): no banner, and the rescan's note
// only on a console, unless v[erbose] asks (outputAskedOnly, run_state.h).
inline constexpr bool HOP_LIST_OUTPUT_ALONE = true;
inline constexpr bool HOP_UNIX_WORDS = false;
inline constexpr bool HOP_DATA_DIR_ABSOLUTE = false;
// Where the program's directory refuses writes, the data files are kept in
// the default data directory (getDefaultDataDirectory), and those that an
// earlier build kept beside the program move there.
inline constexpr bool HOP_DATA_FILES_MOVE = true;
inline constexpr int HOP_USE_ENTRIES = 1000;
inline constexpr int HOP_USE_POOL_SIZE = 96 * 1024;
inline constexpr int HOP_KEY_WORDS = 16;
// The earlier words of a key may stand in the directory's own name, before
// the last word's match ("my proj" finds "My Projects").
inline constexpr bool HOP_WORDS_IN_NAME = true;
inline constexpr int HOP_LIST_PAGE = 64;
inline constexpr int HOP_USE_INDEX_SIZE = 2048;
// The ranking learns its weights from the user's stays: a landing keeps
// the first HOP_RANK_OFFERS matches its cycle offered; the UseFile counts
// the moves between directories, at most HOP_USE_MOVES of them.
inline constexpr bool HOP_RANK_LEARNS = true;
inline constexpr bool HOP_USE_KEEPS_ALL = true;
inline constexpr int HOP_RANK_OFFERS = 16;
inline constexpr int HOP_USE_MOVES = 512;
inline constexpr bool HOP_FREQUENT_BY_DEFAULT = false;
// import reads other tools' history files; standard input is not one of them.
inline constexpr bool HOP_IMPORT = true;
inline constexpr const char *HOP_STANDARD_INPUT_PATH = "";
inline constexpr int HOP_TEXT_FILES = 6;
inline constexpr int HOP_TEXT_BUFFER_SIZE = 65536;
inline constexpr int HOP_STREAM_BUFFER_SIZE = 4096;
inline constexpr bool HOP_CTRL_Z_ENDS_TEXT = false;
// The pick list (i[nteractive]): a list drawn in the console's window that
// the keys move through and narrow, holding at most HOP_PICK_MATCHES
// matches, their paths together in HOP_PICK_POOL_SIZE bytes; the console
// takes UTF-8 text (drawn through the wide API), and a window wider than
// HOP_PICK_COLUMNS columns is used that wide.
inline constexpr bool HOP_PICK_NUMBERED = false;
inline constexpr int HOP_PICK_MATCHES = 1000;
inline constexpr int HOP_PICK_POOL_SIZE = 64 * 1024;
inline constexpr int HOP_PICK_COLUMNS = 400;
inline constexpr bool HOP_CONSOLE_UTF8 = true;
#if defined(HOP_PLATFORM_NT)
inline constexpr int HOP_TEMP_PATH_SIZE = HOP_PATH_SIZE;
inline constexpr bool HOP_STREAMS_HOLD_LINES = true;   // fewer console writes
#else
inline constexpr int HOP_TEMP_PATH_SIZE = HOP_PATH_SIZE + 8;  // ".hop-new" after the name
inline constexpr bool HOP_STREAMS_HOLD_LINES = false;
#endif

// Listing ahead during a rescan (NT): at most HOP_LIST_AHEAD_THREADS worker
// threads, no more than the processors, list directories ahead of the walk
// into HOP_LIST_AHEAD_SLOTS slots of HOP_LIST_AHEAD_SLOT_SIZE bytes. A
// build defined with HOP_LIST_AHEAD_WORKERS=0 walks on one thread alone.
#if defined(HOP_LIST_AHEAD_WORKERS)
inline constexpr int HOP_LIST_AHEAD_THREADS = HOP_LIST_AHEAD_WORKERS;
#else
// Under Wine two workers, with the walk listing too while it waits, list
// fastest: more are no faster, as Wine's server bounds them.
inline constexpr int HOP_LIST_AHEAD_THREADS = 2;
#endif
// Test builds defined with HOP_LIST_AHEAD_STARTS=N take CreateThread to
// fail from the (N+1)th worker on; -1: no such failure.
#if defined(HOP_LIST_AHEAD_STARTS)
inline constexpr int HOP_LIST_AHEAD_STARTABLE = HOP_LIST_AHEAD_STARTS;
#else
inline constexpr int HOP_LIST_AHEAD_STARTABLE = -1;
#endif
inline constexpr int HOP_LIST_AHEAD_SLOTS = 256;
inline constexpr int HOP_LIST_AHEAD_SLOT_SIZE = 32768;

#elif defined(HOP_PLATFORM_POSIX)

// POSIX build (build/hop) for bash, zsh and fish: one tree from "/" (or
// $HOPROOT), '/' between names and '-' before options, names compared as
// they are, and changes handed to the shell function of hop.sh or hop.fish.
inline constexpr int HOP_PATH_SIZE = 4096;        // PATH_MAX on Linux
inline constexpr int HOP_LINE_SIZE = 4096;
inline constexpr int HOP_CONFIG_LINE_SIZE = 520;
inline constexpr int HOP_ARG_MAX = 4096;          // a path argument may be as long as a path
inline constexpr int HOP_OPTION_TEXT_SIZE = 8192;
inline constexpr int HOP_NAME_SIZE = 256;         // NAME_MAX and its terminator
inline constexpr int HOP_FIND_STATE_SIZE = 16;
inline constexpr int HOP_DIRECT_MODE = 0;         // the shell makes the change
inline constexpr bool HOP_DOS_BUILD = false;
inline constexpr const char *HOP_ALL_ENTRIES = "*";
inline constexpr bool HOP_RESULT_BATCH = false;   // handOffDirectory, read by the shell function
inline constexpr bool HOP_SHELL_SCRIPTS = true;   // install writes hop.sh and hop.fish
inline constexpr bool HOP_DRIVE_LETTERS = false;  // no drives: one tree, paths begin with '/'
inline constexpr char HOP_SEPARATOR = '/';        // '\\' is an ordinary character of a name
inline constexpr char HOP_SWITCH_CHAR = '-';      // '/' begins a path
inline constexpr bool HOP_NAMES_IGNORE_CASE = false;
// The walk opens one listing per level; deeper directories keep their line
// but are not listed, so a pathological tree cannot exhaust the descriptors
// or the stack.
inline constexpr int HOP_MAX_WALK_DEPTH = 256;
// Listing ahead during a rescan (platform/posix_list_ahead.cpp): as many
// threads as the processors this process may run on ($HOP_THREADS when it
// is set), the walk's own among them, at most HOP_LIST_AHEAD_THREADS
// workers; HOP_LIST_AHEAD_SLOTS directories listed ahead of the walk at
// once; HOP_LIST_READ_SIZE bytes for each read of a directory's entries.
inline constexpr int HOP_LIST_AHEAD_THREADS = 63;
inline constexpr int HOP_LIST_AHEAD_SLOTS = 256;
inline constexpr unsigned long HOP_LIST_READ_SIZE = 128 * 1024;
// The search looks at whole read buffers, as on NT (treedb/fast_pass.cpp).
inline constexpr bool HOP_FAST_PASS = true;
inline constexpr bool HOP_QUICK_NEAR_MISSES = true;  // as on NT
// Names, keys and data files are UTF-8 by convention; a character from 128
// up is compared with NT's case rule, as hopi386.exe compares it (a byte
// that begins no character equals only itself).
inline constexpr bool HOP_UTF8_NAMES = true;
// A directory may be removed while the shell stands in it: the run goes on
// from $PWD (getWorkingDirectory), nearness counts from its nearest
// ancestor that is there, and a tree-order cycle starts from the top.
inline constexpr bool HOP_CURRENT_DIR_REMOVABLE = true;
// The side file and the refresh as on NT; the hook's -add starts a refresh
// in the background when the tree has grown older than a set age.
inline constexpr bool HOP_TREE_INFO = true;
inline constexpr bool HOP_BACKGROUND_REFRESH = true;
// A run that succeeds without a search (back, home, help, install, a rescan
// alone) ends with 0, as shells expect of every success: hop -b && make.
inline constexpr int HOP_NO_SEARCH_STATUS = 0;
// Standard output carries only what a command is for (the directory chosen
// without the shell function, a listing, help) unless more is asked for:
// the banner only with v[erbose] or help (and --version its version), the
// rescan's note only on a terminal (as its progress line) or with v[erbose].
inline constexpr bool HOP_ASKED_OUTPUT_ONLY = true;
inline constexpr bool HOP_LIST_OUTPUT_ALONE = true;  // as every run's
// Messages in a Unix tool's words: a home that was never defined is told so,
// with the option that defines one.
inline constexpr bool HOP_UNIX_WORDS = true;
// HOPDATADIR must be an absolute path: an empty value counts as unset (as an
// empty XDG_DATA_HOME does), a relative one ends the run before any file is
// written.
inline constexpr bool HOP_DATA_DIR_ABSOLUTE = true;
// The data files are found in the XDG data directory from the start: none
// moves there from beside the program.
inline constexpr bool HOP_DATA_FILES_MOVE = false;
inline constexpr int HOP_USE_ENTRIES = 1000;
inline constexpr int HOP_USE_POOL_SIZE = 128 * 1024;
inline constexpr int HOP_KEY_WORDS = 16;
// The earlier words of a key may stand in the directory's own name, before
// the last word's match ("my proj" finds "My Projects").
inline constexpr bool HOP_WORDS_IN_NAME = true;
inline constexpr int HOP_LIST_PAGE = 64;
inline constexpr int HOP_USE_INDEX_SIZE = 2048;
inline constexpr bool HOP_RANK_LEARNS = true;  // as hopi386.exe
inline constexpr bool HOP_USE_KEEPS_ALL = true;
inline constexpr int HOP_RANK_OFFERS = 16;
inline constexpr int HOP_USE_MOVES = 512;
inline constexpr bool HOP_FREQUENT_BY_DEFAULT = true;
// import reads other tools' history files, "-" standard input through this path.
inline constexpr bool HOP_IMPORT = true;
inline constexpr const char *HOP_STANDARD_INPUT_PATH = "/dev/stdin";
inline constexpr int HOP_TEXT_FILES = 4;
inline constexpr int HOP_TEXT_BUFFER_SIZE = 65536;
inline constexpr int HOP_STREAM_BUFFER_SIZE = 4096;
inline constexpr int HOP_TEMP_PATH_SIZE = HOP_PATH_SIZE + 8;  // ".~" and the process id
inline constexpr bool HOP_CTRL_Z_ENDS_TEXT = false;
inline constexpr bool HOP_STREAMS_HOLD_LINES = false;  // every piece written at once
// The pick list (i[nteractive]) on the controlling terminal, in UTF-8: at
// most HOP_PICK_MATCHES matches, their paths together in HOP_PICK_POOL_SIZE
// bytes; a window wider than HOP_PICK_COLUMNS columns is used that wide.
inline constexpr bool HOP_PICK_NUMBERED = false;
inline constexpr int HOP_PICK_MATCHES = 1000;
inline constexpr int HOP_PICK_POOL_SIZE = 128 * 1024;
inline constexpr int HOP_PICK_COLUMNS = 400;
inline constexpr bool HOP_CONSOLE_UTF8 = true;

#else
#error "define one of HOP_PLATFORM_NT, HOP_PLATFORM_DOS, HOP_PLATFORM_HOST, HOP_PLATFORM_POSIX"
#endif

inline constexpr const char *HOP_VERSION = "1.0";
