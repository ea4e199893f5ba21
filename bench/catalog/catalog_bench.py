#!/usr/bin/env python3
"""Catalogue timings through one renderhost on a folder spooler.

For each printer model: 8 queues of that model in queues.json, an empty
driver-data folder, then
  - the first CreatePrintSettingList (change kind 0: list, media cache walk),
  - a cached CreatePrintSettingList (change kind 1 for the same queue),
    which must not rebuild the media cache (its file stays untouched),
  - GetMediaParam, the mean of many calls.
Each CreatePrintSettingList is timed from its start request to the poll
that sees it finished (polled every 0.5 ms).

usage: catalog_bench.py BUILD_DIR [REPEATS]
"""
import json
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import renderhost  # noqa: E402

MODELS = [("Pellion PX-820 Series", 3), ("Pellion LF-4600", 7), ("Pellion DX-110", 1)]


class Engine(renderhost.Engine):
    def job(self, doc):
        # Polled every 0.5 ms so the timing sees the end promptly.
        return super().job("CreatePrintSettingList", "ProgressForPrintSettings", doc, 0.0005)


def main():
    build = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    binary = os.path.join(build, "engine/renderhost/renderhost")
    drivers = os.path.join(build, "share/quillot/drivers")
    for driver, ink in MODELS:
        firsts, cached, media = [], [], []
        for _ in range(repeats):
            with tempfile.TemporaryDirectory() as d:
                queues = [{"name": "Queue %d" % i, "driver": driver, "default": i == 0} for i in range(8)]
                with open(os.path.join(d, "queues.json"), "w") as f:
                    json.dump({"queues": queues}, f)
                vex = os.path.join(d, "vex")
                os.mkdir(vex)
                env = dict(os.environ, QUILLOT_SPOOLER="folder:" + d, QUILLOT_DRIVER_DIR=drivers, HOME=d)
                e = Engine(binary, env)
                base = {"JKEY_PRINTER_VEX_FOLDER": vex, "JKEY_PRINTER_JSON_PATH": os.path.join(d, "r.json"),
                        "JKEY_PRINTER_TARGETRESOLUTION": 360}
                firsts.append(e.job(dict(base, JKEY_PRINTER_CHANGED_PARAM=0)))
                cache = os.path.join(vex, "PRN_Queue 0_IK_%d.json" % ink)
                stamp = os.stat(cache).st_mtime_ns
                kind1 = dict(base, JKEY_PRINTER_CHANGED_PARAM=1,
                             JKEY_PRINTER_CURRENTSET={"JKEY_PRINTER_QUEUE_NAME": "Queue 0"})
                e.job(kind1)  # warm
                for _ in range(5):
                    cached.append(e.job(kind1))
                if os.stat(cache).st_mtime_ns != stamp:
                    raise RuntimeError("the cached request rebuilt the media cache")
                request = dict(base, JKEY_PRINTER_QUEUE_NAME="Queue 0", JKEY_PRINTER_MEDIA_ID=9)
                for _ in range(20):
                    t = time.perf_counter()
                    r = e.call("GetMediaParam", request)
                    media.append(time.perf_counter() - t)
                    if r.get("RESULT_KEY") != 0:
                        raise RuntimeError("GetMediaParam failed: %r" % r)
                e.close()
        f, c, m = statistics.median(firsts), statistics.median(cached), statistics.median(media)
        print("%-24s first %7.1f ms  cached (kind 1) %6.2f ms  ratio %.3f  GetMediaParam %5.2f ms  "
              "media cache untouched" % (driver, f * 1e3, c * 1e3, c / f, m * 1e3))


if __name__ == "__main__":
    main()
