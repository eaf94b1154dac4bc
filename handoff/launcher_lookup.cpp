// The warning of install when cmd.exe, asked for "hop", would start a
// program of that name rather than the hop.bat just written.
#include "handoff/launcher_lookup.h"

#include "base/run_state.h"
#include "platform/hopconf.h"
#include "platform/pathops.h"
#include "platform/platform.h"
#include "treedb/text.h"

namespace {

// What cmd.exe tries when PATHEXT is not set.
constexpr const char *DEFAULT_EXTENSIONS = ".COM;.EXE;.BAT;.CMD";
constexpr const char *LAUNCHER_EXTENSION = ".BAT";
constexpr const char *COMMAND_NAME = "hop";
constexpr int EXTENSION_SIZE = 16;

// The next entry of a list separated by ';' (PATH, PATHEXT) from *at into
// out of size bytes, without the double quotes in which an entry may hold
// a ';'; *at moves past it. An entry that does not fit comes out empty.
// false at the end of the list.
bool nextListEntry(const char **at, char *out, int size)
{
    const char *p = *at;
    while (*p == ';')
        p++;
    if (!*p)
        return false;
    int length = 0;
    bool fits = true;
    bool quoted = false;
    for (; *p && (quoted || *p != ';'); p++) {
        if (*p == '"')
            quoted = !quoted;
        else if (length + 1 < size)
            out[length++] = *p;
        else
            fits = false;
    }
    out[fits ? length : 0] = '\0';
    *at = p;
    return true;
}

// directory, a separator unless it ends in one, and name, into out of
// HOP_PATH_SIZE bytes; false when it does not fit.
bool joinPath(char *out, const char *directory, const char *name)
{
    int length = textLength(directory);
    bool separated = length > 0 && isPathSeparator(directory[length - 1]);
    return formatText(out, HOP_PATH_SIZE, "%s%s%s", directory, separated ? "" : "\\", name) <
           HOP_PATH_SIZE;
}

// The file that cmd.exe starts for "hop" from directory ahead of hop.bat:
// hop with an extension that PATHEXT lists before .BAT, the first one under
// which a file is there. Its path goes into program (HOP_PATH_SIZE bytes),
// the extension in lower case. false when there is none.
bool shadowingProgram(const char *directory, char *program)
{
    const char *extensions = getEnvValue("PATHEXT");
    if (isEmptyText(extensions))
        extensions = DEFAULT_EXTENSIONS;
    char extension[EXTENSION_SIZE];
    for (const char *at = extensions; nextListEntry(&at, extension, EXTENSION_SIZE);) {
        if (isEmptyText(extension))
            continue;
        if (textLength(extension) == textLength(LAUNCHER_EXTENSION) &&
            startsWithIgnoringCase(extension, LAUNCHER_EXTENSION, textLength(LAUNCHER_EXTENSION)))
            return false;
        char name[EXTENSION_SIZE + 4];
        formatText(name, static_cast<int>(sizeof name), "%s%s", COMMAND_NAME, extension);
        for (char *c = name; *c; c++)
            if (*c >= 'A' && *c <= 'Z')
                *c = static_cast<char>(*c + ('a' - 'A'));
        if (joinPath(program, directory, name) && fileExists(program) && !directoryExists(program))
            return true;
    }
    return false;
}

// The next directory that PATH names, made absolute, into directory
// (HOP_PATH_SIZE bytes); entries that name no full path (relative ones,
// which count from wherever "hop" is typed, and network paths) are passed
// over. false at the end of PATH.
bool nextPathDirectory(const char **at, char *directory)
{
    char entry[HOP_PATH_SIZE];
    while (nextListEntry(at, entry, HOP_PATH_SIZE))
        if (driveLetterOf(entry) && isPathSeparator(entry[2]) &&
            absolutePath(directory, entry, HOP_PATH_SIZE))
            return true;
    return false;
}

// Whether PATH names directory from *at on.
bool pathNamesFrom(const char *at, const char *directory)
{
    char named[HOP_PATH_SIZE];
    while (nextPathDirectory(&at, named))
        if (compareNames(named, directory) == 0)
            return true;
    return false;
}

// What to do instead, on standard error: the name of program (a full path)
// and the directory that holds it.
void adviseOn(const char *program)
{
    char directory[HOP_PATH_SIZE];
    copyText(directory, HOP_PATH_SIZE, program);
    int name = nameStartOf(directory);
    const char *programName = program + name;
    directory[name > 3 ? name - 1 : name] = '\0';  // "C:\" keeps its separator
    printErr("hop: Run the install from a directory on PATH that holds no %s (such as C:\\Bin), "
             "and leave %s off PATH.\n",
             programName, directory);
}

} // namespace

void warnIfLauncherShadowed(const char *batchDirectory)
{
    if (runState.verbosity >= 2)
        return;
    char program[HOP_PATH_SIZE];
    if (shadowingProgram(batchDirectory, program)) {
        printErr("hop: Warning: for \"%s\", cmd.exe would start %s, not the hop.bat beside it.\n",
                 COMMAND_NAME, program);
        adviseOn(program);
        return;
    }
    const char *path = getEnvValue("PATH");
    const char *at = path ? path : "";
    char directory[HOP_PATH_SIZE];
    while (nextPathDirectory(&at, directory)) {
        if (compareNames(directory, batchDirectory) == 0)
            return;
        if (!shadowingProgram(directory, program))
            continue;
        printErr("hop: Warning: for \"%s\", cmd.exe would start %s, not hop.bat: PATH names %s %s %s.\n",
                 COMMAND_NAME, program, directory, pathNamesFrom(at, batchDirectory) ? "before" : "and not",
                 batchDirectory);
        adviseOn(program);
        return;
    }
}
