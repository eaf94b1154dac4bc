"""What both programs print byte for byte, shared by the end-to-end tests
of hopi386.exe and hop.exe."""

# The help listing, CR LF line ends as on the console: hopi386.exe's, and
# hop.exe's, which has no /hidden (DOS names never begin with '.').
HIDDEN_ROW = "    /hidden name          Scan the hidden directories called name too"
DOS_HELP_LINES = [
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
_SKIP_AT = DOS_HELP_LINES.index(
    "    /skip name            Do not scan below directories called name") + 1
DOS_HELP = "".join(line + "\r\n" for line in DOS_HELP_LINES).encode()
HELP = "".join(line + "\r\n" for line in
               DOS_HELP_LINES[:_SKIP_AT] + [HIDDEN_ROW] + DOS_HELP_LINES[_SKIP_AT:]).encode()
