#!/usr/bin/env python3
"""Writes a source ban list of COUNT records, in one of several shapes, for the benchmarks.

The output is the same for the same seed, shape and count. The default shape,
block, is the list the project's figures and instruction ceilings are taken
on: records mix the shapes an operator's list holds, plain and all-digit user
names, quoted names, UUIDs, lists of IPv4 and IPv6 addresses in block and flow
style, reasons with quotes, escapes, non-ASCII text and block scalars, and
fields the conversion ignores. The other shapes stress one way of writing a
list each. All but short hold the block list's records: json, flow-ips and
quoted-names write them otherwise, long-reasons and integer-names change
their reasons or their names. In every shape every record value is a mapping
and the names are unique, so a run converts them all; json and quoted-names,
where every digit name is a text, take at most 10,000,000 records.
"""

import argparse
import json
import random
import sys
import textwrap
from dataclasses import dataclass, replace

SEED = 20261215

SYLLABLES = ["ka", "ro", "mi", "zed", "lu", "var", "to", "shi", "en", "qua", "bel", "dor",
             "ix", "ny", "pho", "gra", "te", "sol", "ur", "wen"]
WORDS = ["spam", "griefing", "cheating", "fly hacks", "x-ray", "abuse", "advertising",
         "harassment", "ban evasion", "duping", "autoclicker", "toxic chat", "alt account",
         "exploiting", "impersonation", "scam", "offensive build", "chargeback"]
NON_ASCII = ["Beleidigung im Chat – wiederholt", "tricherie répétée, élève averti",
             "читы на полёт", "荒らし行為 (スパム)", "spam 🚫 links", "engaño — cuenta alternativa",
             "διαφήμιση", "hile kullanımı, ışınlanma"]
STAFF = ["console", "Admin_Ray", "mod-kiwi", "helper7", "Ostrich"]


@dataclass
class Name:
    """A record's name: its text, and how a block list writes it."""
    text: str
    spelling: str


@dataclass
class Text:
    """A text value and its style: plain, single or double (one line, which a
    double-quoted text may break with escapes), or literal or folded (the
    lines of a block scalar)."""
    style: str
    lines: list

    def value(self):
        if self.style == "literal":
            return "\n".join(self.lines) + "\n"
        if self.style == "folded":
            return " ".join(self.lines) + "\n"
        return self.lines[0]


@dataclass
class IpList:
    ips: list
    flow: bool


@dataclass
class Record:
    """A name and its fields, (name, value) pairs in the order written; a value
    is a Text, an IpList, an int, or None for an empty one."""
    name: Name
    fields: list


def user_name(rng, index):
    kind = rng.random()
    if kind < 0.08:
        # All digits: the reader takes these for integers. The index keeps them unique.
        digits = str(rng.randint(1, 9)) + str(index).zfill(7)
        return Name(digits, digits)
    if kind < 0.09:
        digits = "0" + str(index).zfill(7)  # leading zeros: the number drops them
        return Name(digits, digits)
    if kind < 0.12:
        digits = str(index).zfill(6)
        return Name(digits, "'" + digits + "'")  # digits in quotes stay a text
    name = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 3)))
    if rng.random() < 0.3:
        name = name.capitalize()
    if rng.random() < 0.4:
        name += "_" if rng.random() < 0.5 else ""
        name += str(rng.randint(0, 999))
    name = f"{name}_{index:x}"
    return Name(name, name)


def uuid(rng):
    h = "%032x" % rng.getrandbits(128)
    return f"{h[0:8]}-{h[8:12]}-4{h[13:16]}-{'89ab'[rng.randint(0, 3)]}{h[17:20]}-{h[20:32]}"


def ipv4(rng):
    return ".".join(str(rng.randint(1, 254)) for _ in range(4))


def ipv6(rng):
    groups = ["%x" % rng.getrandbits(16) for _ in range(8)]
    if rng.random() < 0.5:
        return "2001:db8:" + ":".join(groups[2:6]) + "::" + groups[7]
    return ":".join(groups)


def ip_list(rng):
    count = rng.choices([0, 1, 2, 3, 5], weights=[5, 50, 25, 15, 5])[0]
    ips = [ipv6(rng) if rng.random() < 0.2 else ipv4(rng) for _ in range(count)]
    return IpList(ips, count != 0 and rng.random() < 0.2)


