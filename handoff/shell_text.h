// The shell files' text: each shell family's script is a template (in
// shell_*.cpp) with a few named holes, "{{program}}" and the like, filled
// as it is written into a file (install) or onto standard output (-init).
#pragma once

#include "handoff/install.h"

struct TextFile;

// Where the text of a shell file goes: into the file that install writes,
// or, with file nullptr, onto standard output, gathered into buffer and
// written a piece at a time. The same template gives the same text for both.
struct ShellText {
    TextFile *file;
    int failed;  // a write to the file failed
    int length;  // bytes held in buffer
    char buffer[512];
};

// Writes what is held in buffer onto standard output.
void flushShellText(ShellText *out);

// Appends format and its arguments, as printFile does; non-zero once a
// write to the file has failed (so do the writers below).
int emit(ShellText *out, const char *format, ...);
int emitText(ShellText *out, const char *text);

// How each family spells a word that nothing inside may expand: sh, ksh
// and tcsh end a single quote for a ' (tcsh also for a '!', which its
// history would take), fish and xonsh escape ' and \ inside one, elvish
// doubles a '.
enum class Quoting { sh, fish, tcsh, elvish, xonsh };

// Writes text as one such word.
int writeShellWord(ShellText *out, const char *text, Quoting quoting);

// A named hole of a template and what fills it.
struct ShellHole {
    const char *name;
    int (*write)(ShellText *out);
};

// Writes text with each "{{name}}" of holes replaced by what that hole
// writes; any other text, braces too, as it stands. A hole alone on its
// line stands for whole lines: the line end after it goes with it.
int writeTemplate(ShellText *out, const char *text, const ShellHole *holes, int holeCount);

template <int N>
int writeTemplate(ShellText *out, const char *text, const ShellHole (&holes)[N])
{
    return writeTemplate(out, text, holes, N);
}

// The program's own path, as a word of the family's language: the hole
// "{{program}}" of every template.
int writeProgramWord(ShellText *out, Quoting quoting);

// ---- what the completions offer, from the option table ---------------------

// The options that the completions offer, as the front end lists them (set
// by install and -init before any script is written).
extern OptionLister listOptions;

constexpr int OFFERED_WORDS = 4;

// An option as the completions offer it: its long form, one shell word
// after another ("-define", "home"), and what its argument takes.
struct OfferedOption {
    char text[48];                 // the words, each terminated
    int start[OFFERED_WORDS];      // where each word begins in text
    int count;                     // words
    const char *description;
    bool takesArgument;
    const char *argumentWords;     // separated by blanks; nullptr: a directory
};

// The option at index among those the completions offer: one for each
// action code, in its longest form (the first of equal length), leaving
// out the entries this build hides. false past the last.
bool offeredOption(int index, OfferedOption *out);
const char *offeredWord(const OfferedOption &option, int i);

// The end of options, offered among them unless the table lists it
// (tableEndsOptions).
extern const char *const END_OF_OPTIONS;
extern const char *const END_OF_OPTIONS_TEXT;
bool tableEndsOptions();

// What follows a word of an option: the next word of its long form, or its
// argument. Calls rule for each with the word before the completed one
// (prev), the one before that (prev2, nullptr when it does not matter),
// and the words to offer (nullptr: directories).
using RuleWriter = int (*)(ShellText *out, const char *prev, const char *prev2, const char *words);
int writeFollowingRules(ShellText *out, RuleWriter rule);

// The shells that -init knows: as words, for the completions, and as the
// help and the messages name them.
inline constexpr const char KNOWN_SHELLS[] = "bash zsh fish posix ksh tcsh elvish xonsh";
inline constexpr const char KNOWN_SHELL_NAMES[] = "bash, zsh, fish, posix, ksh, tcsh, elvish and xonsh";

// ---- the families' scripts (shell_sh.cpp, shell_fish.cpp, ...) --------------

int writeShScript(ShellText *out);      // hop.sh: bash and zsh
int writePosixScript(ShellText *out);   // POSIX sh: dash, ksh93, mksh, yash, posh
int writeKshScript(ShellText *out);     // ksh93 and mksh, with their own hooks
int writeFishScript(ShellText *out);    // hop.fish
int writeTcshScript(ShellText *out);
int writeElvishScript(ShellText *out);
int writeXonshScript(ShellText *out);

// Writes hop.sh and hop.fish into the current directory and, unless
// quieted, names the lines that source them (install).
void writeShellFiles(OptionLister options);
