// Install: writes the ConfigFile from the install command's words and the
// LauncherBatch hop.bat through which the shell runs the program (or, for
// bash, zsh and fish, the files hop.sh and hop.fish that define the hop
// function).
#pragma once

// What install needs of an entry of the option table, for the shells'
// completions.
struct ListedOption {
    const char *pattern;      // "r[escan]", "define home $"
    const char *description;  // one line; "" for an entry this build hides
    const char *argName;      // "path", "shell"; "" when it takes none
    int code;                 // the action code: entries of one code are one option
};

// Fills option with the entry at index, in the table's order; false past
// the last.
using OptionLister = bool (*)(int index, ListedOption *option);

// Writes the command line's words (all but the install word) as the new
// ConfigFile, one option per line. Ends the program with status 19 when a
// search key was given (searchKeyGiven), 20 when the file cannot be written.
void writeConfigFile(int argc, char **argv, bool searchKeyGiven);

// Writes hop.bat into the current directory: it starts the build that fits
// the running system and then runs the ResultBatch. Where the shells source
// a function instead, writes hop.sh and hop.fish there and, unless quieted,
// names the lines that source them. Status 8 on failure.
void writeLauncherBatch(OptionLister options);

// -init SHELL (shell_text.cpp): writes on standard output the shell's
// script, the function, its hook and the completions: for bash and zsh what
// hop.sh holds, for fish what hop.fish holds, and a text of its own for
// posix, ksh, tcsh, elvish and xonsh. Ends the program with status 31, the
// known shells named, for any other shell.
void printShellFunctions(const char *shell, OptionLister options);
