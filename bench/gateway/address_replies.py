#!/usr/bin/env python3
"""Every address command's replies and the parse log of one build, for
comparing two builds byte for byte (run by hand):

    bench/gateway/address_replies.py <dist folder> <cases.tsv> <out folder>
    cmp -s old/replies.txt new/replies.txt && cmp -s old/parselog.txt new/parselog.txt

Copies the dist folder's QGX_SERVICE, libMapulo.so and default settings,
and the full-size address.sqlite beside cases.tsv, to a temporary program
folder, gives the address
database the same bases, distances, time slots, special zip codes and
sub-bases in every run, lays the folder out with qgx_demo_setup (found
beside the dist folder in the build), starts QGX_SERVICE --foreground and
sends each address command: the first 3,000 check cases of cases.tsv in
requests of 100 (and the codes they should give), gaps, empty and
unmappable items, quotes and a long address, too many items. First one
request at a time, then the same requests from 16 clients at once. The
replies go to replies.txt (request, reply; the 16 clients' sorted by
request), the parse log's lines to parselog.txt (the sequential part as
written, the concurrent part sorted).
"""
import os
import shutil
import sqlite3
import sys
import tempfile
import threading
import time
import urllib.parse

from gateway_folder import copy_program, demo_setup, free_port, post, stop, wait_until
from gateway_folder import start as start_service

ITEM_COMMANDS = ["query_kemu5", "query_kemu5_utf8", "query_kemu5_quoba", "query_kemu5_quoba_utf8",
                 "query_kemu7", "query_kemu7_utf8", "query_kemu7_dash", "query_kemu7_dash_utf8"]
CODE_COMMANDS = ["query_base", "query_base_distance"]
PLAIN_COMMANDS = ["query_board", "query_address_version", "query_address_version_server", "specialzip", "subbase"]
DISTANCES = ["21", "30", "31", "94", "", "02"]


def form(cmd, items):
    return "cmd=" + cmd + "".join("&" + k + "=" + urllib.parse.quote(v, safe="") for k, v in items)


def requests(cases):
    addresses = [a for a, _ in cases]
    codes = [c for _, c in cases]
    out = []
    for start in range(0, len(cases), 100):
        part = addresses[start:start + 100]
        for cmd in ITEM_COMMANDS:
            out.append(form(cmd, [("address_%d" % (i + 1), a) for i, a in enumerate(part)]))
        part_codes = codes[start:start + 100]
        for cmd in CODE_COMMANDS:
            out.append(form(cmd, [("kemu5_%d" % (i + 1), c) for i, c in enumerate(part_codes)]))
        out.append(form("query_distance",
                        [kv for i, c in enumerate(part_codes) for kv in
                         (("kemu5_senderpostcode_%d" % (i + 1), c),
                          ("kemu5_customerpostcode_%d" % (i + 1), codes[(start + i * 7) % len(codes)]))]))
        out.append(form("test_delivery_timezone", [("service_type", " 01 "), ("kemu5_1", part_codes[0].lower())] +
                        [("kemu5_%d" % (i + 1), c) for i, c in enumerate(part_codes) if i > 0]))
    odd = ["臺北市中正區八德路一段1號", "", "a\"b\"c", "東京都あ1號", "臺北市😀路1號", "臺北市" + "中" * 2000 + "1號",
           "  臺北市大安區通化街37號  ", "&amp;", "%", "+", "臺北市中山區一江街19號5樓之2"]
    for cmd in ITEM_COMMANDS:
        out.append(form(cmd, [("address_%d" % (i + 1), a) for i, a in enumerate(odd)]))
        out.append(form(cmd, [("address_1", odd[0]), ("address_3", odd[0])]))
        out.append(form(cmd, [("address_1001", odd[0])] + [("address_%d" % (i + 1), odd[0]) for i in range(3)]))
    for cmd in CODE_COMMANDS:
        out.append(form(cmd, [("kemu5_1", "10409"), ("kemu5_2", ""), ("kemu5_3", "abc"), ("kemu5_1001", "1")]))
        out.append(form(cmd, [("kemu5_1", "10409"), ("kemu5_2", "9"), ("kemu5_3", "")]))
    out.append(form("test_delivery_timezone", [("kemu5_1", "10409")]))
    out.append(form("test_delivery_timezone", [("service_type", "01")]))
    out.append(form("query_distance", [("kemu5_senderpostcode_1", "9"), ("kemu5_customerpostcode_1", "21")]))
    for cmd in PLAIN_COMMANDS:
        out.append(form(cmd, []))
    return out


def fill_address_db(path, cases):
    db = sqlite3.connect(path)
    codes = sorted({c for _, c in cases if c})
    db.executemany("insert into Base_Mapping values (?, ?, ?, ?)",
                   [(c, "站" + c[:3], DISTANCES[int(c) % len(DISTANCES)], "01") for c in codes[::2]])
    db.executemany("insert into delivery_timezone values (?, ?)", [(c + "01", "T" + c[-1]) for c in codes[::3]])
    db.executemany("insert into SpecialZip values (?)", [("%03d" % z,) for z in range(100, 140, 3)] + [("9 1",)])
    db.executemany("insert into subbase values (?, ?)", [("S%02d" % i, "分站,%d" % i) for i in range(12)])
    db.execute("update DBVersion set Version = '11053112'")
    db.commit()
    db.close()


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    dist, cases_file, out = (os.path.abspath(a) for a in sys.argv[1:])
    cases = []
    with open(cases_file, encoding="utf-8") as f:
        next(f)
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) > 3 and fields[1] == "in":
                cases.append((fields[2], fields[3]))
            if len(cases) == 3000:
                break
    folder = tempfile.mkdtemp(prefix="qgx_replies_")
    try:
        copy_program(dist, folder, os.path.join(os.path.dirname(cases_file), "address.sqlite"))
        fill_address_db(os.path.join(folder, "Data", "address.sqlite"), cases)
        port = free_port()
        demo_setup(dist, folder, port)
        service = start_service(folder)
        try:
            wait_until(lambda: post(port, "cmd=query_address_version").startswith(b"status=OK"))
            sent = requests(cases)
            os.makedirs(out, exist_ok=True)
            with open(os.path.join(out, "replies.txt"), "wb") as replies:
                for body in sent:
                    replies.write(body.encode() + b"\n" + post(port, body) + b"\n\n")
                post(port, "cmd=query_address_version")  # the log's lines of the part above are written
                time.sleep(1)
                log_dir = os.path.join(folder, "Log")
                parse_log = [os.path.join(log_dir, n) for n in os.listdir(log_dir) if n.startswith("Address")]
                sequential = open(parse_log[0], "rb").read() if parse_log else b""
                answers = {}
                lock = threading.Lock()

                def client(k):
                    for i in range(k, len(sent), 16):
                        reply = post(port, sent[i])
                        with lock:
                            answers[i] = reply

                threads = [threading.Thread(target=client, args=(k,)) for k in range(16)]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join()
                for i in sorted(answers, key=lambda i: sent[i]):
                    replies.write(b"16> " + sent[i].encode() + b"\n" + answers[i] + b"\n\n")
        finally:
            stop(service)
        whole = open(parse_log[0], "rb").read() if parse_log else b""
        concurrent = sorted(whole[len(sequential):].split(b"\r\n"))
        with open(os.path.join(out, "parselog.txt"), "wb") as f:
            f.write(sequential + b"---- 16 clients, sorted\r\n" + b"\r\n".join(concurrent))
        print("%d requests, %d parse-log bytes -> %s" % (len(sent), len(whole), out))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
