#!/usr/bin/env python3
"""Driverless printer timings through one renderhost, against a loopback
IPP Everywhere printer (ippeveprinter with tests/driverless/photo-printer.conf,
a private D-Bus, /bin/true as its print command).

  driverless_bench.py BUILD catalog [REPEATS]
      first CreatePrintSettingList of the printer (empty driver-data and
      description cache: attributes asked, model built, media cache walked)
      against a cached change-kind-1 request for it.
  driverless_bench.py BUILD print MODE [PAGES]
      prints PAGES A4 pages (one photograph, 300 dpi, 8 bits) to the printer
      (MODE ipp: until the printer reports the job completed) or the same
      page with the same model to the folder spooler (MODE folder), or both
      in turn (MODE both: median seconds per page and the ratio). The
      printer is started in every mode, so whole-process timings of the
      ipp and folder modes compare like with like.
"""
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import renderhost  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


class Printer:
    def __init__(self, folder):
        self.procs = []
        conf = open(os.path.join(SOURCE, "tests/driverless/photo-printer.conf")).read()
        bus = os.path.join(folder, "bus")
        with open(os.path.join(folder, "bus.conf"), "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" '
                    '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n<busconfig><type>system</type>'
                    '<listen>unix:path=%s</listen><auth>EXTERNAL</auth><policy context="default">'
                    '<allow send_destination="*" eavesdrop="true"/><allow receive_sender="*"/>'
                    '<allow eavesdrop="true"/><allow own="*"/><allow user="*"/></policy></busconfig>\n' % bus)
        log = open(os.path.join(folder, "printer.log"), "w")
        self.procs.append(subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + folder + "/bus.conf"],
                                           stderr=log))
        while not os.path.exists(bus):
            time.sleep(0.01)
        s = socket.socket(socket.AF_INET6)
        s.bind(("::1", 0))
        self.port = s.getsockname()[1]
        s.close()
        with open(os.path.join(folder, "printer.conf"), "w") as f:
            f.write(conf.replace("@PORT@", str(self.port)))
        os.makedirs(os.path.join(folder, "spool"))
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + bus)
        self.procs.append(subprocess.Popen(
            ["ippeveprinter", "-r", "off", "-n", "localhost", "-p", str(self.port), "-d", folder + "/spool",
             "-a", folder + "/printer.conf", "-c", "/bin/true", "PhotoJet"], env=env, stderr=log))
        for _ in range(500):
            try:
                socket.create_connection(("localhost", self.port), 0.1).close()
                return
            except OSError:
                time.sleep(0.01)
        raise RuntimeError("the printer did not start")

    def uri(self):
        return "ipp://localhost:%d/ipp/print" % self.port

    def close(self):
        for p in reversed(self.procs):
            p.send_signal(signal.SIGTERM)
            p.wait()


class Engine(renderhost.Engine):
    def settings(self, doc):
        return self.job("CreatePrintSettingList", "ProgressForPrintSettings", doc, 0.0005)


def base(d, vex):
    return {"JKEY_PRINTER_VEX_FOLDER": vex, "JKEY_PRINTER_JSON_PATH": os.path.join(d, "r.json"),
            "JKEY_PRINTER_TARGETRESOLUTION": 360}


def catalog(build, repeats):
    binary = os.path.join(build, "engine/renderhost/renderhost")
    firsts, cached = [], []
    for _ in range(repeats):
        with tempfile.TemporaryDirectory() as d:
            printer = Printer(d)
            try:
                with open(os.path.join(d, "queues.json"), "w") as f:
                    json.dump({"queues": [{"name": "PhotoJet", "uri": printer.uri(), "default": True}]}, f)
                vex = os.path.join(d, "vex")
                os.mkdir(vex)
                env = dict(os.environ, QUILLOT_SPOOLER="folder:" + d, HOME=d, XDG_CACHE_HOME=d + "/cache",
                           QUILLOT_DRIVER_DIR=os.path.join(build, "share/quillot/drivers"))
                e = Engine(binary, env)
                firsts.append(e.settings(dict(base(d, vex), JKEY_PRINTER_CHANGED_PARAM=0)))
                kind1 = dict(base(d, vex), JKEY_PRINTER_CHANGED_PARAM=1,
                             JKEY_PRINTER_CURRENTSET={"JKEY_PRINTER_QUEUE_NAME": "PhotoJet"})
                e.settings(kind1)
                for _ in range(5):
                    cached.append(e.settings(kind1))
                e.close()
            finally:
                printer.close()
    f, c = statistics.median(firsts), statistics.median(cached)
    print("first CreatePrintSettingList  median %.3f s (min %.3f, max %.3f)" % (f, min(firsts), max(firsts)))
    print("cached kind-1 request         median %.4f s = %.3f x first" % (c, c / f))


