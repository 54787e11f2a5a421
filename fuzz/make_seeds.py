#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets whose formats are easiest made
here: ZUV880 frames (tarnic_frame), scripted answer runs of the packet link
(core_link) and page-header rings (record_walk).

Run from the source tree: python3 fuzz/make_seeds.py. The datafile seeds are
files the data-file writer itself wrote (the .zuv writer tests' outputs).
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


# --- ZUV880 frames -------------------------------------------------------

def crc16_ccitt_false(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def frame(seq, cmd, payload=b"", status=0):
    b = struct.pack("<BHHh", seq, len(payload), cmd, status) + bytes(payload)
    return b + struct.pack(">H", crc16_ccitt_false(b))


def pstr(s):
    s = s.encode()
    return bytes([len(s)]) + s


def fixed(s, n):
    return s.encode().ljust(n, b"\0")


def channels(cs):
    return (b"".join(pstr(c[0]) for c in cs) + b"".join(pstr(c[1]) for c in cs) +
            b"".join(pstr(c[2]) for c in cs) + bytes(c[3] for c in cs))


RSP = 0x8000
CLIMATE = [("T", "Temperature", "°C", 0x0A), ("RH", "Humidity", "%", 0x09), ("p", "Pressure", "hPa", 0x09)]
LIGHT = [("E", "Illuminance", "lx", 0x08)]
HASH = bytes([1, 2, 3, 4])


def info(length):
    p = (struct.pack("<HHHI", 1, 880, 3, 123456) + fixed("LAB", 16) + struct.pack("<HHH", 1, 4, 2) +
         fixed("v1.4.2-g1a2b3c4", 32) + struct.pack("<HI", 1, 8 << 20) + struct.pack("<IIQI", 0, 0, 0, 4 << 20))
    return p[:length]


def frame_seeds():
    sensor_list = bytes([1]) + struct.pack("<HB", 1, 1) + pstr("Climate")
    sensor_info = (struct.pack("<BIBB", 1, 1, 0, len(CLIMATE)) + pstr("Climate") + pstr("sht4x") +
                   channels(CLIMATE) + pstr("internal climate sensor"))
    values = struct.pack("<H", 3)
    for serial, h, ch, v in [(0, b"\0" * 4, 0, 21.5), (0, b"\0" * 4, 1, 45.25), (1234, HASH, 0, 1e6)]:
        values += struct.pack("<QI", 36000, serial) + h + struct.pack("<Bf", ch, v)
    vamo_list = bytes([1, 0]) + struct.pack("<I", 1234) + HASH + struct.pack("<H", 17) + pstr("Light")
    vamo_info = (bytes([0]) + struct.pack("<I", 1234) + HASH + struct.pack("<IQHHH", 1, 36000, 17, 3, 2) +
                 bytes([len(LIGHT)]) + pstr("Light") + channels(LIGHT))
    online_data = struct.pack("<QI", 36010, 123456) + b"\0" * 4 + struct.pack("<Bf", 0, 22.25)
    online_sensor = struct.pack("<QB", 36020, 1) + struct.pack("<I", 1234) + HASH + bytes([0])
    write("tarnic_frame", "info", frame(1, RSP | 1, info(90)))
    write("tarnic_frame", "info_short", frame(2, RSP | 1, info(70)))
    write("tarnic_frame", "sensors", frame(3, RSP | 5, sensor_list) + frame(4, RSP | 6, sensor_info))
    write("tarnic_frame", "time_and_values",
          frame(5, RSP | 11, struct.pack("<Q", 1700000000)) + frame(6, RSP | 51, values))
    write("tarnic_frame", "vamo", frame(7, RSP | 60, vamo_list) + frame(8, RSP | 61, vamo_info))
    write("tarnic_frame", "online", frame(9, RSP | 50) + frame(0, 0x4001, online_data) +
          frame(0, 0x4000, online_sensor))
    write("tarnic_frame", "errno", frame(10, RSP | 6, status=-2) + frame(11, RSP | 99, status=-88))


# --- packet link answers ---------------------------------------------------

def crc8_maxim(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8C if crc & 1 else crc >> 1
    return crc


def answer(body, length=8):
    """A logger answer of `length` bytes: the body, zeros, its CRC-8 last."""
    b = bytes(body).ljust(length - 1, b"\0")
    return b + bytes([crc8_maxim(b)])


def run(mode, status_bytes, answer_len, answers):
    """Input of the link target: mode and status count, answer length, then
    each answer as a length byte and its bytes."""
    head = bytes([mode | ((status_bytes + 1) << 2), answer_len - 8])
    return head + b"".join(bytes([len(a)]) + a for a in answers)


def link_seeds():
    echo = answer([0x00, 2, 3, 4, 5, 6, 7])
    klass = answer([0x01, 0x02, 0x66, 0x01, 0x05, 0x88, 0x00])
    garbled = bytearray(echo)
    garbled[3] ^= 0x10
    # A garbled answer, then the echo and the class: the retry succeeds and
    # the detection reads the logger's class.
    write("core_link", "detect", run(0, -1, 8, [bytes(garbled), echo, klass]))
    # Status reading: a missing answer, then two with the same status bytes.
    status = answer([0x81, 0x10, 0x20, 0x30])
    write("core_link", "status_late_answer", run(1, 2, 8, [b"", status, status, klass]))
    # Writing a recording: one answer of a longer packet.
    write("core_link", "write_recording", run(2, -1, 16, [answer([0x81, 1, 2, 3, 4, 5], 16)]))
    # Short answers until the normal mode gives up.
    write("core_link", "short_answers", run(0, 3, 12, [echo[:5]] * 6))


# --- page-header ring -------------------------------------------------------

ERASED = b"\xFF" * 8


def header(start_page, first, t):
    """A page header: flags (0x20 on a recording's first page), the page
    time as a high byte and a little-endian word, the start page number."""
    return bytes([0x20 if first else 0x00, (t >> 32) & 0xFF]) + struct.pack("<IH", t & 0xFFFFFFFF, start_page)


def ring(last_page, headers):
    # Page n reads header n % len(headers); eight headers repeat over the
    # 8192 pages so that the pages beyond those written read as erased.
    assert len(headers) == 8
    return struct.pack("<H", last_page) + b"".join(headers)


def walk_seeds():
    t = 800000000
    two = [header(0, True, t), header(0, False, t + 60), header(0, False, t + 120),
           header(3, True, t + 500), header(3, False, t + 560), header(3, False, t + 620), ERASED, ERASED]
    write("record_walk", "two_recordings", ring(5, two))
    # The newest recording wraps round the ring's end: it starts on page 6.
    wrapped = [header(6, False, t + 120), header(6, False, t + 180), header(6, False, t + 240),
               header(6, False, t + 300), ERASED, ERASED, header(6, True, t), header(6, False, t + 60)]
    write("record_walk", "wrapped", ring(3, wrapped))
    # The start page is overwritten: the recording runs from the oldest page
    # (the one after the newest).
    lost = [header(7, False, t + 60), header(7, False, t + 120), header(7, False, t + 180),
            header(7, False, t - 240), ERASED, ERASED, ERASED, header(7, False, t)]
    write("record_walk", "start_overwritten", ring(2, lost))


if __name__ == "__main__":
    frame_seeds()
    link_seeds()
    walk_seeds()
