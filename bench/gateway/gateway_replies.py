#!/usr/bin/env python3
"""The gateway's replies and log lines for its commands other than the
address look-ups (address_replies.py has those), of one build, for comparing
two builds byte for byte (run by hand, not part of the test suite):

    bench/gateway/gateway_replies.py <tools build> <dist folder> <address.sqlite> <out folder>
    cmp old/replies.txt new/replies.txt && cmp old/log.txt new/log.txt && cmp old/backend.txt new/backend.txt

<tools build> is a build folder of this tree that holds
bench/gateway/gateway_fake_back_end and bench/gateway/gateway_set_settings
(the same for both builds compared, so that both talk to the same fake);
<dist folder> is the build under comparison (its QGX_SERVICE, libMapulo.so,
default settings and templates; its own tools/gateway_demo/qgx_demo_setup
lays the folder out; "make build", or at least its targets QGX_SERVICE Mapulo
qgx_demo_setup qgx_config_default). For example, a baseline build in
/work/wt/base60 against the tree of /work/wt/i60replay:

    B=/work/wt/i60replay/build
    cmake --build $B --target QGX_SERVICE Mapulo qgx_demo_setup qgx_config_default \
        gateway_fake_back_end gateway_set_settings qgx_fullscale_address_db
    bench/gateway/gateway_replies.py $B /work/wt/base60/build/dist $B/fullscale/address.sqlite /tmp/replies-base
    bench/gateway/gateway_replies.py $B $B/dist $B/fullscale/address.sqlite /tmp/replies-new
    for f in replies log backend; do cmp /tmp/replies-base/$f.txt /tmp/replies-new/$f.txt; done

The program folder is temporary: the demo layout with the fake back end of
the tests as the host that the commands call, the upload switched on, three
customers, number ranges, dispatch rules, code tables and update records in
the main database, and free numbers in the companion database. The service
runs twice on it, in the foreground:
- with the back end off (the job thread calls nobody by itself): once its
  first schedule step has ended and its log is still, the requests go one at
  a time: the status page (with and without a look-up), refusals (unknown
  paths and commands, no command, too many parameters), the information,
  settings, allocation, remaining-count, dispatch, customer-server,
  connection-report and transfer commands, the recall of the companion's
  numbers, directprint (rendered without printing, refused templates, an
  unknown printer, and printed on the tests' PDF printer QGX_PDF when CUPS
  has it), the internal schedule trigger; each with good and missing or
  wrong parameters and the back end's good, refusing and failing replies;
- then on line: once the job thread has run the jobs its first schedule step
  signals (customer check, top-ups, downloads, code tables, recall), the
  commands that wait for the job thread or call the back end through it
  (query_customers, allocations that top up).
A request waits for the job thread's work that it starts (a top-up queued
after an allocation, the schedule step) before the next one goes.

replies.txt: each request and its reply (status line and body).
log.txt: the service log in blocks: the start, each request's lines, the
stop; in a block the lines of each thread (named by its part: main, http,
jobs, other) stay in their order, one thread after the other.
backend.txt: what the fake back end received, in order.
Masked (and nothing else): the log lines' time stamps, process and thread
ids; today's dates and times in any text; the service's and the fake's
ports; the temporary folder's name.

Run a build against itself first: two runs give the same files.
"""
import datetime
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.parse

from gateway_folder import copy_program, demo_setup, exchange, free_port, start, stop, wait_until

SCHEDULE_STEP_END = b"REC> SubJobsThread.ScheduleWork() End."
TOP_UP_END = b"REC> SubJobsThread.UpdateWaybillIDRange_New() End."
# On line, the first schedule step signals the jobs that the next passes run; the download check of the
# program's own update is the last of them.
ONLINE_START_END = b"REC> SubJobsThread.CheckAndDownloadQgx() End."
LOG_LINE = re.compile(rb"^\[\d{8}-\d{6}\.\d{3} (\S+) PID:\d+ ThreadID:(\d+)\] ")


def form(cmd, items=()):
    return "&".join(["cmd=" + cmd] + [k + "=" + urllib.parse.quote(v, safe="") for k, v in items])