def write_photo(path):
    """A 3000 x 2000 RGB TIFF of smooth gradients (uncompressed)."""
    w, h = 3000, 2000
    import struct
    row = bytes(v for x in range(w) for v in (x * 255 // w, 128, 255 - x * 255 // w))
    rows = b"".join(row[y % 7:] + row[:y % 7] for y in range(h))
    entries = [(256, 4, w), (257, 4, h), (258, 3, 8), (259, 3, 1), (262, 3, 2), (273, 4, 8), (277, 3, 3),
               (278, 4, h), (279, 4, len(rows)), (284, 3, 1)]
    ifd_offset = 8 + len(rows)
    with open(path, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", ifd_offset) + bytes(rows) + struct.pack("<H", len(entries)))
        for tag, kind, value in entries:
            f.write(struct.pack("<HHI", tag, kind, 1) + (struct.pack("<HH", value, 0) if kind == 3
                                                          else struct.pack("<I", value)))
        f.write(b"\0\0\0\0")


def print_pages(build, mode, pages):
    binary = os.path.join(build, "engine/renderhost/renderhost")
    with tempfile.TemporaryDirectory() as d:
        printer = Printer(d)
        try:
            drivers = os.path.join(d, "drivers")
            shutil.copytree(os.path.join(build, "share/quillot/drivers"), drivers, symlinks=True)
            with open(os.path.join(d, "queues.json"), "w") as f:
                json.dump({"queues": [{"name": "PhotoJet", "uri": printer.uri(), "default": True},
                                      {"name": "PhotoJet File", "driver": "PhotoJet File", "output": "out"}]}, f)
            vex = os.path.join(d, "vex")
            os.mkdir(vex)
            env = dict(os.environ, QUILLOT_SPOOLER="folder:" + d, HOME=d, XDG_CACHE_HOME=d + "/cache",
                       QUILLOT_DRIVER_DIR=drivers, TMPDIR=d)
            e = Engine(binary, env)
            e.settings(dict(base(d, vex), JKEY_PRINTER_CHANGED_PARAM=0))
            # The same model for the folder queue: the printer's description.
            cache = os.path.join(d, "cache/quillot/driverless")
            name = [n for n in os.listdir(cache) if n.endswith(".json")][0]
            model = json.load(open(os.path.join(cache, name)))
            model["drivers"] = ["PhotoJet File"]
            with open(os.path.join(drivers, "3/models/photojet-file.json"), "w") as f:
                json.dump(model, f)
            photo = os.path.join(d, "photo.tif")
            write_photo(photo)
            decoded = e.call("DecodeImage", {"JKEY_ORIGINAL_IMAGE_PATH": photo, "JKEY_RAW_MAX_SIZE": 2000,
                                             "JKEY_COLOR_RAW_IMAGE_PATH": d + "/c.raw",
                                             "JKEY_GRAY_RAW_IMAGE_PATH": d + "/g.raw",
                                             "JKEY_EXIF_JSON_PATH": d + "/exif.json",
                                             "JKEY_DST_RAW_IMAGE_PATH": d + "/p.raw"})
            requests = {}
            for key, queue in (("ipp", "PhotoJet"), ("folder", "PhotoJet File")):
                wanted = {"JKEY_PRINTER_QUEUE_NAME": queue, "JKEY_PRINTER_PAPER_SIZE_ID": 1,
                          "JKEY_PRINTER_MEDIA_ID": 1, "JKEY_PRINTER_QUALITY_ID": 4, "JKEY_PRINTER_BORDER_TYPE": 0}
                e.settings(dict(base(d, vex), JKEY_PRINTER_CHANGED_PARAM=1, JKEY_PRINTER_CURRENTSET=wanted))
                e.settings(dict(base(d, vex), JKEY_PRINTER_CHANGED_PARAM=3, JKEY_PRINTER_CURRENTSET=wanted))
                result = json.load(open(os.path.join(d, "r.json")))
                cur, paper = result["JKEY_PRINTER_CURRENTSET"], result["JKEY_PRINTER_PAPERINFO"]
                element = {"JKEY_IMAGE_LOCATION_X": 0, "JKEY_IMAGE_LOCATION_Y": 0,
                           "JKEY_IMAGE_LOCATION_WIDTH": paper["JKEY_PRINTER_PAPER_WIDTH"],
                           "JKEY_IMAGE_LOCATION_HEIGHT": paper["JKEY_PRINTER_PAPER_HEIGHT"], "JKEY_IMAGE_ROTATION": 0,
                           "JKEY_IMAGE_IMAGE": {"JKEY_EXIF_JSON_PATH": d + "/exif.json",
                                                "JKEY_DST_RAW_IMAGE_PATH": d + "/c.raw",
                                                "JKEY_ORIGINAL_IMAGE_PATH": photo,
                                                "JKEY_RAW_IMAGE_WIDTH": decoded["JKEY_RAW_IMAGE_WIDTH"],
                                                "JKEY_RAW_IMAGE_HEIGHT": decoded["JKEY_RAW_IMAGE_HEIGHT"]}}
                page = {"JKEY_PAGE_LAYOUT_TYPE": 0, "JKEY_PAGE_COLOR_TYPE": 3,
                        "JKEY_PAGE_PAPER_WIDTH": paper["JKEY_PRINTER_PAPER_WIDTH"],
                        "JKEY_PAGE_PAPER_HEIGHT": paper["JKEY_PRINTER_PAPER_HEIGHT"], "JKEY_PAGE_LANDSCAPE": False,
                        "JKEY_PRINTER_PAPERINFO": paper, "JKEY_PAGE_PRINT_BACK": False,
                        "JKEY_PAGE_BACK_COLOR": 0xFFFFFF, "JKEY_PAGE_PRINT_FRAME_LINE": False,
                        "JKEY_CM_OUT_PROFILE_PATH": cur["JKEY_ICC_PROFILE_PATH"], "JKEY_CM_RENDERING_INTENT": 0,
                        "JKEY_PAGE_IMAGE_LAYOUT_LIST": [element]}
                with open(os.path.join(d, key + ".json"), "w") as f:
                    json.dump(page, f)
                requests[key] = {"JKEY_PAGE_JSON_PATH": os.path.join(d, key + ".json"),
                                 "JKEY_PRINTER_VEX_FOLDER": vex, "JKEY_PRINTER_CURRENTSET": cur}
            modes = ["ipp", "folder"] if mode == "both" else [mode]
            times = {m: [] for m in modes}
            for _ in range(pages):
                for m in modes:
                    times[m].append(e.job("PrintPage", "ProgressForPrintPage", requests[m], 0.002))
            e.close()
        finally:
            printer.close()
    for m in modes:
        print("%-6s median %.3f s per page (min %.3f, max %.3f)" % (m, statistics.median(times[m]), min(times[m]),
                                                                   max(times[m])))
    if mode == "both":
        ratios = [a / b for a, b in zip(times["ipp"], times["folder"])]
        print("ipp / folder, paired: median %.3f" % statistics.median(ratios))


def main():
    build, what = sys.argv[1], sys.argv[2]
    if what == "catalog":
        catalog(build, int(sys.argv[3]) if len(sys.argv) > 3 else 5)
    else:
        print_pages(build, sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 5)


if __name__ == "__main__":
    main()
