#!/usr/bin/env python3
"""Lists the members of the hook structs that no program source sets.

The logic modules reach their windows through hook structs: structs whose
name ends in Hooks, Ui, Links, Callees, Setters or Calls and which hold
function pointers (or std::function objects), each null until the program
sets it. A member that only the tests set does nothing for a user, so every
such member must be set somewhere outside the tests: by an assignment
(`x.member = ...`, `x->member = ...`), a designated initializer
(`.member = ...`) or a positional initializer of an object of the struct
(`Struct name = {a, b, ...}`, non-null in the member's place).

A member that is a deliberate seam for tests carries its real default (in
the struct, or the logic's own path where it is null) and says so in a
comment on its line or in the comment lines right above it, starting with
"seam:" (e.g. `// seam: the tests replace the delay`); it is not listed.

    hook-members-check.py SOURCE_ROOT
Prints each unset member as `file:line: Struct::member` and exits 1 when
there is any, 0 otherwise.
"""
import os
import re
import sys

HOOK_STRUCT = re.compile(r'\bstruct\s+(\w+(?:Hooks|Ui|Links|Callees|Setters|Calls))\s*\{')
FUNCTION_POINTER = re.compile(r'\(\s*\*\s*(\w+)\s*\)\s*\(')
FUNCTION_OBJECT = re.compile(r'std::function\s*<.*>\s+(\w+)\s*(?:=|;|\{)')
SEAM = re.compile(r'//\s*seam:')
# Folders whose sources are not the programs'.
NOT_PROGRAM = {'tests', 'fuzz', 'bench', '.git'}
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


def program_sources(root):
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in NOT_PROGRAM and not d.startswith('build'))
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES) and not name.endswith(('_tests.cpp', '_test.cpp')):
                yield os.path.join(folder, name)


def strip_comments(text):
    """The text with comments and string literals blanked, newlines kept."""
    def blank(m):
        return re.sub(r'[^\n]', ' ', m.group(0))
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', blank, text, flags=re.S)


def matching_brace(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] in '{':
            depth += 1
        elif text[i] == '}':
            depth -= 1
            if depth == 0:
                return i
    return len(text)


def split_top_level(text, separator):
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in '([{<':
            depth += 1
        elif c in ')]}>':
            depth -= 1
        elif c == separator and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return parts


class Member:
    def __init__(self, struct, name, path, line, function, seam):
        self.struct, self.name, self.path, self.line = struct, name, path, line
        self.function, self.seam = function, seam


def struct_members(struct, body, body_offset, raw, code, path):
    """The data members of a struct body in order (functions flagged)."""
    members = []
    for declaration in split_top_level(body, ';'):
        text = declaration.strip()
        if not text or text.startswith(('using ', 'typedef ', 'static ', 'friend ', 'enum ', 'struct ')):
            continue
        offset = body_offset + body.find(declaration) + (len(declaration) - len(declaration.lstrip()))
        pointer = FUNCTION_POINTER.search(text) or FUNCTION_OBJECT.search(text)
        if pointer:
            names, function = [pointer.group(1)], True
        elif '(' in text.split('=')[0]:
            continue  # a member function
        else:
            names = []
            for part in split_top_level(text.split('{')[0], ','):
                m = re.search(r'(\w+)\s*(?:\[[^\]]*\]\s*)*(?:=.*)?$', part.strip(), re.S)
                if m:
                    names.append(m.group(1))
            function = False
        end = offset + len(text)
        first_line = raw.count('\n', 0, offset) + 1
        last_line = raw.count('\n', 0, end) + 1
        lines = raw.split('\n')
        # The member's own lines and the comment lines right above it.
        top = first_line - 1
        while top > 0 and lines[top - 1].strip().startswith('//'):
            top -= 1
        around = '\n'.join(lines[top:last_line])
        for name in names:
            members.append(Member(struct, name, path, first_line, function, bool(SEAM.search(around))))
    return members


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '.'
    raw_texts, codes = {}, {}
    for path in program_sources(root):
        with open(path, encoding='utf-8', errors='replace') as f:
            raw_texts[path] = f.read()
        codes[path] = strip_comments(raw_texts[path])

    structs = {}
    for path, code in codes.items():
        for m in HOOK_STRUCT.finditer(code):
            close = matching_brace(code, m.end() - 1)
            members = struct_members(m.group(1), code[m.end():close], m.end(), raw_texts[path], code, path)
            if any(x.function for x in members):
                structs.setdefault(m.group(1), members)

    every_code = '\n'.join(codes.values())
    # One pass each over all the code; the scans below look names up.
    struct_names = '|'.join(sorted(structs))
    objects = {name: set() for name in structs}
    setters = {name: set() for name in structs}
    for m in re.finditer(r'\b(' + struct_names + r')\b\s*(?:[&*]\s*)?(\w+)\s*(?=[;=,)\[{])', every_code):
        objects[m.group(1)].add(m.group(2))
    for m in re.finditer(r'(\w+)\s*\(\s*(?:const\s+)?(' + struct_names + r')\s*&', every_code):
        setters[m.group(2)].add(m.group(1))
    # auto references bound to an object of the struct.
    for m in re.finditer(r'\bauto\s*[&*]\s*(\w+)\s*=\s*&?\s*(\w+)\s*;', every_code):
        for name in structs:
            if m.group(2) in objects[name]:
                objects[name].add(m.group(1))
    assignments = set(re.findall(r'(\w+)\s*(?:\.|->)\s*(\w+)\s*=(?!=)', every_code))
    designated = set(re.findall(r'[{,]\s*\.(\w+)\s*=(?!=)', every_code))

    # Positional initializers: a definition (`Struct x = {...}`,
    # `Struct x{...}`), an assignment (`x = {...}`) or a call of a function
    # that takes the struct whole (`setHooks({...})`).
    set_members = set()
    for m in re.finditer(r'\b(\w+)(?:\s+\w+\s*=?|\s*=|\s*(\())\s*\{', every_code):
        word, call = m.group(1), m.group(2)
        for name, members in structs.items():
            if not (word == name if not call and re.match(r'\w+\s+\w', m.group(0)) else
                    word in (setters[name] if call else objects[name])):
                continue
            close = matching_brace(every_code, m.end() - 1)
            values = split_top_level(every_code[m.end():close], ',')
            if any(v.strip().startswith('.') for v in values):
                continue  # designated: found below
            for member, value in zip(members, values):
                if value.strip() not in ('', 'nullptr', 'NULL', '0', '{}'):
                    set_members.add((name, member.name))

    unset = []
    for name, members in sorted(structs.items()):
        for member in members:
            if not member.function or member.seam or (name, member.name) in set_members:
                continue
            if any((o, member.name) in assignments for o in objects[name]) or member.name in designated:
                continue
            unset.append(member)

    for member in unset:
        print(f'{os.path.relpath(member.path, root)}:{member.line}: {member.struct}::{member.name} '
              'is set by no program source')
    if unset:
        print(f'{len(unset)} hook member(s) unset: set each where its window is built, or give a '
              'deliberate test seam its real default and mark it "// seam: ..."')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
