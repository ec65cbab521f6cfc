#!/usr/bin/env python3
"""Reports coroutines (functions and lambdas returning QCoro::Task whose body suspends) that take a parameter by
reference.

A coroutine's reference parameter points into its caller's frame; after the first co_await the caller may be gone
and the reference dangles (the classic crash). Parameters of a coroutine are taken by value. This is the rule of
clang-tidy's cppcoreguidelines-avoid-reference-coroutine-parameters, which Debian 12's clang-tidy 14 does not have.

Usage: coroutine_reference_params.py FILE...   (prints file:line: message, exits 1 when it found any)
"""

import re
import sys

TASK = re.compile(r"\bQCoro::Task\s*<")


def blank_comments_and_literals(text):
    """The text with comments, string and character literals replaced by spaces (newlines kept, so lines stay)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator (1'000)
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def skip_template_args(text, i):
    """i is just after '<'; returns the index just after the matching '>'."""
    depth = 1
    while i < len(text) and depth:
        if text[i] == "<":
            depth += 1
        elif text[i] == ">":
            depth -= 1
        elif text[i] in ";{}":
            return i
        i += 1
    return i


def matching_paren(text, i, step):
    """Index of the parenthesis matching text[i] ('(' with step 1, ')' with step -1)."""
    opening, closing = ("(", ")") if step == 1 else (")", "(")
    depth = 0
    while 0 <= i < len(text):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i
        i += step
    return -1


def reference_params(params):
    """The parameters (as written) among a parameter list's text that are references."""
    found, depth, start = [], 0, 0
    pieces = []
    for k, c in enumerate(params):
        if c in "<([{":
            depth += 1
        elif c in ">)]}":
            depth -= 1
        elif c == "," and depth == 0:
            pieces.append(params[start:k])
            start = k + 1
    pieces.append(params[start:])
    for piece in pieces:
        declarator = piece.split("=", 1)[0]
        level, refs = 0, False
        for c in declarator:
            if c in "<([{":
                level += 1
            elif c in ">)]}":
                level -= 1
            elif c == "&" and level == 0:
                refs = True
        if refs:
            found.append(" ".join(piece.split()))
    return found


def is_coroutine_body(text, i):
    """Whether a function body follows index i (past qualifiers) and suspends: only a body with co_await,
    co_return or co_yield is a coroutine; a declaration, or a function that hands on another task, is not."""
    m = re.match(r"[\s\w]*", text[i + 1 :])
    start = i + 1 + m.end()
    if start >= len(text) or text[start] != "{":
        return False
    depth = 0
    for k in range(start, len(text)):
        if text[k] == "{":
            depth += 1
        elif text[k] == "}":
            depth -= 1
            if depth == 0:
                return re.search(r"\bco_(await|return|yield)\b", text[start:k]) is not None
    return False


def check(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank_comments_and_literals(f.read())
    problems = []
    for m in TASK.finditer(text):
        end = skip_template_args(text, m.end())
        before = text[: m.start()].rstrip()
        params_open = -1
        if before.endswith("->"):
            # A lambda: [..](params) specifiers -> QCoro::Task<...>
            close = before.rfind(")")
            if close >= 0 and re.fullmatch(r"[\s\w]*", before[close + 1 : -2]):
                params_open = matching_paren(text, close, -1)
        else:
            # A function: QCoro::Task<...> Name::name(params)
            fn = re.match(r"\s*(?:[\w:~]+|operator\s*[^\s(]+)\s*\(", text[end:])
            if fn and not re.match(r"\s*(?:co_return|return|co_await)\b", text[end:]):
                params_open = end + fn.end() - 1
        if params_open < 0:
            continue
        params_close = matching_paren(text, params_open, 1)
        if params_close < 0 or not is_coroutine_body(text, max(params_close, end)):
            continue
        for param in reference_params(text[params_open + 1 : params_close]):
            line = text.count("\n", 0, params_open) + 1
            problems.append(f"{path}:{line}: coroutine parameter by reference: '{param}' (take it by value)")
    return problems


def main(paths):
    problems = [p for path in paths for p in check(path)]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