def page(number, tracking_number):
    keys = {"tracking_number_": tracking_number, "CustomerID_": "C1", "Product_Price_": " 1200 ",
            "Delivery_Date_": "20240105", "Order_No_": "OD" + tracking_number[-4:], "Sender_Name_": "快樂商店",
            "Sender_Address_": "臺北市中正區重慶南路一段122號", "Sender_Phone_": "0223456789",
            "Receiver_Name_": "陳小華", "Receiver_Address_": "高雄市苓雅區四維三路2號", "Receiver_Kemu5_": "80241",
            "Delivery_Base_": "KH", "Receiver_Phone_": "077654321", "Receiver_Mobile_": "0912345678",
            "Delivery_timezone_": "2", "Temperature_": "2", "Precision_": "Y", "Product_Name_": "茶葉禮盒"}
    return [(k + str(number), v) for k, v in keys.items()]


def waybill(customer, number):
    return [("customer_id", customer), ("receiver_name", "陳小華"), ("member_no", "M1"),
            ("receiver_address", "高雄市苓雅區四維三路2號"), ("receiver_kemu5", "80241"),
            ("receiver_mobile", "0912345678"), ("receiver_phone", "077654321"), ("sender_name", "快樂商店"),
            ("sender_address", "臺北市中正區重慶南路一段122號"), ("sender_kemu5", "10047"),
            ("sender_phone", "0223456789"), ("tracking_number", number), ("order_no", "OD1"),
            ("product_name", "茶葉禮盒"), ("comment", "易碎\"&<>"), ("temperature", "2"), ("distance", "01"),
            ("package_size", "60"), ("delivery_date", "20240105"), ("delivery_timezone", "2"),
            ("product_price", "1200"), ("notify_sms", "1"), ("notify_email", "0"), ("create_time", "2024/01/04 10:00:00"),
            ("print_time", "2024/01/04 10:05:00"), ("client_version", "1.2.3"), ("client_ip", "10.0.0.9"),
            ("paper_id", "1"), ("taxin", "5"), ("taxout", "x"), ("insurance", "99999999999")]


