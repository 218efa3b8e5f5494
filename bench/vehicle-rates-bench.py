#!/usr/bin/env python3
"""POST /api/widget/{uid}/{profile}/vehicle-rates end to end against a Release tessaro-backend process.

The heavy trip of bench/fare-bench.cc (3 stops, 10 overrides, 10 promo codes, 8 taxes, 20 flat-rate
fences of 200 points, a 2 000-point route, one vehicle type) is stored as documents of the seeded demo
company and rated through its dispatch-authority profile cp-new-york (so the platform's fences and
charges run too, beside the demo company's own rules). One connection per request, like the console's
fetch without keep-alive. Beside wall-clock percentiles it prints the server's CPU time per request
(from /proc), which a loaded machine does not inflate. Prints figures only; passes or fails on nothing.

  bench/vehicle-rates-bench.py [REQUESTS]
Binary: $TESSARO_BACKEND_BIN, else build/release/backend/tessaro-backend, else /work/bin/tessaro-backend.
"""
import http.client
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PASSWORD = "bench-password-1"


def binary():
    for candidate in (os.environ.get("TESSARO_BACKEND_BIN"), os.path.join(ROOT, "build/release/backend/tessaro-backend"),
                      "/work/bin/tessaro-backend"):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    sys.exit("no tessaro-backend binary: build the release preset or set TESSARO_BACKEND_BIN")


def circle(lat, lng, radius, points):
    return [{"lat": lat + radius * math.sin(2 * math.pi * i / points), "lng": lng + radius * math.cos(2 * math.pi * i / points)}
            for i in range(points)]


def place(lat, lng, wait=0):
    return {"formatted_address": "somewhere", "coordinates": {"lat": lat, "lng": lng}, "waitingTime": wait}


def heavy_documents():
    docs = {}
    flat = []
    for i in range(20):
        fid = "bench-fence-%d" % i
        lat = 40.6413 if i == 19 else 38.0 + i * 0.1
        docs["geofences/" + fid] = {"name": fid, "paths": [{"points": circle(lat, -73.78, 0.02, 200)}]}
        flat.append({"code": fid, "name": fid, "pu": fid, "do": "bench-fence-%d" % ((i + 1) % 20), "price": 150})
    hourly = [{"upto": h, "minutes": 60 * h, "price": 85 * h} for h in range(1, 13)]
    docs["vehicle-types/vt-heavy"] = {"name": "Heavy", "order": 9, "rates": {
        "distanceUnit": "mi", "miniumRate": 90, "base": {"price": 95, "includedMiles": 10},
        "distance": [{"rate": 3.5, "till": 30}, {"rate": 3, "till": 60}, {"rate": 2.5, "remaining": True}],
        "hourly": hourly, "hourlyEnabled": True, "flat": flat, "stop": 15, "waitingTime": 45,
        "addons": [{"id": "a1", "enabled": True, "price": 5}], "extras": {"childSeat": {"enabled": True, "price": 15}}}}
    docs["service-types/st-heavy"] = {"name": "Heavy", "vehicleType": ["vt-heavy"]}
    for i in range(10):
        docs["overrides/bench-o%d" % i] = {
            "name": "Override %d" % i, "enabled": True, "type": "fixed" if i % 2 else "percentage", "value": 2 + i,
            "startDatetime": "2026-01-01", "endDatetime": "2026-12-31", "startTime": "06:00", "endTime": "23:00",
            "repeatEvery": [0, 1, 2, 3, 4, 5, 6], "geofenced": i % 3 == 0, "fence": "bench-fence-%d" % i,
            "geofenceType": "pu-do", "order": i}
        docs["bonuses/bench-b%d" % i] = {
            "name": "Promo %d" % i, "code": "CODE%d" % i, "enabled": True, "type": "fixed" if i % 2 else "percentage",
            "value": 1 + i % 3, "order": i, "geofenced": i % 4 == 0, "fence": "bench-fence-%d" % (19 - i), "geofenceType": "pu"}
    kinds = [("fixed", "", "pu-do"), ("fixed", "", "through"), ("percentage", "base", ""), ("percentage", "total", ""),
             ("fixed", "", ""), ("percentage", "base", "through"), ("fixed", "", "through"), ("percentage", "total", "pu-do")]
    for i, (kind, base, fence_type) in enumerate(kinds):
        docs["taxes/bench-t%d" % i] = {
            "name": "Tax %d" % i, "enabled": True, "type": kind, "value": 1.5 + i, "percentageType": base,
            "taxable": i % 2 == 0, "geofenced": bool(fence_type), "fence": "bench-fence-%d" % (i * 2),
            "geofenceType": fence_type, "order": i}
    return docs


