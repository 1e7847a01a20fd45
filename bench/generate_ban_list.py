#!/usr/bin/env python3
"""Writes a realistic source ban list of N records for the benchmarks.

Usage: generate_ban_list.py RECORD_COUNT OUTPUT_PATH

The output is the same for the same count: the random source has a fixed seed.
Records mix the shapes an operator's list holds: plain and all-digit user names,
quoted names, UUIDs, lists of IPv4 and IPv6 addresses in block and flow style,
reasons with quotes, escapes, non-ASCII text and block scalars, and fields the
conversion ignores. Every record value is a mapping, so a run converts them all.
"""

import random
import sys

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


def user_name(rng, index):
    kind = rng.random()
    if kind < 0.08:
        # All digits: the reader takes these for integers. The index keeps them unique.
        return str(rng.randint(1, 9)) + str(index).zfill(7)
    if kind < 0.09:
        return "0" + str(index).zfill(7)  # leading zeros: the number drops them
    if kind < 0.12:
        return "'" + str(index).zfill(6) + "'"  # digits in quotes stay a text
    name = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 3)))
    if rng.random() < 0.3:
        name = name.capitalize()
    if rng.random() < 0.4:
        name += "_" if rng.random() < 0.5 else ""
        name += str(rng.randint(0, 999))
    return f"{name}_{index:x}"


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


def ip_list(rng, indent):
    count = rng.choices([0, 1, 2, 3, 5], weights=[5, 50, 25, 15, 5])[0]
    ips = [ipv6(rng) if rng.random() < 0.2 else ipv4(rng) for _ in range(count)]
    if count == 0:
        return " []\n"
    if rng.random() < 0.2:
        return " [" + ", ".join(ips) + "]\n"
    return "\n" + "".join(f"{indent}- {ip}\n" for ip in ips)


def reason(rng, indent):
    kind = rng.random()
    words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
    if kind < 0.45:
        return " " + words.capitalize() + "\n"
    if kind < 0.60:
        text = f'Said "{rng.choice(WORDS)}" again'
        return " '" + text.replace("'", "''") + " and didn''t stop'\n"
    if kind < 0.72:
        return f' "Repeated {rng.choice(WORDS)}:\\n\\"{rng.choice(STAFF)}\\" warned\\tthem"\n'
    if kind < 0.84:
        return " " + rng.choice(NON_ASCII) + "\n"
    if kind < 0.92:
        lines = [words.capitalize() + ".", "Evidence: screenshot #" + str(rng.randint(1, 9999)),
                 "Appeal: denied"]
        return " |\n" + "".join(f"{indent}  {line}\n" for line in lines)
    lines = [words + " over", "several days,", "see ticket " + str(rng.randint(100, 99999))]
    return " >\n" + "".join(f"{indent}  {line}\n" for line in lines)


def record(rng, index):
    out = [user_name(rng, index) + ":\n"]
    indent = "  "
    fields = []
    if rng.random() < 0.85:
        fields.append(f"{indent}uuid: {uuid(rng)}\n")
    if rng.random() < 0.9:
        fields.append(f"{indent}ips:" + ip_list(rng, indent))
    if rng.random() < 0.8:
        fields.append(f"{indent}reason:" + reason(rng, indent))
    if rng.random() < 0.5:
        fields.append(f"{indent}by: {rng.choice(STAFF)}\n")
    if rng.random() < 0.4:
        fields.append(f"{indent}time: 2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d} "
                      f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:00\n")
    if rng.random() < 0.1:
        fields.append(f"{indent}expires: ~\n")
    if rng.random() < 0.1:
        fields.append(f"{indent}strikes: {rng.randint(1, 9)}\n")
    rng.shuffle(fields)
    if not fields:
        return out[0].rstrip("\n") + " {}\n"
    out.extend(fields)
    return "".join(out)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: generate_ban_list.py RECORD_COUNT OUTPUT_PATH")
    count = int(sys.argv[1])
    rng = random.Random(SEED)
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
        out.write("# Indefinite bans\n")
        for index in range(count):
            out.write(record(rng, index))


if __name__ == "__main__":
    main()