# (method, target, body[, a log text the request's lines end with]): body None for a GET.
def requests(printer):
    q = lambda cmd, *items: ("POST", "/qgx", form(cmd, items))
    out = [("GET", "/", None), ("GET", "/?address=" + urllib.parse.quote("臺北市中正區八德路一段1號"), None),
           ("GET", "/?address=" + urllib.parse.quote("<b>&\"") , None), ("GET", "/favicon.ico", None),
           ("GET", "/nothing", None), ("GET", "/qgx?cmd=query_qgx_info", None), ("POST", "/qgx", "a=1"),
           q("no_such_command"), q(""), q(" Query_QGX_Info "),
           ("POST", "/qgx", "cmd=query_qgx_info" + "&x=1" * 100001)]
    for cmd in ("query_qgx_info", "query_customers", "query_vorn_version", "tempcodeinfo", "sizecodeinfo",
                "dstcodeinfo", "tzonecodeinfo", "internetonline", "obtonline", "qgxp"):
        out.append(q(cmd))
    out += [q("get_qbqgx"), q("set_qbqgx", ("qbqgx", "TRUE")), q("get_qbqgx"), q("set_qbqgx", ("qbqgx", "maybe")),
            q("set_qbqgx", ("qbqgx", " false ")), q("get_qbqgx"), q("set_obtmask", ("obtmask", "True")),
            q("set_obtmask", ("obtmask", "x")), q("set_obtmask"), q("set_uploadobt", ("count", "50")),
            q("set_uploadobt", ("count", "abc")), q("set_uploadobt", ("count", "-1")), q("set_uploadobt", ("count", "")),
            q("set_uploadobt", ("count", "99999999999"))]
    for items in ([("customer_id", " c1 "), ("waybill_type", "a")], [("waybill_type", "A")],
                  [("customer_id", "C9"), ("waybill_type", "A")], [("customer_id", "C1"), ("waybill_type", "X")],
                  [("customer_id", "C2"), ("waybill_type", "B")]):
        out.append(q("query_waybill_id_remain", *items))
    # An allocation that hands numbers out queues a top-up for the job thread, which looks for it once a
    # second and merges what is queued meanwhile: the next request waits for the top-up's end.
    for customer, kind, count, *event in (("c1", "A", "3", TOP_UP_END), ("C1", "A", "5", TOP_UP_END),
                                          ("C1", "A", "0"), ("C1", "A", "21"), ("C1", "A", "abc"), ("", "A", "1"),
                                          ("C9", "A", "1"), ("C1", "a", "1"), ("C1", "B", "1"),
                                          ("C2", "B", "2", TOP_UP_END), ("C1", "A", "20"), ("C1", "A", "7", TOP_UP_END),
                                          ("C1", "A", "1"), ("C3", "A", "1")):
        out.append(q("query_waybill_id_range", ("customer_id", customer), ("waybill_type", kind), ("count", count)) +
                   tuple(event))
    out += [q("query_waybill_id_remain", ("customer_id", "C1"), ("waybill_type", "A")),
            q("dispatchinfo", ("customer_id", " c1 "), ("code", "a")), q("dispatchinfo", ("customer_id", "C1")),
            q("dispatchinfo", ("customer_id", "C2"), ("code", "B")),
            q("dispatchinfo", ("customer_id", "C9"), ("code", "A")),
            q("clearblack", ("customer_id", "c1")), q("dispatchinfo", ("customer_id", "C1"), ("code", "A")),
            q("clearblack", ("customer_id", "C9")), q("clearblack")]
    for _ in range(3):
        out.append(q("query_customers_server", ("customer_id", "c1"), ("qry_customer_id", " c2|c1|\"C1\"|")))
    out += [q("query_customers_server", ("customer_id", "C9"), ("qry_customer_id", "C1")),
            q("query_customers_server"),
            q("vorn_connections", ("customer_id", "c1"), ("major_version", "1"), ("minor_version", " 2 "),
              ("tiny_version", "3"), ("browser", "qt"), ("product_name", "vorn")),
            q("vorn_connections", ("customer_id", "C2")), q("vorn_connections", ("customer_id", "C9"))]
    for number in ("100000001", "100000002", "100000003"):
        out.append(q("transfer_waybill", *waybill("c1", number)))
    out += [q("transfer_waybill", *waybill("C9", "100000004")), q("transfer_waybill"),
            q("terminate_trackingnumber"), q("terminate_trackingnumber"),
            q("directprint", ("printer", "nobody"), ("paper", "waybill_label.fr3"), ("directprint", "N"),
              *page(1, "1000000010"), *page(2, "1000000021")),
            q("directprint", ("printer", "nobody"), ("paper", "waybill_a4_3copy.fr3"), ("directprint", "N"),
              *page(1, "1000000010")),
            q("directprint", ("paper", "../Data/x.fr3"), *page(1, "1000000010")),
            q("directprint", ("paper", "missing.fr3"), *page(1, "1000000010")),
            q("directprint", ("paper", "waybill_label.fr3")),
            q("directprint", ("printer", "no_such_printer_here"), ("paper", "waybill_label.fr3"),
              ("directprint", "Y"), *page(1, "1000000010"))]
    if printer:
        out.append(q("directprint", ("printer", "QGX_PDF"), ("paper", "waybill_label.fr3"), ("directprint", "Y"),
                     *page(1, "1000000010")))
    # The job thread looks for its events once a second: the next request waits for the step's end.
    out += [("GET", "/internal/update_from_internet", None, SCHEDULE_STEP_END), q("query_customers"),
            ("GET", "/", None)]
    return out


def online_requests():
    q = lambda cmd, *items: ("POST", "/qgx", form(cmd, items))
    return [q("query_qgx_info"), q("internetonline"), q("query_customers"), q("query_vorn_version"),
            q("query_waybill_id_remain", ("customer_id", "C1"), ("waybill_type", "A")),
            q("query_waybill_id_range", ("customer_id", "C1"), ("waybill_type", "A"), ("count", "5")) + (TOP_UP_END,),
            q("query_waybill_id_range", ("customer_id", "C2"), ("waybill_type", "A"), ("count", "12")) + (TOP_UP_END,),
            q("query_waybill_id_remain", ("customer_id", "C1"), ("waybill_type", "A")), ("GET", "/", None)]