def reason(rng):
    kind = rng.random()
    words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
    if kind < 0.45:
        return Text("plain", [words.capitalize()])
    if kind < 0.60:
        return Text("single", [f'Said "{rng.choice(WORDS)}" again and didn\'t stop'])
    if kind < 0.72:
        return Text("double", [f'Repeated {rng.choice(WORDS)}:\n"{rng.choice(STAFF)}" warned\tthem'])
    if kind < 0.84:
        return Text("plain", [rng.choice(NON_ASCII)])
    if kind < 0.92:
        return Text("literal", [words.capitalize() + ".",
                                "Evidence: screenshot #" + str(rng.randint(1, 9999)),
                                "Appeal: denied"])
    return Text("folded", [words + " over", "several days,",
                           "see ticket " + str(rng.randint(100, 99999))])


def default_record(rng, index):
    name = user_name(rng, index)
    fields = []
    if rng.random() < 0.85:
        fields.append(("uuid", Text("plain", [uuid(rng)])))
    if rng.random() < 0.9:
        fields.append(("ips", ip_list(rng)))
    if rng.random() < 0.8:
        fields.append(("reason", reason(rng)))
    if rng.random() < 0.5:
        fields.append(("by", Text("plain", [rng.choice(STAFF)])))
    if rng.random() < 0.4:
        fields.append(("time", Text("plain", [
            f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d} "
            f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:00"])))
    if rng.random() < 0.1:
        fields.append(("expires", None))
    if rng.random() < 0.1:
        fields.append(("strikes", rng.randint(1, 9)))
    rng.shuffle(fields)
    return Record(name, fields)


def short_record(rng, index):
    """A name and one or two of the converted fields, drawn again until the
    record takes 60 to 100 bytes as written."""
    while True:
        name = user_name(rng, index)
        fields = []
        for field in rng.choice([["uuid"], ["uuid", "reason"], ["uuid", "ips"], ["ips", "reason"],
                                 ["reason", "ips"], ["reason", "uuid"]]):
            if field == "uuid":
                fields.append(("uuid", Text("plain", [uuid(rng)])))
            elif field == "ips":
                fields.append(("ips", IpList([ipv4(rng) for _ in range(rng.randint(1, 2))],
                                             rng.random() < 0.5)))
            elif rng.random() < 0.8:
                words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 3)))
                fields.append(("reason", Text("plain", [words.capitalize()])))
            else:
                fields.append(("reason", Text("plain", [rng.choice(NON_ASCII)])))
        record = Record(name, fields)
        if 60 <= len(block_record(record).encode()) <= 100:
            return record


def long_reason(rng):
    """A literal block of about 1 KB: lines of up to 72 bytes, a paragraph
    broken by an empty line now and then."""
    target = rng.randint(900, 1100)
    lines, line, size = [], "", 0
    while size + len(line) < target:
        kind = rng.random()
        if kind < 0.1:
            piece = rng.choice(NON_ASCII) + "."
        elif kind < 0.2:
            piece = f"Evidence: screenshot #{rng.randint(1, 9999)}, reported by {rng.choice(STAFF)}."
        else:
            piece = " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 5))).capitalize() + "."
        if line and len(line) + 1 + len(piece) > 72:
            lines.append(line)
            size += len(line) + 5
            line = ""
            if rng.random() < 0.15:
                lines.append("")
                size += 1
        line = f"{line} {piece}" if line else piece
    lines.append(line)
    return Text("literal", lines)


def integer_name(rng, index):
    """Unique by value: the index times a thousand and a random remainder."""
    digits = str(index * 1000 + rng.randint(1, 999))
    spelling = "0" + digits if rng.random() < 0.05 else digits  # the number drops the zero
    return Name(digits, spelling)


def quoted_name(rng, name):
    if rng.random() < 0.5:
        return Name(name.text, "'" + name.text.replace("'", "''") + "'")
    return Name(name.text, json.dumps(name.text, ensure_ascii=False))


def block_value(value, indent, flow_ips):
    """The value of a field in a block mapping, from the byte after its colon."""
    if value is None:
        return " ~\n"
    if isinstance(value, int):
        return f" {value}\n"
    if isinstance(value, IpList):
        if not value.ips:
            return " []\n"
        if value.flow or flow_ips:
            return " [" + ", ".join(value.ips) + "]\n"
        return "\n" + "".join(f"{indent}- {ip}\n" for ip in value.ips)
    if value.style == "single":
        return " '" + value.lines[0].replace("'", "''") + "'\n"
    if value.style == "double":
        return " " + json.dumps(value.lines[0], ensure_ascii=False) + "\n"
    if value.style in ("literal", "folded"):
        mark = "|" if value.style == "literal" else ">"
        return f" {mark}\n" + "".join(f"{indent}  {line}\n" if line else "\n"
                                      for line in value.lines)
    return " " + value.lines[0] + "\n"


