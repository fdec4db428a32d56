#!/usr/bin/env python3
"""Writes the seed corpora and dictionaries of the fuzz targets from the project's own samples.

Usage: make_corpus.py SOURCE_DIR OUT_DIR
Makes OUT_DIR/<target>/seed-* and OUT_DIR/<target>.dict for plugmain, profile and bank_tools:
- plugmain: each scenario (tests/scenarios/cases/*.scn) as score book, bank and its messages;
- profile: each case of the profile differential test (tests/profile_diff/cases/*.txt) as its first
  file and its writes;
- bank_tools: the sample bank source as INI, and as CSV and TSV tables, with each selection choice.
The dictionaries hold the fixed texts of store/fixed_texts.cpp (GBK for the plugin and the profile
engine, UTF-8 for the bank sources), the separators of the inputs and the byte-order marks.
The input layouts are the ones fuzz/fuzz_support.h describes. Only the standard library is used.
"""
import os
import re
import sys

PART, FIELD = b"\x1e", b"\x1f"


def unescape(text):
    """The escapes the test input files share (\\r \\n \\t \\\\ \\xNN, \\" in quotes); other text GBK."""
    out, i = bytearray(), 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x" and re.match(r"[0-9A-Fa-f]{2}", text[i + 2:i + 4]):
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            out += {"r": b"\r", "n": b"\n", "t": b"\t", "\\": b"\\", '"': b'"'}.get(n, n.encode("gbk", "replace"))
            i += 2
            continue
        out += c.encode("gbk", "replace")
        i += 1
    return bytes(out)


def quoted(line):
    """The double-quoted words of a line, unescaped."""
    return [unescape(m) for m in re.findall(r'"((?:[^"\\]|\\.)*)"', line)]


def scenario_seeds(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    files = {"bank": None, "score": None}
    messages = []
    i = 0
    while i < len(lines):
        line = lines[i]
        block = re.match(r"write (bank|score):\s*$", line)
        if block:
            body = []
            i += 1
            while i < len(lines) and lines[i].strip() != "end":
                body.append(unescape(lines[i][2:]) + b"\r\n")
                i += 1
            if files[block.group(1)] is None:
                files[block.group(1)] = b"".join(body)
        elif line.startswith(">"):
            head, _, message = line[1:].partition("|")
            words = head.split()
            fields = [b"" if w in ('""', "~") else unescape(w) for w in words[:3]]
            messages.append(FIELD.join(fields + [unescape(message[1:] if message.startswith(" ") else message)]))
        i += 1
    if not messages:
        return []
    seeds = []
    for start in range(0, len(messages), 12):  # the target reads at most 12 messages
        parts = [files["score"] or b"", files["bank"] or b""] + messages[start:start + 12]
        seeds.append(PART.join(parts))
    return seeds


def profile_seeds(path):
    seeds, current = [], None
    for line in open(path, encoding="utf-8"):
        if line.startswith("case "):
            if current and len(current) > 1:
                seeds.append(PART.join(current))
            current = [b""]
        elif current is not None and line.startswith("file ") and len(current) == 1:
            words = quoted(line)
            if words:
                current[0] = words[-1]
        elif current is not None and line.startswith("write "):
            words = quoted(line)
            if len(words) >= 3:
                current.append(FIELD.join(words[-3:]))
    if current and len(current) > 1:
        seeds.append(PART.join(current))
    return seeds


def bank_seeds(source_dir):
    sample = open(os.path.join(source_dir, "samples", "bank.utf8.ini"), "rb").read()
    rows, category, title, kind = [], None, "", ""
    for line in sample.decode("utf-8").splitlines():
        line = line.strip()
        header = re.match(r"\[问题内容(\d+)\]", line)
        if header:
            category, title, kind = header.group(1), "", ""
        elif category and "=" in line:
            key, _, value = line.partition("=")
            if key == "标题":
                title = value
            elif key == "题目类型":
                kind = value
            elif key.isdigit() and "|" in value:
                question, _, answer = value.partition("|")
                rows.append([category, title, kind, question, answer])
                title = kind = ""
    def table(delimiter):
        def cell(text):
            if delimiter in text or '"' in text:
                return '"' + text.replace('"', '""') + '"'
            return text
        head = delimiter.join(["category", "title", "kind", "question", "answer"])
        return "\n".join([head] + [delimiter.join(cell(c) for c in r) for r in rows]).encode("utf-8") + b"\n"
    sources = [sample, table(","), table("\t")]
    seeds = []
    for form, source in enumerate(sources):
        for selection in range(3):  # none, "1", "2" (see the target)
            choice = form + 3 * [0, 2, 3][selection]
            seeds.append(bytes([choice]) + source)
    return seeds


def fixed_texts(source_dir):
    text = open(os.path.join(source_dir, "store", "fixed_texts.cpp"), encoding="utf-8").read()
    words = set()
    for literal in re.findall(r'"((?:[^"\\]|\\.)*)"', text):
        for piece in re.split(r"\\r\\n|\\\\", literal):
            if piece and len(piece) < 24:
                words.add(piece)
    return sorted(words)


def write_dict(path, entries):
    with open(path, "w", encoding="ascii") as out:
        for data in entries:
            out.write('"' + "".join("\\x%02X" % b for b in data) + '"\n')


def main():
    source_dir, out_dir = sys.argv[1], sys.argv[2]
    corpora = {
        "plugmain": [s for f in sorted(os.listdir(os.path.join(source_dir, "tests/scenarios/cases")))
                     if f.endswith(".scn")
                     for s in scenario_seeds(os.path.join(source_dir, "tests/scenarios/cases", f))],
        "profile": [s for f in sorted(os.listdir(os.path.join(source_dir, "tests/profile_diff/cases")))
                    if f.endswith(".txt")
                    for s in profile_seeds(os.path.join(source_dir, "tests/profile_diff/cases", f))],
        "bank_tools": bank_seeds(source_dir),
    }
    for name, seeds in corpora.items():
        folder = os.path.join(out_dir, name)
        os.makedirs(folder, exist_ok=True)
        for n, seed in enumerate(seeds):
            with open(os.path.join(folder, "seed-%03d" % n), "wb") as out:
                out.write(seed)
    words = fixed_texts(source_dir)
    common = [PART, FIELD, b"\xef\xbb\xbf", b"\xff\xfe", b"\xfe\xff", b"\r\n", b"[", b"]", b"=", b"|",
              b'"', b"'", b";", b"\x00", b"\x1a", b" "]
    gbk = [w.encode("gbk") for w in words]
    write_dict(os.path.join(out_dir, "plugmain.dict"), common + gbk + [b"2", b"3", b"10001", b"111"])
    write_dict(os.path.join(out_dir, "profile.dict"), common + gbk)
    write_dict(os.path.join(out_dir, "bank_tools.dict"),
               common + [w.encode("utf-8") for w in words] + [b",", b"\t", b'""'])
    print(", ".join("%s: %d seeds" % (n, len(s)) for n, s in corpora.items()))


if __name__ == "__main__":
    main()
