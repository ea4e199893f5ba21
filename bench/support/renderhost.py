"""One renderhost driven over its pipes, for the benchmark scripts.

Requests are "command,<percent-encoded JSON>" lines; each reply is one
percent-encoded JSON line. A job command is started and then polled with its
progress command until the progress reads 100.
"""
import json
import subprocess
import time
import urllib.parse


def encode(command, doc):
    return command + "," + urllib.parse.quote(json.dumps(doc), safe="") + "\n"


class Engine:
    def __init__(self, binary, env):
        self.p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)

    def call(self, command, doc):
        self.p.stdin.write(encode(command, doc).encode())
        self.p.stdin.flush()
        return json.loads(urllib.parse.unquote(self.p.stdout.readline().decode().strip()))

    def job(self, command, poll, doc, interval=0.01):
        """Runs a job to its end; the seconds from the start to the poll that saw it end."""
        start = time.perf_counter()
        reply = self.call(command, doc)
        if reply.get("RESULT_KEY") != 0:
            raise RuntimeError("%s refused: %r" % (command, reply))
        while True:
            state = self.call(poll, {"JKEY_PRINTER_FUNC_CANCEL": False})
            if state["JKEY_PRINTER_PROGRESS_VALUE"] >= 100:
                elapsed = time.perf_counter() - start
                if state["RESULT_KEY"] != 0:
                    raise RuntimeError("%s failed: %r" % (command, state))
                return elapsed
            time.sleep(interval)

    def status_kb(self, key):
        """A field of /proc/<pid>/status in kB (VmRSS, VmHWM); -1 when absent."""
        with open("/proc/%d/status" % self.p.pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
        return -1

    def close(self):
        self.p.stdin.close()
        self.p.wait()