def block_record(record, flow_ips=False):
    if not record.fields:
        return record.name.spelling + ": {}\n"
    indent = "  "
    return record.name.spelling + ":\n" + "".join(
        f"{indent}{key}:" + block_value(value, indent, flow_ips) for key, value in record.fields)


def json_value(value):
    if value is None:
        return "null"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, IpList):
        return "[" + ", ".join(json.dumps(ip) for ip in value.ips) + "]"
    return json.dumps(value.value(), ensure_ascii=False)


def json_record(record):
    fields = ", ".join(f"{json.dumps(key)}: {json_value(value)}" for key, value in record.fields)
    return json.dumps(record.name.text, ensure_ascii=False) + ": {" + fields + "}\n"


# The shapes: each writes record INDEX from the records' random source, RNG,
# and the variations', VARIATION, which leaves the records' draws as the block
# list's. Its docstring is its description in --help.
def block(rng, variation, index):
    """the default: block style, the mix of names, styles and fields above"""
    return block_record(default_record(rng, index))


def json_style(rng, variation, index):
    """the block records, one flow mapping per record line, JSON style: every name and
    text double-quoted, ips a flow list, an empty field null"""
    return json_record(default_record(rng, index))


def flow_ips(rng, variation, index):
    """the block records with every ips list in flow style"""
    return block_record(default_record(rng, index), flow_ips=True)


def short(rng, variation, index):
    """short records of 60 to 100 bytes: a name and one or two of uuid, ips and
    reason, all plain"""
    return block_record(short_record(rng, index))


def long_reasons(rng, variation, index):
    """the block records with every reason a literal block of about 1,000 bytes"""
    record = default_record(rng, index)
    return block_record(replace(record, fields=[
        (key, long_reason(variation) if key == "reason" else value) for key, value in record.fields]))


def integer_names(rng, variation, index):
    """the block records, every name an integer (one in twenty with a leading zero)"""
    return block_record(replace(default_record(rng, index), name=integer_name(variation, index)))


def quoted_names(rng, variation, index):
    """the block records, every name in single or double quotes"""
    record = default_record(rng, index)
    return block_record(replace(record, name=quoted_name(variation, record.name)))


SHAPES = {"block": block, "json": json_style, "flow-ips": flow_ips, "short": short,
          "long-reasons": long_reasons, "integer-names": integer_names,
          "quoted-names": quoted_names}
# The names that quote every digit name as a text would meet themselves past
# ten million records: an index of eight digits in quotes spells a digit name's text.
ALL_TEXT_NAMES = {"json", "quoted-names"}
MAX_ALL_TEXT_COUNT = 10_000_000


def arguments():
    parser = argparse.ArgumentParser(
        usage="%(prog)s [--shape NAME] [--seed SEED] COUNT PATH\n       %(prog)s --list-shapes",
        description=__doc__,
        epilog="shapes:\n" + "\n".join(
            textwrap.fill(" ".join(shape.__doc__.split()), 79, initial_indent=f"  {name:15}",
                          subsequent_indent=" " * 17) for name, shape in SHAPES.items()),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list-shapes", action="store_true", help="print the shapes' names and end")
    parser.add_argument("--shape", choices=SHAPES, default="block", metavar="NAME",
                        help="the list's shape (default block)")
    parser.add_argument("--seed", type=int, default=SEED, help=f"the random seed (default {SEED})")
    parser.add_argument("count", type=int, nargs="?", metavar="COUNT", help="records")
    parser.add_argument("path", nargs="?", metavar="PATH", help="the list to write")
    args = parser.parse_args()
    if args.list_shapes:
        print("\n".join(SHAPES))
        sys.exit(0)
    if args.count is None or args.path is None or args.count < 0:
        parser.error("give a COUNT of records and a PATH")
    if args.shape in ALL_TEXT_NAMES and args.count > MAX_ALL_TEXT_COUNT:
        parser.error(f"{args.shape} writes unique names for at most {MAX_ALL_TEXT_COUNT} records")
    return args


def main():
    args = arguments()
    record = SHAPES[args.shape]
    rng = random.Random(args.seed)
    variation = random.Random(f"{args.seed} variation")
    with open(args.path, "w", encoding="utf-8", newline="\n") as out:
        out.write("# Indefinite bans\n")
        for index in range(args.count):
            out.write(record(rng, variation, index))


if __name__ == "__main__":
    main()
