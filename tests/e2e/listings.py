"""What both programs print byte for byte, shared by the end-to-end tests
of hopi386.exe and hop.exe, and where they differ."""

# The help listing, CR LF line ends as on the console: what both list.
HELP_LINES = [
    "",
    "hop enables you to change directories quickly.",
    "",
    "hop [Options] [Drive:][Search key]",
    "",
    "    /?                    Help on using hop",
    "    /r[escan]             Force rescan of directory structure",
    "    /n[orescan]           No rescan of directory structure",
    "    /skip name            Do not scan below directories called name",
    "    /inst[all]            Create hop.bat and hop.cfg with given options",
    "    /c[ase sensitive]     Perform a case sensitive search",
    "    /ex[act match]        Accept exact matches only",
    "    /v[erbose]            Display all messages",
    "    /q[uiet]              Suppress informational messages",
    "    /m[ute]               Suppress all messages not especially asked for",
    "    /b[ack]               Return to previous directory",
    "    /disable backlog      Disable backlogging",
    "    /define home path     Define home directory",
    "    /h[ome]               Go to home directory (if defined)",
    "    /f[requent first]     Rank the matches by use and nearness",
    "    /t[ree order]         Take the matches in the order of the tree",
    "    /l[ist]               List the matches in the order hop lands on them",
    "    /i[nteractive]        Choose one of the matches from a list",
    "    /add path             Record a visit of a directory",
    "    /forget path          Forget a recorded directory",
    "",
    'The data directory may be defined in an environment variable "HOPDATADIR".',
]
HIDDEN_ROW = "    /hidden name          Scan the hidden directories called name too"
_SKIP_ROW = "    /skip name            Do not scan below directories called name\r\n"
HELP = "".join(line + "\r\n" for line in HELP_LINES).encode()

# hopi386.exe's: hop.exe has no room for the import, which it lists too, and
# no /hidden (DOS names never begin with '.'); it takes /refresh as
# /r[escan] and leaves it out.
_NORESCAN_ROW = "    /n[orescan]           No rescan of directory structure\r\n"
REFRESH_ROW = "    /refresh              Scan again only the directories that changed"
HELP_NT = HELP.replace(_NORESCAN_ROW.encode(), (_NORESCAN_ROW + REFRESH_ROW + "\r\n").encode()).replace(
    _SKIP_ROW.encode(), (_SKIP_ROW + HIDDEN_ROW + "\r\n").encode()).replace(
    b"    /forget path          Forget a recorded directory\r\n\r\n",
    b"".join(line.encode() + b"\r\n" for line in [
        "    /forget path          Forget a recorded directory",
        "    /import format        Import visits from zoxide, autojump, z or fasd [file]",
        "",
        "Coming from zoxide, autojump, z or fasd: their visits join hop's own.",
        "    zoxide query --list --score > zoxide.txt",
        "    hop /import zoxide zoxide.txt",
        "    hop /import autojump     its autojump.txt, or the file named after it",
        "    hop /import z            $_Z_DATA or ~/.z, or the file named after it",
        "    hop /import fasd         $_FASD_DATA or ~/.fasd, or the file named after it",
        "",
    ]))
assert HELP_NT != HELP
