"""A build's QGX_SERVICE on a temporary program folder, driven over HTTP:
the part that the scripts comparing two builds' replies share (run by hand,
not part of the test suite)."""
import os
import shutil
import socket
import subprocess
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def exchange(port, method, target, body=None, timeout=120):
    """One request on a fresh connection: the reply's status line and body."""
    head = method.encode() + b" " + target.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
    if body is not None:
        data = body.encode()
        head += (b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + str(len(data)).encode() +
                 b"\r\n")
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(head + b"\r\n" + (data if body is not None else b""))
        reply = b""
        while chunk := s.recv(65536):
            reply += chunk
    if b"\r\n\r\n" not in reply:
        return reply, b""
    header, content = reply.split(b"\r\n\r\n", 1)
    return header.split(b"\r\n", 1)[0], content


def post(port, body):
    """The body of the reply to a command (a form POST to /qgx)."""
    return exchange(port, "POST", "/qgx", body)[1]


def copy_program(dist, folder, address_db):
    """The dist folder's QGX_SERVICE, libMapulo.so and default settings, and
    address_db as the address database, into the program folder."""
    for name in ("QGX_SERVICE", "libMapulo.so"):
        shutil.copy2(os.path.join(dist, name), folder)
    os.makedirs(os.path.join(folder, "Data"), exist_ok=True)
    shutil.copy2(os.path.join(dist, "Data", "QGX_Config_Default.xi"), os.path.join(folder, "Data"))
    shutil.copy2(address_db, os.path.join(folder, "Data", "address.sqlite"))


def demo_setup(dist, folder, port):
    """The demo layout (settings with the back end off, the port, a main
    database) by the qgx_demo_setup of the build the dist folder belongs to."""
    setup = os.path.join(os.path.dirname(dist), "tools", "gateway_demo", "qgx_demo_setup")
    subprocess.run([setup, folder, str(port)], check=True, stdout=subprocess.DEVNULL)


def start(folder):
    """The folder's QGX_SERVICE in the foreground, on that folder."""
    env = {k: v for k, v in os.environ.items() if k != "QGX_APP_DIR"}
    return subprocess.Popen([os.path.join(folder, "QGX_SERVICE"), "--foreground"], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_until(test, seconds=60, step=0.1):
    """True once test() holds, false when it has not within the time."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            if test():
                return True
        except OSError:
            pass
        time.sleep(step)
    return False


def stop(service):
    service.terminate()
    service.wait(60)
