// The command-line texts of the programs are UTF-8 on every system. Windows otherwise turns
// each "\n" written to a stream into "\r\n", and shows a console's bytes in its own code page;
// and a program with a window of its own has no console: it writes to the one it was started
// from, if it was started from one and its output goes nowhere else.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#endif

namespace tools {

inline void use_utf8_console()
{
#ifdef Q_OS_WIN
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_UNKNOWN
        && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

} // namespace tools
