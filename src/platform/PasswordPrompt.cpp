/*
 * Reads one line from standard input without buffering, and hides what is typed when the input is
 * a terminal.
 */
#include "PasswordPrompt.h"
#include <cerrno>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

QByteArray readSecretLine(qsizetype maxBytes)
{
    termios old{};
    // The echo is touched only if the old settings could be read, since they are needed to restore
    // the terminal after the loop.
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        std::fputs("Contraseña: ", stderr);
        termios silent = old;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    QByteArray line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        // A read interrupted by a signal is tried again; the end of input or another error ends
        // the line with the bytes read so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line += c;
        // With maxBytes 10 the loop stops at the 13th byte, so ten bytes and their "\r\n" fit
        // whole.
        if (c == '\n' || line.size() > maxBytes + 2)
            break;
    }
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::fputs("\n", stderr);
    }
    return line;
}

QString readPasswordLine()
{
    QByteArray line = readSecretLine(64 * 1024);
    if (line.endsWith('\n'))
        line.chop(line.endsWith("\r\n") ? 2 : 1);
    return QString::fromUtf8(line);
}
