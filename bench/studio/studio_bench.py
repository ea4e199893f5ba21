#!/usr/bin/env python3
"""Quillot Studio through its HTTP API, on a folder spooler.

    python3 bench/studio/studio_bench.py BUILD_DIR PHOTO_24MP [--repeat N] [--library-size 200]

Prints, each as a median of --repeat runs:
  preview    a page of two 24 MP photographs already imported, redrawn after
             a setting change (colour mode, soft proof, zoom): POST /api/preview
             until its PNG is fetched; goal <= 250 ms
  import     the first page import of a 24 MP photograph (a preview with a new
             photograph less a preview of an imported one) against DecodeImage
             of it alone (max size 1600) in a running engine; goal <= 1.3x
  thumbnail  the first thumbnail of a 24 MP photograph against DecodeImage at 320
  memory     the server's resident memory after listing a library of
             --library-size photographs and fetching every thumbnail; goal <= 150 MB
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import renderhost  # noqa: E402


class Studio:
    def __init__(self, build, root, library):
        spool = os.path.join(root, "spool")
        os.makedirs(spool)
        with open(os.path.join(spool, "queues.json"), "w") as f:
            json.dump({"queues": [{"name": "Bench Printer", "driver": "Pellion PX-820 Series",
                                   "default": True, "output": "out"}]}, f)
        env = dict(os.environ, QUILLOT_SPOOLER="folder:" + spool, HOME=root,
                   QUILLOT_DATA_DIR=os.path.join(build, "share/quillot"),
                   TMPDIR=os.path.join(root, "tmp"))
        os.makedirs(env["TMPDIR"])
        self.env = env
        self.p = subprocess.Popen(
            [os.path.join(build, "studio/server/quillot-studio"), "--library=" + library,
             "--engine=" + os.path.join(build, "engine/renderhost/renderhost"),
             "--catalog=" + os.path.join(root, "vex"), "--state=" + os.path.join(root, "state.json")],
            stdout=subprocess.PIPE, env=env, text=True)
        for line in self.p.stdout:
            m = re.search(r"(http://127\.0\.0\.1:\d+)/\?token=([0-9a-f]+)", line)
            if m:
                self.base, self.token = m.group(1), m.group(2)
                break

    def request(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method="GET" if body is None else "POST")
        req.add_header("Authorization", "Bearer " + self.token)
        if body is not None:
            req.add_header("Content-Type", "application/json")
        with urllib.request.urlopen(req, timeout=300) as r:
            raw = r.read()
        return json.loads(raw) if r.headers.get("Content-Type", "").startswith("application/json") else raw

    def photos(self):
        root = self.request("/api/library")
        return self.request("/api/library?folder=" + root["folders"][0]["id"])["photos"]

    def preview(self, page, soft=False):
        start = time.perf_counter()
        answer = self.request("/api/preview", {"page": page, "softProof": soft, "size": 900})
        self.request(answer["image"])
        return time.perf_counter() - start

    def rss_mb(self):
        with open("/proc/%d/status" % self.p.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
        return 0.0

    def stop(self):
        self.p.terminate()
        self.p.wait(60)


def page(ids, mode="color", zoom=1.0):
    return {"layout": {"kind": "grid", "rows": 2, "columns": 1, "gutterMm": 4},
            "color": {"mode": mode},
            "placements": [{"photo": i, "zoom": zoom} for i in ids]}


def decode_alone(build, photo, size, repeat, work):
    env = dict(os.environ, QUILLOT_DATA_DIR=os.path.join(build, "share/quillot"))
    engine = renderhost.Engine(os.path.join(build, "engine/renderhost/renderhost"), env)
    times = []
    for i in range(repeat + 1):
        out = os.path.join(work, "d%d" % i)
        os.makedirs(out)
        doc = {"JKEY_ORIGINAL_IMAGE_PATH": photo, "JKEY_RAW_MAX_SIZE": size,
               "JKEY_COLOR_RAW_IMAGE_PATH": out + "/color.raw", "JKEY_GRAY_RAW_IMAGE_PATH": out + "/gray.raw",
               "JKEY_DST_RAW_IMAGE_PATH": out + "/color.raw", "JKEY_EXIF_JSON_PATH": out + "/exif.json"}
        start = time.perf_counter()
        reply = engine.call("DecodeImage", doc)
        if i > 0:  # the first warms the engine
            times.append(time.perf_counter() - start)
        assert reply["RESULT_KEY"] == 0, reply
        shutil.rmtree(out)
    engine.p.stdin.close()
    engine.p.wait()
    return statistics.median(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("photo")
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--library-size", type=int, default=200)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    photo = os.path.abspath(args.photo)
    root = tempfile.mkdtemp(prefix="quillot-studio-bench-")
    servers = []
    try:
        library = os.path.join(root, "library")
        os.makedirs(library)
        # Distinct names for one file (hard links inside the library: a
        # symbolic link out of it is refused): each is a photograph of its
        # own to the studio.
        original = os.path.join(root, "original.jpg")
        shutil.copy(photo, original)
        for i in range(args.repeat * 2 + 4):
            os.link(original, os.path.join(library, "big%02d.jpg" % i))
        studio = Studio(build, root, library)
        servers.append(studio)
        ids = [p["id"] for p in studio.photos()]
        studio.request("/api/printers")

        # Preview after a setting change, the two photographs imported.
        studio.preview(page(ids[:2]))
        changes = [("gray", False, 1.0), ("color", True, 1.0), ("color", False, 1.3),
                   ("toned", False, 1.3), ("color", False, 1.0)]
        warm = []
        for r in range(args.repeat):
            for mode, soft, zoom in changes:
                warm.append(studio.preview(page(ids[:2], mode, zoom), soft))
        preview_ms = statistics.median(warm) * 1000

        # First import: a preview with a new photograph less a warm one.
        fresh = []
        for r in range(args.repeat):
            new = ids[2 + r]
            first = studio.preview(page([ids[0], new]))
            again = studio.preview(page([ids[0], new]))
            fresh.append(first - again)
        import_s = statistics.median(fresh)
        thumbs = []
        for r in range(args.repeat):
            start = time.perf_counter()
            studio.request("/api/photos/%s/thumbnail" % ids[2 + args.repeat + r])
            thumbs.append(time.perf_counter() - start)
        thumb_s = statistics.median(thumbs)
        studio.stop()
        decode_s = decode_alone(build, photo, 1600, args.repeat, root)
        decode_small_s = decode_alone(build, photo, 320, args.repeat, root)

        # Memory with a library of many photographs, every thumbnail fetched.
        shutil.rmtree(library)
        os.makedirs(library)
        for i in range(args.library_size):
            os.link(original, os.path.join(library, "p%03d.jpg" % i))
        shutil.rmtree(os.path.join(root, "spool"))
        shutil.rmtree(os.path.join(root, "tmp"))
        studio = Studio(build, root, library)
        servers.append(studio)
        for p in studio.photos():
            studio.request(p["thumbnail"])
        rss = studio.rss_mb()
        studio.stop()

        print("preview after a setting change: %.0f ms (median of %d; goal <= 250 ms)"
              % (preview_ms, len(warm)))
        print("first import of a 24 MP photograph: %.0f ms, DecodeImage alone %.0f ms: %.2fx (goal <= 1.3x)"
              % (import_s * 1000, decode_s * 1000, import_s / decode_s))
        print("first thumbnail of a 24 MP photograph: %.0f ms, DecodeImage at 320 alone %.0f ms: %.2fx"
              % (thumb_s * 1000, decode_small_s * 1000, thumb_s / decode_small_s))
        print("server resident memory, %d photographs listed and thumbnailed: %.1f MB (goal <= 150 MB)"
              % (args.library_size, rss))
    finally:
        for server in servers:  # also when a measurement failed
            if server.p.poll() is None:
                server.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