BACK_END = """# path TAB status TAB body; a path's replies in turn, its last one from then on
/quoba_tracking_numbers/is_visa_forQGX_Post\t200\t{"strLogin":"%7CC1%7CC2","dicIsVisa":{"C1":"1","C2":0,"status":"x","a b":"1"}}
/quoba_tracking_numbers/is_visa_forQGX_Post\t200\t{"strLogin":"C3","dicIsVisa":{"C1":"1"}}
/quoba_tracking_numbers/is_visa_forQGX_Post\t500\tdown
/quoba_tracking_numbers/is_zqv.json\t200\t{"zqv":true}
/quoba_tracking_numbers/is_zqv.json\t401\t{}
/quoba_tracking_numbers/is_zqv.json\t200\t{"zqv":false}
/Customers/GetDispatchType_3G\t200\t{"STATUS":"OK","data":[{"Code":"A","D_Flag":"false"},{"Code":"B","D_Flag":"true"}]}
/Customers/DispatchInfo_3G\t200\t{"STATUS":"OK","data":[{"Code":"A","Safe":"5","Single":"10","R_Day":"3","T_Day":"9","D_Flag":"false"},{"Code":"B","Safe":"5","Single":"10","R_Day":"3","T_Day":"9","D_Flag":"true"}]}
/Customers/DispatchLimit_3G\t200\t{"STATUS":"OK","data":[{"Code":"A","Limit":"9"}]}
/customer_connections\t200\t{"status":"ok"}
/customer_connections\t503\tbusy
/quoba_waybills\t200\t{"status":"ok"}
/quoba_waybills\t200\t{"status":"error","waybill_statuses":[{"error_text":"單號重複"},{"error_text":" 地址錯誤 "}]}
/quoba_waybills\t500\toops
/w125/Index_qgx\t200\t{"status":"ok","TrackingNumber_Count":25}
/w125/Index_qbqgx\t200\t{"status":"ok","TrackingNumber_Count":25}
""" + "".join(  # ranges of ten numbers in turn, then none
    '/quoba_tracking_numbers/dispatchNew3G.json\t200\t{"state":true,"message":"X%09dX%09dX1"}\n' % (k, k + 9)
    for k in range(300000, 300120, 10)) + '/quoba_tracking_numbers/dispatchNew3G.json\t200\t{"state":true,"message":""}\n'


def fill_main_db(path):
    db = sqlite3.connect(path)
    db.executemany("insert into customer (id, customer_id, customer_name, auth_code, verified, is_zqv_customer, "
                   "create_time) values (?, ?, ?, ?, ?, ?, ?)",
                   [(1, "C1", "One", "k1", 1, 0, "2024/01/02 03:04:05"), (2, "C2", "二號", "k2", 1, 1, "2024/01/02 03:04:06"),
                    (3, "C3", "Three", "", 0, 0, "2024/01/02 03:04:07")])
    db.executemany("insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, "
                   "waybill_id_current, full, create_time, waybill_id_kind) values (?, ?, ?, ?, ?, ?, ?, ?)",
                   [("C1", "A", 100, 104, 100, 0, "2024/01/03 00:00:00", 1),
                    ("C1", "A", 200, 209, 200, 0, "2024/01/03 00:00:01", 1),
                    ("C1", "A", 90, 99, 99, 1, "2024/01/01 00:00:00", 1),
                    ("C2", "B", 70000000000, 70000000019, 70000000000, 0, "2024/01/03 00:00:02", 2)])
    rules = '{"STATUS":"OK","data":[{"Code":"%s","Single":"100","Safe":"10","R_Day":"3","T_Day":"9",' \
            '"D_Flag":"%s","Limit":"%s","Taken":"4"}]}'
    db.executemany("insert into system_config (code, data) values (?, ?)",
                   [("C1A", rules % ("A", "true", "50")), ("C2B", rules % ("B", "false", "9")),
                    ("C1TA", '{"data":[{"Code":"A","Taken":"4"}]}'), ("C2TB", '{"data":[{"Code":"B","Taken":"0"}]}'),
                    ("TempCodeInfo", '{"data":[{"Code":"1","Name":"常溫"}]}'), ("SizeCodeInfo", "60,90,120"),
                    ("DstCodeInfo", "01=同縣市")])
    db.executemany("insert into update_log (update_time, log_type, log) values (?, ?, ?)",
                   [("2024/01/02 08:00:00", 1, "更新地址資料庫"), ("2024/01/03 09:00:00", 2, "<script>")])
    db.commit()
    db.close()


