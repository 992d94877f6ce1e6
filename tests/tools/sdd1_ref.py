#!/usr/bin/env python3
"""Reference decoder of the SDD-1 compressed format, for the tests only.

Usage: sdd1_ref.py IMAGE REQUESTS OUT
  IMAGE     the bytes the streams are read from (offset 0 = address 0)
  REQUESTS  one request a line: "<offset hex> <size decimal>" (size 0 means 65536)
  OUT       receives the decoded bytes of every request, one after the other

Bytes beyond the end of IMAGE read as 0.
"""
import sys

# state: (code number, next state after an MPS run end, next after an LPS)
EVOLUTION = [
    (0, 25, 25), (0, 2, 1), (0, 3, 1), (0, 4, 2), (0, 5, 3), (1, 6, 4), (1, 7, 5), (1, 8, 6),
    (1, 9, 7), (2, 10, 8), (2, 11, 9), (2, 12, 10), (2, 13, 11), (3, 14, 12), (3, 15, 13),
    (3, 16, 14), (3, 17, 15), (4, 18, 16), (4, 19, 17), (5, 20, 18), (5, 21, 19), (6, 22, 20),
    (6, 23, 21), (7, 24, 22), (7, 24, 23), (0, 26, 1), (1, 27, 2), (2, 28, 4), (3, 29, 8),
    (4, 30, 12), (5, 31, 16), (6, 32, 18), (7, 24, 22),
]


def run_count_table():
    table = [0, 0]
    for i in range(2, 256):
        k = i.bit_length() - 1
        low = i & ((1 << k) - 1)
        rev = int(format(low, "0%db" % k)[::-1], 2) if k else 0
        table.append(((1 << k) - 1) ^ rev)
    return table


RUN_COUNT = run_count_table()


class Decoder:
    def __init__(self, image, start):
        self.image = image
        self.addr = start
        header = self.byte(start)
        self.kind_plane = header & 0xC0
        self.kind_ctx = header & 0x30
        self.pos = 4
        self.mps_count = [0] * 8
        self.lps = [0] * 8
        self.state = [0] * 32
        self.mps = [0] * 32
        self.prev = [0] * 8
        self.bitnum = 0
        self.plane = {0x00: 1, 0x40: 7, 0x80: 3, 0xC0: 0}[self.kind_plane]

    def byte(self, a):
        a &= 0xFFFFFF
        return self.image[a] if a < len(self.image) else 0

    def codeword(self, n):
        s = self.pos
        word = (self.byte(self.addr) << s) & 0xFF
        pos = s + 1
        if word & 0x80:
            word |= self.byte(self.addr + 1) >> (9 - pos)
            pos += n
        if pos >= 8:
            self.addr = (self.addr + 1) & 0xFFFFFF
            pos &= 7
        self.pos = pos
        return word

    def generator(self, n):
        if self.mps_count[n] == 0 and self.lps[n] == 0:
            word = self.codeword(n)
            if word & 0x80:
                self.lps[n] = 1
                self.mps_count[n] = RUN_COUNT[word >> (7 - n)]
            else:
                self.lps[n] = 0
                self.mps_count[n] = 1 << n
        if self.mps_count[n]:
            self.mps_count[n] -= 1
            bit = 0
        else:
            self.lps[n] = 0
            bit = 1
        return bit, self.mps_count[n] == 0 and self.lps[n] == 0

    def estimate(self, c):
        st = self.state[c]
        mps = self.mps[c]
        code, on_mps, on_lps = EVOLUTION[st]
        bit, ended = self.generator(code)
        if ended:
            if bit:
                if st < 2:
                    self.mps[c] ^= 1
                self.state[c] = on_lps
            else:
                self.state[c] = on_mps
        return mps ^ bit

    def next_bit(self):
        t = self.kind_plane
        if t == 0xC0:
            self.plane = self.bitnum & 7
        else:
            self.plane ^= 1
            if (self.bitnum & 0x7F) == 0:
                if t == 0x40:
                    self.plane = (self.plane + 2) & 7
                elif t == 0x80:
                    self.plane ^= 2
        p = self.prev[self.plane]
        k = self.kind_ctx
        if k == 0x00:
            low = ((p >> 5) & 14) | (p & 1)
        elif k == 0x10:
            low = ((p >> 5) & 12) | (p & 1)
        elif k == 0x20:
            low = ((p >> 5) & 6) | (p & 1)
        else:
            low = ((p >> 5) & 12) | (p & 3)
        bit = self.estimate((self.plane & 1) * 16 + low)
        self.prev[self.plane] = ((p << 1) | bit) & 0xFFFF
        self.bitnum = (self.bitnum + 1) & 0xFFFF
        return bit

    def decode(self, n):
        out = bytearray()
        while len(out) < n:
            if self.kind_plane == 0xC0:
                v = 0
                for i in range(8):
                    v |= self.next_bit() << i
                out.append(v)
            else:
                a = b = 0
                for i in range(7, -1, -1):
                    a |= self.next_bit() << i
                    b |= self.next_bit() << i
                out.append(a)
                out.append(b)
        return bytes(out[:n])


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        image = f.read()
    out = bytearray()
    with open(argv[2]) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            start, size = int(parts[0], 16), int(parts[1])
            out += Decoder(image, start).decode(size or 65536)
    with open(argv[3], "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