def heavy_reservation():
    path = [{"lat": 40.7484 - 0.1071 * i / 1999, "lng": -73.9857 + 0.2076 * i / 1999} for i in range(2000)]
    return {"day": 1773054900, "pu": place(40.7484, -73.9857), "do": place(40.6413, -73.7781),
            "waypoints": [place(40.73, -73.95, 10), place(40.70, -73.90, 5), place(40.67, -73.85, 15)],
            "path": path, "distanceMeters": 28000, "vehicleTypeId": "vt-heavy", "serviceTypeId": "st-heavy",
            "promoCodes": ["code%d" % i for i in range(10)], "addOns": [{"id": "a1", "qty": 2}], "childSeat": True,
            "gratuity": 5}


def call(port, method, target, body=None, token=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    headers = {"Host": "127.0.0.1:%d" % port, "Connection": "close"}
    data = None
    if body is not None:
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        headers["Content-Type"] = "application/json"
    if token:
        headers["Authorization"] = "Bearer " + token
    conn.request(method, target, body=data, headers=headers)
    res = conn.getresponse()
    payload = res.read()
    conn.close()
    return res.status, payload


def timed(port, method, target, body, token, count):
    out = []
    for _ in range(count):
        t0 = time.perf_counter()
        status, payload = call(port, method, target, body, token)
        out.append((time.perf_counter() - t0) * 1000)
        if status >= 500:
            sys.exit("request failed: %d %s" % (status, payload[:300]))
    return out


def cpu_ms(pid):
    """User + system CPU time the backend process has used (Linux), in ms."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def report(what, ms, cpu=None):
    ms = sorted(ms)
    pct = lambda p: ms[min(len(ms) - 1, int(p * len(ms)))]
    line = "%-46s n=%d  p50 %.2f ms  p99 %.2f ms  max %.2f ms" % (what, len(ms), pct(0.5), pct(0.99), ms[-1])
    if cpu is not None:
        line += "  server CPU %.2f ms/request" % (cpu / len(ms))
    print(line)


def measured(pid, port, method, target, body, token, count):
    before = cpu_ms(pid)
    ms = timed(port, method, target, body, token, count)
    return ms, cpu_ms(pid) - before


def main():
    requests = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    exe = binary()
    folder = tempfile.mkdtemp(prefix="tessaro-vr-bench-")
    env = dict(os.environ, TESSARO_DEMO_PASSWORD=PASSWORD)
    proc = subprocess.Popen([exe, "--data", os.path.join(folder, "data"), "--port", "0", "--seed"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = None
        for line in proc.stdout:
            if "listening on http://127.0.0.1:" in line:
                port = int(line.rsplit(":", 1)[1])
                break
        if not port:
            sys.exit("the backend did not start")
        status, payload = call(port, "POST", "/auth/v1/sign-in", {"email": "admin@demo.tessaro.test", "password": PASSWORD})
        session = json.loads(payload)
        token, uid = session["idToken"], session["user"]["uid"]
        writes = [{"op": "set", "path": "users/%s/%s" % (uid, p), "data": d} for p, d in heavy_documents().items()]
        status, payload = call(port, "POST", "/db/v1/commit", {"writes": writes}, token)
        if status != 200:
            sys.exit("storing the rules failed: %d %s" % (status, payload[:300]))
        body = json.dumps({"reservation": heavy_reservation(), "oldRate": False}).encode()
        target = "/api/widget/%s/cp-new-york/vehicle-rates" % uid
        status, payload = call(port, "POST", target, body, token)
        pack = json.loads(payload)["ratesPack"]
        fare = pack[0]["fare"]
        print("binary %s\nrequest body %d bytes; price %.2f, %d taxes, %d promo codes applied" %
              (exe, len(body), fare["price"], len(fare.get("taxes", [])), len(fare.get("validPromoCodes", []))))
        timed(port, "POST", target, body, token, 10)  # warm-up
        print("load average before: %.1f %.1f %.1f" % os.getloadavg())
        report("GET /health (client and connection only)",
               *measured(proc.pid, port, "GET", "/health", None, None, requests))
        report("POST vehicle-rates end to end (1 vehicle)", *measured(proc.pid, port, "POST", target, body, token, requests))
        report("same body, unknown profile (404)",
               *measured(proc.pid, port, "POST", "/api/widget/%s/cp-none/vehicle-rates" % uid, body, token, requests))
        print("load average after: %.1f %.1f %.1f" % os.getloadavg())
    finally:
        proc.terminate()
        proc.wait(timeout=30)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
