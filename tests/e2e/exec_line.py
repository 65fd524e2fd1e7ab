#!/usr/bin/env python3
"""Reads a desktop entry as desktops read it and prints its Exec line's
arguments, one per line with NUL after each, or fails naming what breaks the rules: a value
escape that does not exist, a reserved character outside quotes, a quote left open, a "%" that
is no "%%" (an argument given as a field code), a backslash in quotes before a character that
is not escaped so."""
import sys

RESERVED = set(' \t\n"\'\\><~|&;$*?#()`')


def unescape_value(value):
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == '\\':
            i += 1
            if i == len(value):
                sys.exit('a value ends with a lone backslash')
            escapes = {'s': ' ', 'n': '\n', 't': '\t', 'r': '\r', '\\': '\\'}
            if value[i] not in escapes:
                sys.exit('unknown value escape \\' + value[i])
            out.append(escapes[value[i]])
        else:
            out.append(c)
        i += 1
    return ''.join(out)


def split_exec(line):
    args, current, quoted, started, i = [], [], False, False, 0
    while i < len(line):
        c = line[i]
        if quoted:
            if c == '\\':
                i += 1
                if i == len(line) or line[i] not in '"`$\\':
                    sys.exit('a backslash in quotes before an unescaped character')
                current.append(line[i])
            elif c == '"':
                quoted = False
            else:
                current.append(c)
        elif c == ' ':
            if started:
                args.append(''.join(current))
            current, started = [], False
        elif c == '"':
            quoted, started = True, True
        elif c in RESERVED:
            sys.exit('the reserved character %r outside quotes' % c)
        else:
            current.append(c)
            started = True
        i += 1
    if quoted:
        sys.exit('a quote left open')
    if started:
        args.append(''.join(current))
    result = []
    for arg in args:
        out, j = [], 0
        while j < len(arg):
            if arg[j] == '%':
                if j + 1 < len(arg) and arg[j + 1] == '%':
                    out.append('%')
                    j += 2
                    continue
                sys.exit('a field code %r in an argument' % arg[j:j + 2])
            out.append(arg[j])
            j += 1
        result.append(''.join(out))
    return result


def main():
    key = sys.argv[2] if len(sys.argv) > 2 else 'Exec'
    with open(sys.argv[1], encoding='utf-8') as entry:
        for line in entry.read().split('\n'):
            if line.startswith(key + '='):
                value = unescape_value(line[len(key) + 1:])
                parts = split_exec(value) if key == 'Exec' else [value]
                sys.stdout.write(''.join(part + '\0' for part in parts))
                return
    sys.exit('no key ' + key)


main()