def fill_companion_db(path):
    db = sqlite3.connect(path)
    db.execute("create table tracking_nos (id integer primary key, no text, used text, style text, "
               "created_at datetime, updated_at datetime)")
    db.executemany("insert into tracking_nos (no, used, style, created_at) values (?, ?, ?, ?)",
                   [(str(800000000 + i), "t" if i % 7 == 0 else "f", "A" if i < 30 else "B", "2024-11-01 09:00:00")
                    for i in range(40)])
    db.commit()
    db.close()


class Masks:
    """Today's dates and times (also percent-encoded, as a form sends them), the
    two ports and the folder's name."""

    def __init__(self, folder, ports):
        def either(c):  # a character as it is or percent-encoded
            return b"(?:" + re.escape(c.encode()) + b"|%%%02X|%%%02x)" % (ord(c), ord(c))

        days = {datetime.date.today() + datetime.timedelta(days=d) for d in (-1, 0, 1)}
        dates = b"|".join(b"%d" % d.year + sep + b"%02d" % d.month + sep + b"%02d" % d.day
                          for d in days for sep in (either("-"), either("/"), b""))
        colon = either(":") + b"?"
        lead = b"(?:" + b"|".join(either(c) for c in "T +-") + b")?"
        after_no_digit = rb"(?:(?<=%[0-9A-Fa-f]{2})|(?<!\d))"  # a digit of a %XX before is none
        self.date = re.compile(after_no_digit + rb"(?:" + dates + rb")(?:" + lead + rb"\d{2}" + colon + rb"\d{2}" +
                               colon + rb"\d{2}(?:\.\d+)?)?(?!\d)")
        self.folder = folder.encode()
        self.ports = re.compile(rb"(?<!\d)(?:" + b"|".join(str(p).encode() for p in ports) + rb")(?!\d)")

    def __call__(self, text):
        text = text.replace(self.folder, b"<folder>")
        text = self.date.sub(b"<now>", text)
        return self.ports.sub(b"<port>", text)


class ServiceLog:
    """The service's daily log files read on from where the last read ended."""

    def __init__(self, folder):
        self.dir = os.path.join(folder, "Log")
        self.read = {}
        self.roles = {}

    def files(self):
        if not os.path.isdir(self.dir):
            return []
        return sorted(n for n in os.listdir(self.dir) if n.startswith("QGX_SERVICE_"))

    def size(self):
        return sum(os.path.getsize(os.path.join(self.dir, n)) for n in os.listdir(self.dir)) \
            if os.path.isdir(self.dir) else 0

    def wait_still(self, seconds=0.5, limit=30):
        """Until the log folder has not grown for the given time."""
        end = time.monotonic() + limit
        last, since = self.size(), time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.05)
            now = self.size()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= seconds:
                return

    def unread(self, take=False):
        """The whole lines written since the last take."""
        text = b""
        for name in self.files():
            with open(os.path.join(self.dir, name), "rb") as f:
                f.seek(self.read.get(name, 0))
                chunk = f.read()
            chunk = chunk[:chunk.rfind(b"\r\n") + 2] if b"\r\n" in chunk else b""
            if take:
                self.read[name] = self.read.get(name, 0) + len(chunk)
            text += chunk
        return text

    def wait_for(self, text, seconds=120):
        """Until a line since the last take holds text, and the log is still."""
        found = wait_until(lambda: text in self.unread(), seconds)
        self.wait_still()
        return found

    def new_lines(self):
        return self.unread(take=True).split(b"\r\n")[:-1]

    def role(self, thread, text):
        if text.startswith(b"REC> Http Request=") or text.startswith(b"REC> Http Response="):
            self.roles.setdefault(thread, b"http")
        if b"SubJobsThread Execute." in text:
            self.roles.setdefault(thread, b"jobs")
        if self.roles.get(thread) is None and not self.roles:
            self.roles[thread] = b"main"  # the first line is the main thread's "Program Start"
        return self.roles.get(thread, b"other")

    def block(self, masks):
        """The new lines, each thread's together, in the order of the threads' parts."""
        parts = {}
        current = None
        for line in self.new_lines():
            match = LOG_LINE.match(line)
            if match:
                current = self.role(match.group(2), line[match.end():])
                line = b"[" + match.group(1) + b" " + current + b"] " + line[match.end():]
            parts.setdefault(current or b"other", []).append(masks(line))
        return b"".join(b"\n".join(parts[r]) + b"\n" for r in (b"main", b"http", b"jobs", b"other") if r in parts)


def have_pdf_printer():
    try:
        return subprocess.run(["lpstat", "-p", "QGX_PDF"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=20).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def drive(folder, port, log, masks, title, sent, started, replies, blocks):
    """One run of the service on the folder: its start until the text started is
    logged, the requests one at a time, its stop."""
    log.roles = {}  # thread ids are the new process's
    service = start(folder)
    try:
        if not log.wait_for(started):
            sys.exit("QGX_SERVICE did not log " + started.decode() + " at its start")
        blocks.append(b"---- start, " + title + b"\n" + log.block(masks))
        replies.append(b"---- " + title + b"\n\n")
        for method, target, body, *event in sent:
            shown = method + " " + target + ("" if body is None else " " + body[:300])
            status, content = exchange(port, method, target, body)
            if event:
                log.wait_for(event[0], 30)
            else:
                log.wait_still()
            replies.append(masks(shown.encode() + b"\n" + status + b"\n" + content + b"\n\n"))
            blocks.append(masks(b"---- " + shown.encode()) + b"\n" + log.block(masks))
    finally:
        stop(service)
    blocks.append(b"---- stop\n" + log.block(masks))


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    tools, dist, address_db, out = (os.path.abspath(a) for a in sys.argv[1:])
    set_settings = os.path.join(tools, "bench", "gateway", "gateway_set_settings")
    folder = tempfile.mkdtemp(prefix="qgx_replies_")
    back_end = None
    try:
        copy_program(dist, folder, address_db)
        for name in os.listdir(dist):
            if name.endswith(".fr3"):
                shutil.copy2(os.path.join(dist, name), folder)
        port = free_port()
        demo_setup(dist, folder, port)
        replies_file = os.path.join(folder, "backend_replies.txt")
        with open(replies_file, "w", encoding="utf-8") as f:
            f.write(BACK_END)
        record_file = os.path.join(folder, "backend_record.txt")
        back_end = subprocess.Popen([os.path.join(tools, "bench", "gateway", "gateway_fake_back_end"), replies_file,
                                     record_file], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        host = back_end.stdout.readline().decode().strip()
        subprocess.run([set_settings, folder, "Admin.WebServiceHost=" + host, "Admin.OBTActive=true"], check=True)
        fill_main_db(os.path.join(folder, "Data", "qgx.sqlite"))
        fill_companion_db(os.path.join(folder, "Data", "development.sqlite3"))
        masks = Masks(folder, [port, int(host.rsplit(":", 1)[1])])
        printer = have_pdf_printer()
        log = ServiceLog(folder)
        os.makedirs(out, exist_ok=True)
        replies = [b"PDF printer QGX_PDF: %s\n\n" % (b"yes" if printer else b"no")]
        blocks = []
        sent = requests(printer)
        drive(folder, port, log, masks, b"back end off", sent, SCHEDULE_STEP_END, replies, blocks)
        # Then on line: the job thread's own calls to the back end, and the commands that wait for them.
        subprocess.run([set_settings, folder, "Admin.InternetOnline=true"], check=True)
        online = online_requests()
        drive(folder, port, log, masks, b"on line", online, ONLINE_START_END, replies, blocks)
        back_end.stdin.close()
        back_end.wait(60)
        with open(record_file, "rb") as f:
            received = f.read()
        for name, data in (("replies.txt", b"".join(replies)), ("log.txt", b"".join(blocks)),
                           ("backend.txt", masks(received))):
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
        print("%d requests -> %s" % (len(sent) + len(online), out))
    finally:
        if back_end and back_end.poll() is None:
            back_end.kill()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
